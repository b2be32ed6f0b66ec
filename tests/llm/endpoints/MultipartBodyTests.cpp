/*
 * Pins the bytes that the file, image and audio queries produce when encoded as
 * multipart/form-data. Each test fills a query, encodes it with one fixed boundary and compares
 * the result with a body joined from textPart, filePart and closing, so part order, field names,
 * file names and line endings all count. parseBody goes the other way and splits an encoded body
 * into Part values, which lets some checks compare structure or count parts instead of raw bytes.
 */
#include "llm/endpoints/AudioTranscriptionQuery.h"
#include "llm/endpoints/FilesQuery.h"
#include "llm/endpoints/ImagesQuery.h"

#include <QList>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// textPart, filePart and closing spell this value out literally while parseBody derives its
// delimiter from it, so all of them have to change together.
const QString boundary = QStringLiteral("B0UND");

// The trailing CRLF belongs to the part, so parts can be joined with + and followed directly by
// closing.
QByteArray textPart(const char* name, const QByteArray& value) {
    return "--B0UND\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) + "\"\r\n\r\n" +
           value + "\r\n";
}

// Empty arguments still write their headers: a file name of "" gives filename="" and a type of ""
// leaves nothing after "Content-Type: ".
QByteArray filePart(const char* name, const char* fileName, const char* type,
                    const QByteArray& bytes) {
    return "--B0UND\r\nContent-Disposition: form-data; name=\"" + QByteArray(name) +
           "\"; filename=\"" + fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes +
           "\r\n";
}

const QByteArray closing = "--B0UND--\r\n";

// A form-data body read back: (name, file name, content type, content) per part.
struct Part {
    QByteArray name, fileName, contentType, content;
    // Compares all four fields, which is what lets EXPECT_EQ compare whole vectors of parts.
    bool operator==(const Part&) const = default;
};

// Expects a well-formed body. It cuts off the closing delimiter, then walks the rest with at
// placed on the start of a delimiter at each turn. The checks are EXPECT, since the ASSERT macros
// need a function returning void.
std::vector<Part> parseBody(QByteArray body) {
    std::vector<Part> parts;
    const QByteArray delimiter = "--" + boundary.toUtf8();
    EXPECT_TRUE(body.endsWith(delimiter + "--\r\n"));
    // The 4 covers "--" and CRLF: with "--B0UND" 7 + 4 = 11 bytes go, and the body then ends with
    // the CRLF of its last part.
    body.chop(delimiter.size() + 4);
    qsizetype at = 0;
    while (at < body.size()) {
        EXPECT_TRUE(body.mid(at).startsWith(delimiter + "\r\n"));
        at += delimiter.size() + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const QByteArray head = body.mid(at, headEnd - at);
        // Only a CRLF followed by the delimiter ends the content, so a value such as "a\r\nb"
        // survives. The last part has no delimiter after it and ends 2 bytes before the end of the
        // body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        const qsizetype end = next < 0 ? body.size() - 2 : next;
        Part part;
        part.content = body.mid(headEnd + 4, end - headEnd - 4);
        // Splitting at the line feed leaves a carriage return on the header lines, which trimmed()
        // removes.
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.startsWith("Content-Type: ")) {
                part.contentType = header.mid(14);
            } else {
                // filename=" also contains name=", so this finds the field name only because it is
                // written before the file name. The 6 here and the 10 below are the lengths of the
                // two prefixes.
                const qsizetype name = header.indexOf("name=\"") + 6;
                part.name = header.mid(name, header.indexOf('"', name) - name);
                const qsizetype file = header.indexOf("filename=\"");
                if (file >= 0)
                    part.fileName =
                        header.mid(file + 10, header.indexOf('"', file + 10) - file - 10);
            }
        }
        parts.push_back(part);
        // Steps over the CRLF onto the next delimiter; after the last part at equals the body size
        // and the loop ends.
        at = end + 2;
    }
    return parts;
}

TEST(MultipartBodies, FileUploadIsPurposeThenFile) {
    // The CRLF inside the content shows that file bytes pass through unescaped.
    const FilesQuery query{QStringLiteral("assistants"), QByteArray("a\r\nb"),
                           QStringLiteral("notes.txt"), QStringLiteral("text/plain")};
    const QByteArray body = query.encode(boundary);
    EXPECT_EQ(body, textPart("purpose", "assistants") +
                        filePart("file", "notes.txt", "text/plain", "a\r\nb") + closing);
    EXPECT_EQ(parseBody(body), (std::vector<Part>{{"purpose", "", "", "assistants"},
                                                  {"file", "notes.txt", "text/plain", "a\r\nb"}}));

    // Empty strings do not drop a part: purpose and file are both still written.
    const FilesQuery empty{QString(), QByteArray(), QString(), QString()};
    EXPECT_EQ(empty.encode(boundary),
              textPart("purpose", "") + filePart("file", "", "", "") + closing);
}

