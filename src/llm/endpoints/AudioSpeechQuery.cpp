/*
 * Builds the body of a text-to-speech request and defines its JSON form. make() checks the model
 * and the speed, replacing an unsuitable value with a warning instead of failing, and takes the
 * other arguments as given. The codecs do not call these checks, so a change to the accepted
 * models or speeds belongs in make() and clampedSpeed().
 */
#include "llm/endpoints/AudioSpeechQuery.h"

#include "llm/wire/Declare.h"

#include <cstdio>

namespace quillmar {

using namespace wire;

namespace {

// The repairs are reported on standard output, one whole line each.
void warn(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

const EnumCodec& wireCodec(AudioSpeechQuery::AudioSpeechVoice) {
    // The texts stand in the order of the enumerators, so a new voice has to go in at the same
    // position in both lists.
    static const auto codec = stringEnum<AudioSpeechQuery::AudioSpeechVoice>(
        "AudioSpeechVoice", {"alloy", "ash", "ballad", "coral", "echo", "fable", "onyx", "nova",
                             "sage", "shimmer", "verse"});
    return codec;
}

const EnumCodec& wireCodec(AudioSpeechQuery::AudioSpeechResponseFormat) {
    static const auto codec = stringEnum<AudioSpeechQuery::AudioSpeechResponseFormat>(
        "AudioSpeechResponseFormat", {"mp3", "opus", "aac", "flac", "wav", "pcm"});
    return codec;
}

double AudioSpeechQuery::rawValue(Speed speed) {
    switch (speed) {
    case Speed::normal:
        return 1.0;
    case Speed::max:
        return 4.0;
    case Speed::min:
        return 0.25;
    }
    // Reached only by a value that is none of the enumerators.
    return 1.0;
}

std::optional<AudioSpeechQuery::Speed> AudioSpeechQuery::namedSpeed(double rawValue) {
    for (const auto named : {Speed::normal, Speed::max, Speed::min}) {
        // Exact comparison works here because 1.0, 4.0 and 0.25 all have exact binary forms; 0.26
        // matches nothing.
        if (AudioSpeechQuery::rawValue(named) == rawValue)
            return named;
    }
    return std::nullopt;
}

AudioSpeechQuery AudioSpeechQuery::make(const QString& model, QString input, AudioSpeechVoice voice,
                                        std::optional<QString> instructions,
                                        std::optional<AudioSpeechResponseFormat> responseFormat,
                                        double speed) {
    AudioSpeechQuery query;
    // The comparison is case-sensitive, so "TTS-1" is replaced too, and with a warning.
    if (model == QLatin1String("tts-1") || model == QLatin1String("tts-1-hd") ||
        model == QLatin1String("gpt-4o-mini-tts")) {
        query.model = model;
    } else {
        warn("[AudioSpeech] 'AudioSpeechQuery' must have a valid Text-To-Speech model, 'tts-1' or "
             "'tts-1-hd', or 'gpt-4o-mini-tts'. Setting model to 'tts-1'.");
        query.model = QStringLiteral("tts-1");
    }
    query.input = std::move(input);
    query.voice = voice;
    query.instructions = std::move(instructions);
    query.responseFormat = responseFormat;
    // A query built here therefore has a speed at all times, although the member is optional.
    query.speed = clampedSpeed(speed);
    return query;
}

double AudioSpeechQuery::clampedSpeed(std::optional<double> speed) {
    const double min = rawValue(Speed::min);
    const double max = rawValue(Speed::max);
    if (!speed)
        return rawValue(Speed::normal);
    // Both bounds are strict: 1.5 returns here silently, while 0.25 and 4.0 fall through and keep
    // their value but still print the warning. Beyond them, 5.0 gives 4.0 and 0.1 gives 0.25.
    if (*speed > min && *speed < max)
        return *speed;
    warn("[AudioSpeech] Speed value must be between 0.25 and 4.0. Setting value to closest "
         "valid.");
    // A NaN is no speed at all; it takes the lower bound.
    return *speed >= max ? max : min;
}

const Codec& AudioSpeechQuery::wireCodec() {
    using R = AudioSpeechQuery;
    static const RecordCodec codec(
        "AudioSpeechQuery",
        {field<&R::model>("model"), field<&R::input>("input"), field<&R::voice>("voice"),
         field<&R::responseFormat>("response_format"), field<&R::speed>("speed"),
         field<&R::instructions>("instructions")});
    return codec;
}

const Codec& AudioSpeechResult::wireCodec() {
    static const RecordCodec codec("AudioSpeechResult",
                                   {field<&AudioSpeechResult::audio>("audio")});
    return codec;
}

} // namespace quillmar
