#pragma once

#include "llm/endpoints/Base64Data.h"

namespace quillmar {

// The records of transcription and translation. Both requests are sent as
// form data whose part names are the vendor's snake_case names, while their
// JSON keys are the field names. The file part is "speech.<ext>" with
// "audio/<ext>", where the extension is the file type's raw value except
// that mpga is sent as mp3.
struct AudioTranscriptionQuery {
    enum class FileType { flac, mp3, mpga, mp4, m4a, mpeg, ogg, wav, webm };
    QUILLMAR_WIRE_NESTED_ENUM(FileType);
    enum class ResponseFormat { json, text, verboseJson, srt, vtt };
    QUILLMAR_WIRE_NESTED_ENUM(ResponseFormat);
    enum class TimestampGranularities { word, segment };
    QUILLMAR_WIRE_NESTED_ENUM(TimestampGranularities);
    enum class Include { logprobs };
    QUILLMAR_WIRE_NESTED_ENUM(Include);

    Base64Data file;
    FileType fileType = FileType::wav;
    QString model;
    std::optional<ResponseFormat> responseFormat;
    std::optional<QString> prompt;
    std::optional<double> temperature;
    std::optional<QString> language;
    // The one field a caller may change: the streamed call sets it on its copy.
    bool stream = false;
    std::vector<TimestampGranularities> timestampGranularities;
    std::vector<Include> include;

    // The extension the form data derives from a file type.
    static QString fileExtension(FileType fileType);
    // Whether the answer asked for is plain text (text, SRT or VTT) rather
    // than a JSON object.
    static bool isPlainTextFormat(std::optional<ResponseFormat> format);

    QByteArray encode(const QString& boundary) const;
    QUILLMAR_WIRE_VALUE(AudioTranscriptionQuery)
};

struct AudioTranslationQuery {
    Base64Data file;
    AudioTranscriptionQuery::FileType fileType = AudioTranscriptionQuery::FileType::wav;
    QString model;
    std::optional<AudioTranscriptionQuery::ResponseFormat> responseFormat;
    std::optional<QString> prompt;
    std::optional<double> temperature;

    QByteArray encode(const QString& boundary) const;
    QUILLMAR_WIRE_VALUE(AudioTranslationQuery)
};

// The answer to a transcription. Times and measures are 32-bit numbers.
struct AudioTranscriptionResult {
    struct Word {
        QString word;
        float start = 0;
        float end = 0;
        QUILLMAR_WIRE_VALUE(Word)
    };
    struct Segment {
        qint64 id = 0;
        qint64 seek = 0;
        float start = 0;
        float end = 0;
        QString text;
        std::vector<qint64> tokens;
        float temperature = 0;
        float avgLogprob = 0;
        float compressionRatio = 0;
        float noSpeechProb = 0;
        QUILLMAR_WIRE_VALUE(Segment)
    };

    QString text;
    std::optional<QString> task;
    std::optional<QString> language;
    std::optional<float> duration;
    std::optional<std::vector<Word>> words;
    std::optional<std::vector<Segment>> segments;
    QUILLMAR_WIRE_VALUE(AudioTranscriptionResult)
};

// One event of a streamed transcription. Its "type" is read leniently: a
// missing key or a null becomes the empty text when the parsing options
// allow it; "transcript.text.done" is `done` and every other text `delta`.
struct AudioTranscriptionStreamResult {
    enum class EventType { delta, done };
    QUILLMAR_WIRE_NESTED_ENUM(EventType);

    struct LogProb {
        QString token;
        std::optional<std::vector<qint64>> bytes;
        double logprob = 0;
        QUILLMAR_WIRE_VALUE(LogProb)
    };

    EventType type = EventType::delta;
    std::optional<QString> delta;
    std::optional<QString> text;
    std::optional<std::vector<LogProb>> logprobs;
    QUILLMAR_WIRE_VALUE(AudioTranscriptionStreamResult)
};

struct AudioTranslationResult {
    QString text;
    QUILLMAR_WIRE_VALUE(AudioTranslationResult)
};

} // namespace quillmar
