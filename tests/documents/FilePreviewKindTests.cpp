/*
 * Tests how a file is sorted into a kind of preview and how the text and image previews then load
 * it. The kind tests build one item on disk per case and pass only its path, so both content and
 * name can decide. The text tests pin down the byte limit, which may cut a file but not a
 * character, and the image test covers turning, shrinking and failure to decode. Playable media is
 * checked against a list of types, so the answer depends on the backend in use.
 */
#include "PreviewSamples.h"
#include "documents/FilePreviewKind.h"
#include "documents/ImagePreviewWidget.h"
#include "documents/PreviewText.h"
#include "support/TestSupport.h"
#include "widgets/PlayableMedia.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

// One item to classify. It is made by a function rather than given as bytes, because some cases
// are folders, pipes or paths with nothing there.
struct KindCase {
    const char* name;
    // Makes the item in the folder and returns its path.
    std::function<QString(const TemporaryFolder&)> make;
    FilePreviewKind expected;
};

QString bytes(const TemporaryFolder& folder, const char* name, const QByteArray& content) {
    return folder.write(QString::fromUtf8(name), content);
}

TEST(FilePreviewKindTests, TellsKindsApartByContentAndName) {
    const KindCase cases[] = {
        {"png", [](auto& f) { return test::writePng(f.filePath("a.png")); },
         FilePreviewKind::image},
        {"png under another extension",
         [](auto& f) { return test::writePng(f.filePath("picture.dat")); }, FilePreviewKind::image},
        {"svg",
         [](auto& f) {
             // SVG is also valid UTF-8 text, so this case shows that the image kind wins over
             // text.
             return bytes(f, "d.svg",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
         },
         FilePreviewKind::image},
        {"pdf", [](auto& f) { return test::writePdf(f.filePath("doc.pdf")); },
         FilePreviewKind::pdf},
        {"pdf without extension", [](auto& f) { return test::writePdf(f.filePath("doc")); },
         FilePreviewKind::pdf},
        {"wav", [](auto& f) { return test::writeWav(f.filePath("sound.wav")); },
         FilePreviewKind::media},
        {"text", [](auto& f) { return bytes(f, "notes.txt", "plain words\n"); },
         FilePreviewKind::text},
        {"utf-8 text without extension",
         [](auto& f) { return bytes(f, "README", "Grüße, 世界 🌍\n"); }, FilePreviewKind::text},
        {"empty file", [](auto& f) { return bytes(f, "empty.log", ""); }, FilePreviewKind::text},
        {"latin-1 text",
         [](auto& f) {
             // The literal is split because a hex escape takes in all hex digits that follow:
             // "\xDFe" would be read as one escape. The lone bytes FC and DF are not valid UTF-8,
             // so the file does not count as text.
             return bytes(f, "old.txt",
                          "Gr\xFC\xDF"
                          "e\n");
         },
         FilePreviewKind::other},
        {"zero byte", [](auto& f) { return bytes(f, "mixed.txt", QByteArray("ab\0cd", 5)); },
         FilePreviewKind::other},
        {"binary",
         [](auto& f) {
             // Split after 7F since the E of "ELF" is a hex digit too. The length 9 is given
             // because the content ends in zero bytes, which a plain C string would lose.
             return bytes(f, "blob.bin",
                          QByteArray("\x7F"
                                     "ELF\x02\x01\x01\0\0",
                                     9));
         },
         FilePreviewKind::other},
        {"png named as text", [](auto& f) { return test::writePng(f.filePath("shot.txt")); },
         FilePreviewKind::image},
        {"json", [](auto& f) { return bytes(f, "data.json", "{\"a\": 1}"); },
         FilePreviewKind::text},
        // Its image then fails to decode, and the preview shows the icon.
        {"text named as an image", [](auto& f) { return bytes(f, "fake.png", "not a picture"); },
         FilePreviewKind::image},
        {"folder",
         [](auto& f) {
             // A folder whose name ends in .pdf must not be taken for a PDF by its name.
             QDir(f.path()).mkdir(QStringLiteral("sub.pdf"));
             return f.filePath("sub.pdf");
         },
         FilePreviewKind::other},
        {"missing", [](auto& f) { return f.filePath("gone.txt"); }, FilePreviewKind::other},
        // Opening a FIFO for reading would block until a writer comes.
        {"fifo",
         [](auto& f) {
             const QString path = f.filePath("pipe.txt");
             // If classification opened this pipe, the test would hang rather than fail.
             mkfifo(QFile::encodeName(path).constData(), 0600);
             return path;
         },
         FilePreviewKind::other},
    };
    for (const KindCase& item : cases) {
        // A new folder for each case keeps items apart, and it has to live until the kind has been
        // read, as its files go with it.
        TemporaryFolder folder;
        EXPECT_EQ(filePreviewKind(item.make(folder)), item.expected) << item.name;
    }
}

TEST(PlayableMediaTests, OnlyFormatsTheBackendDecodesArePlayable) {
    const QMimeDatabase database;
    const QList<QMimeType> playable = {database.mimeTypeForName(QStringLiteral("audio/x-wav")),
                                       database.mimeTypeForName(QStringLiteral("video/mp4"))};
    // The list was built from "audio/x-wav", but the MIME database resolves aliases, so both names
    // lead to the same type.
    EXPECT_TRUE(isPlayableMedia(database.mimeTypeForName(QStringLiteral("audio/wav")), playable));
    EXPECT_TRUE(isPlayableMedia(database.mimeTypeForName(QStringLiteral("video/mp4")), playable));
    EXPECT_FALSE(isPlayableMedia(database.mimeTypeForName(QStringLiteral("audio/mpeg")), playable));
    // With an empty list nothing is playable, not even a type that passed a moment ago.
    EXPECT_FALSE(isPlayableMedia(database.mimeTypeForName(QStringLiteral("video/mp4")), {}));
    // What the tests' backend offers.
    EXPECT_TRUE(isPlayableMedia(database.mimeTypeForName(QStringLiteral("audio/x-wav")),
                                playableMediaTypes()));
}

TEST(PreviewTextTests, ReadsAtMostTheLimitAndNeverSplitsACharacter) {
    TemporaryFolder folder;
    // "aé" is three bytes; a limit of 2 cuts "é" in half.
    const QString path = folder.write(QStringLiteral("t.txt"), "a\xC3\xA9z");
    EXPECT_EQ(readPreviewText(path, 2), QStringLiteral("a"));
    EXPECT_EQ(readPreviewText(path, 3), QStringLiteral("aé"));
    // A limit beyond the end of the file simply gives the whole text.
    EXPECT_EQ(readPreviewText(path, 100), QStringLiteral("aéz"));
    // A four-byte emoji cut after each of its first three bytes.
    const QString emoji = folder.write(QStringLiteral("e.txt"), "x\xF0\x9F\x8C\x8D");
    // The x takes one byte, so these limits keep one, two or three of the emoji's four bytes; each
    // time the whole emoji is dropped.
    for (const qint64 limit : {2, 3, 4}) {
        EXPECT_EQ(readPreviewText(emoji, limit), QStringLiteral("x")) << limit;
    }
    EXPECT_EQ(readPreviewText(emoji, 5), QStringLiteral("x🌍"));
}

// Compares the reader with a slow but simple reckoning on random texts made of characters of one
// to four bytes, so that cuts fall at many different places.
TEST(PreviewTextTests, AnyLimitGivesTheWholeCharactersBeforeIt) {
    TemporaryFolder folder;
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("世"),
                              QStringLiteral("🌍"), QStringLiteral("\n")};
    // The fixed seed gives the same texts and limits on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 11 pieces.
        for (int count = random.bounded(1, 12); count > 0; --count) {
            text += pieces[random.bounded(static_cast<int>(std::size(pieces)))];
        }
        const QByteArray bytes = text.toUtf8();
        const QString path = folder.write(QStringLiteral("r.txt"), bytes);
        // Runs from 1 to one byte more than the file holds, so limits that cut the text, just fit
        // it or exceed it can all come up.
        const qint64 limit = random.bounded(1, static_cast<int>(bytes.size()) + 2);
        // The longest run of whole characters that fits the limit.
        QString expected;
        for (qsizetype index = 0; index < text.size();) {
            // The emoji is a surrogate pair in UTF-16; stepping one unit at a time would split it
            // and spoil the byte count below.
            const qsizetype length = text.at(index).isHighSurrogate() ? 2 : 1;
            const QString next = expected + text.mid(index, length);
            // Measures in UTF-8 bytes, as the limit does. For "aé" and a limit of 2, "a" takes 1
            // byte and fits, "aé" would take 3, so "a" is expected.
            if (next.toUtf8().size() > limit) {
                break;
            }
            expected = next;
            index += length;
        }
        EXPECT_EQ(readPreviewText(path, limit), expected) << text.toStdString() << " " << limit;
    }
}

