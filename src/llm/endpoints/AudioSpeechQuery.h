#pragma once

#include "llm/endpoints/Base64Data.h"

namespace quillmar {

// The body of the speech request. Built with make(), a model other than the
// speech models becomes "tts-1" and a speed at or beyond 0.25 or 4.0 becomes
// that bound, each repair with one warning line on standard output (the
// model line first). A decoded query keeps its values as they came.
struct AudioSpeechQuery {
    enum class AudioSpeechVoice {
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
    QUILLMAR_WIRE_NESTED_ENUM(AudioSpeechVoice);
    enum class AudioSpeechResponseFormat { mp3, opus, aac, flac, wav, pcm };
    QUILLMAR_WIRE_NESTED_ENUM(AudioSpeechResponseFormat);

    // The named speeds; the query itself stores a plain number.
    enum class Speed { normal, max, min };
    static double rawValue(Speed speed);
    // The named speed of exactly this number; none for any other.
    static std::optional<Speed> namedSpeed(double rawValue);

    // Written in the key order "model", "input", "voice", "response_format",
    // "speed", "instructions".
    QString model;
    QString input;
    AudioSpeechVoice voice = AudioSpeechVoice::alloy;
    std::optional<AudioSpeechResponseFormat> responseFormat;
    std::optional<double> speed;
    std::optional<QString> instructions;

    static AudioSpeechQuery
    make(const QString& model, QString input, AudioSpeechVoice voice,
         std::optional<QString> instructions = std::nullopt,
         std::optional<AudioSpeechResponseFormat> responseFormat = std::nullopt,
         double speed = 1.0);
    // 1.0 for no speed; otherwise the speed clamped as make() clamps it,
    // with the same warning.
    static double clampedSpeed(std::optional<double> speed);
    QUILLMAR_WIRE_VALUE(AudioSpeechQuery)
};

// Speech audio: the whole answer, or one received piece of a streamed one.
struct AudioSpeechResult {
    Base64Data audio;
    QUILLMAR_WIRE_VALUE(AudioSpeechResult)
};

} // namespace quillmar