TEST(MultipartBodies, ImageEditsPutTextFirstAndImagesLast) {
    using Q = ImagesQuery;
    // The expected order differs from the order of the initializers: the mask leads and the image
    // closes. A count of 0 is written as "0" rather than treated as absent, and a single image
    // goes out as image.png with image/png although it was built with jpeg().
    ImageEditsQuery one{{Q::InputImage::jpeg("J")},
                        QByteArray("M"),
                        QStringLiteral("add a hat"),
                        QStringLiteral("dall-e-2"),
                        0,
                        Q::ResponseFormat::b64_json,
                        Q::Quality::hd,
                        Q::Size::_1536x1024,
                        QStringLiteral("u")};
    EXPECT_EQ(one.encode(boundary),
              filePart("mask", "mask.png", "image/png", "M") + textPart("model", "dall-e-2") +
                  textPart("response_format", "b64_json") + textPart("user", "u") +
                  textPart("prompt", "add a hat") + textPart("n", "0") +
                  textPart("size", "1536x1024") + textPart("quality", "hd") +
                  filePart("image", "image.png", "image/png", "J") + closing);

    // With several images the field becomes image[], the file names are numbered from 0 and each
    // image keeps its own content type.
    ImageEditsQuery three{
        {Q::InputImage::png("P0"), Q::InputImage::jpeg("J1"), Q::InputImage::png("P2")},
        std::nullopt,
        QStringLiteral("p")};
    EXPECT_EQ(parseBody(three.encode(boundary)),
              (std::vector<Part>{{"prompt", "", "", "p"},
                                 {"image[]", "tmpfile0", "image/png", "P0"},
                                 {"image[]", "tmpfile1", "image/jpeg", "J1"},
                                 {"image[]", "tmpfile2", "image/png", "P2"}}));

    // Without images or options only the prompt remains.
    const ImageEditsQuery bare{{}, std::nullopt, QStringLiteral("p")};
    EXPECT_EQ(bare.encode(boundary), textPart("prompt", "p") + closing);
}

TEST(MultipartBodies, ImageVariationsBeginWithTheImage) {
    // The two nullopt values leave no part behind, and the size is free text that is written as
    // given.
    const ImageVariationsQuery query{QByteArray("IMG"),
                                     std::nullopt,
                                     2,
                                     ImagesQuery::ResponseFormat::url,
                                     QStringLiteral("weird size"),
                                     std::nullopt};
    EXPECT_EQ(query.encode(boundary), filePart("image", "image.png", "image/png", "IMG") +
                                          textPart("response_format", "url") + textPart("n", "2") +
                                          textPart("size", "weird size") + closing);
}

TEST(MultipartBodies, TranscriptionPartsInOrder) {
    using Q = AudioTranscriptionQuery;
    // stream is not set here, yet a "false" part is expected.
    Q minimal;
    minimal.file = QByteArray("RIFF");
    minimal.fileType = Q::FileType::wav;
    minimal.model = QStringLiteral("whisper-1");
    EXPECT_EQ(minimal.encode(boundary), filePart("file", "speech.wav", "audio/wav", "RIFF") +
                                            textPart("model", "whisper-1") +
                                            textPart("stream", "false") + closing);

    Q full = minimal;
    full.fileType = Q::FileType::mpga;
    // A null string still counts as a prompt and gives an empty part, just as a temperature of 0.0
    // gives "0.0".
    full.prompt = QString();
    full.temperature = 0.0;
    full.language = QStringLiteral("de");
    full.responseFormat = Q::ResponseFormat::verboseJson;
    full.stream = true;
    // A list becomes one part per element under the same [] name, in list order.
    full.timestampGranularities = {Q::TimestampGranularities::word,
                                   Q::TimestampGranularities::segment};
    full.include = {Q::Include::logprobs};
    EXPECT_EQ(full.encode(boundary),
              filePart("file", "speech.mp3", "audio/mp3", "RIFF") + textPart("model", "whisper-1") +
                  textPart("prompt", "") + textPart("temperature", "0.0") +
                  textPart("language", "de") + textPart("response_format", "verbose_json") +
                  textPart("stream", "true") + textPart("timestamp_granularities[]", "word") +
                  textPart("timestamp_granularities[]", "segment") +
                  textPart("include[]", "logprobs") + closing);
    // Seven single fields, namely file, model, prompt, temperature, language, response_format and
    // stream, plus two granularities and one include make 10.
    EXPECT_EQ(parseBody(full.encode(boundary)).size(), 10u);
}

// Here response_format comes before temperature, the reverse of the transcription body, and there
// is no stream part.
TEST(MultipartBodies, TranslationPutsFormatBeforeTemperature) {
    const AudioTranslationQuery query{QByteArray("X"),
                                      AudioTranscriptionQuery::FileType::m4a,
                                      QStringLiteral("whisper-1"),
                                      AudioTranscriptionQuery::ResponseFormat::verboseJson,
                                      QStringLiteral("names"),
                                      0.7};
    EXPECT_EQ(query.encode(boundary),
              filePart("file", "speech.m4a", "audio/m4a", "X") + textPart("model", "whisper-1") +
                  textPart("prompt", "names") + textPart("response_format", "verbose_json") +
                  textPart("temperature", "0.7") + closing);
}

} // namespace
} // namespace quillmar