TEST(PreviewTextTests, RefusesWhatIsNotTextWithinThePartRead) {
    TemporaryFolder folder;
    const QString malformed = folder.write(QStringLiteral("m.txt"), "ok\xFFok");
    // FF cannot occur in UTF-8. The result is no value at all, which callers can tell apart from
    // the empty text of an empty file.
    EXPECT_EQ(readPreviewText(malformed), std::nullopt);
    // A stray continuation byte at the very end of a complete file is an error,
    // not a cut character.
    const QString stray = folder.write(QStringLiteral("s.txt"), "ok\x80");
    EXPECT_EQ(readPreviewText(stray), std::nullopt);
    // A bad byte beyond the limit is never read.
    EXPECT_EQ(readPreviewText(malformed, 2), QStringLiteral("ok"));
    const QString bom = folder.write(QStringLiteral("b.txt"), "\xEF\xBB\xBFhi");
    // The three bytes of the UTF-8 byte order mark are dropped and do not show up as a character
    // before the text.
    EXPECT_EQ(readPreviewText(bom), QStringLiteral("hi"));
    // A path that is a folder gives no value, just as malformed text does.
    EXPECT_EQ(readPreviewText(folder.path()), std::nullopt);
}

TEST(ImagePreviewLoadTests, TurnsImagesUprightAndShrinksHugeOnes) {
    TemporaryFolder folder;
    const auto rotated =
        ImagePreviewWidget::load(test::writeJpegRotated90(folder.filePath("r.jpg"), {40, 20}));
    ASSERT_TRUE(rotated);
    // The sides are swapped against the 40 by 20 that was written, so the turn is applied to the
    // pixels before the size is reported.
    EXPECT_EQ(rotated->size(), QSize(20, 40));

    const int wide = ImagePreviewWidget::maximumSide * 2;
    const auto huge = ImagePreviewWidget::load(test::writePng(folder.filePath("w.png"), {wide, 8}));
    ASSERT_TRUE(huge);
    // Both sides shrink by the same factor: the width is halved to the maximum, and the height of
    // 8 becomes 4.
    EXPECT_EQ(huge->size(), QSize(ImagePreviewWidget::maximumSide, 4));

    // Bytes that do not decode give an empty result, which matters because a file can be classed
    // as an image by its name alone.
    EXPECT_FALSE(ImagePreviewWidget::load(folder.write(QStringLiteral("x.png"), "garbage")));
}

} // namespace
} // namespace quillmar
