#pragma once

// The small option values of a chat completion request: stop sequences,
// reasoning effort, stream options, spoken-output options, output modalities
// and predicted output. Each is written as the request's member holds it.

#include "llm/wire/WireValue.h"

namespace quillmar {

// Stop sequences: one text (written as a JSON string) or a list (an array).
// Read back in the keyed form {"string": {"_0": ...}} / {"stringList": ...}.
struct ChatStop {
    std::variant<QString, std::vector<QString>> value;
    QUILLMAR_WIRE_VALUE(ChatStop)
};

// The effort a reasoning model spends: "low", "medium", "high" or any other
// text. A custom text never equals a named level, whatever it spells; read
// back, exactly "low", "medium" or "high" give the levels.
struct ChatReasoningEffort {
    enum class Level { low, medium, high };
    QUILLMAR_WIRE_NESTED_ENUM(Level);

    std::variant<Level, QString> value = Level::medium;
    QUILLMAR_WIRE_VALUE(ChatReasoningEffort)
};

struct ChatStreamOptions {
    bool includeUsage = false;
    QUILLMAR_WIRE_VALUE(ChatStreamOptions)
};

// Spoken output, written under the request's "audio".
struct ChatAudioOptions {
    enum class AudioOptionsResponseFormat { mp3, opus, flac, wav, pcm16 };
    QUILLMAR_WIRE_NESTED_ENUM(AudioOptionsResponseFormat);
    enum class AudioOptionsSpeechVoice {
        alloy,
        ash,
        ballad,
        coral,
        echo,
        fable,
        onyx,
        nova,
        sage,
        shimmer,
        verse
    };
    QUILLMAR_WIRE_NESTED_ENUM(AudioOptionsSpeechVoice);

    AudioOptionsResponseFormat format = AudioOptionsResponseFormat::mp3;
    AudioOptionsSpeechVoice voice = AudioOptionsSpeechVoice::alloy;
    QUILLMAR_WIRE_VALUE(ChatAudioOptions)
};

enum class ChatCompletionModalities { text, audio };
QUILLMAR_WIRE_ENUM(ChatCompletionModalities);

// Content the model is told to expect in its answer, written as the static
// content object itself.
struct ChatPredictedOutputConfig {
    struct StaticContent {
        struct ContentPart {
            QString text;
            QString type;
            QUILLMAR_WIRE_VALUE(ContentPart)
        };

        // One text or a list of parts.
        struct Content {
            std::variant<QString, std::vector<ContentPart>> value;
            QUILLMAR_WIRE_VALUE(Content)
        };

        Content content;
        // Free text, written as the caller gave it.
        QString type;
        QUILLMAR_WIRE_VALUE(StaticContent)
    };

    std::variant<StaticContent> value;
    QUILLMAR_WIRE_VALUE(ChatPredictedOutputConfig)
};

} // namespace quillmar
