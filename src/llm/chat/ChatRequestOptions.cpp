/*
 * Gives the smaller option values of a chat request their JSON forms. Plain records and string
 * enums are tables, unions are told apart by trying their alternatives, and the reasoning effort
 * has a hand-written codec because it accepts texts beyond its known levels. The codecs are
 * function-local statics, each created when first asked for.
 */
#include "llm/chat/ChatRequestOptions.h"

#include "llm/chat/ReadKeyedCodec.h"
#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"
#include "llm/wire/Wire.h"

namespace quillmar {

using namespace wire;

const Codec& ChatStop::wireCodec() {
    // The keys pair with the alternatives by position. This form serves reading, while the bare
    // form writes one string or an array, such as "END" or ["a","b"].
    static const auto keyedForm = keyed<&ChatStop::value>("Stop", {"string", "stringList"});
    static const auto bareForm = oneOf<&ChatStop::value>("Stop");
    static const ReadKeyedCodec codec(keyedForm, bareForm);
    return codec;
}

const EnumCodec& wireCodec(ChatReasoningEffort::Level) {
    static const auto codec =
        stringEnum<ChatReasoningEffort::Level>("ReasoningEffort", {"low", "medium", "high"});
    return codec;
}

const Codec& ChatReasoningEffort::wireCodec() {
    using Effort = ChatReasoningEffort;
    static const CustomCodec<Effort> codec(
        "ReasoningEffort", Shape::Single,
        {[](Decoder& decoder, const Json& json, Effort& effort) {
             // Any JSON string is accepted; only a value that is not a string fails.
             QString text;
             if (!decodeValue(decoder, json, text))
                 return false;
             // A known text becomes a level, any other is kept verbatim: "high" gives Level::high,
             // "minimal" stays a string. Reading therefore never stores a known level as free
             // text.
             if (const auto level = fromRawValue<Level>(text))
                 effort.value = *level;
             else
                 effort.value = std::move(text);
             return true;
         },
         [](Encoder& encoder, const Effort& effort, Json& json) {
             // Both alternatives are written as a bare string, so the distinction between them
             // does not reach the wire.
             if (const auto* level = std::get_if<Level>(&effort.value))
                 return encodeValue(encoder, rawValue(*level), json);
             return encodeValue(encoder, std::get<QString>(effort.value), json);
         },
         [](const Effort& a, const Effort& b) {
             // Level::high and the free text "high" compare unequal although they are written
             // alike. The check also keeps the std::get calls below from throwing.
             if (a.value.index() != b.value.index())
                 return false;
             if (const auto* level = std::get_if<Level>(&a.value))
                 return *level == std::get<Level>(b.value);
             return equalValue(std::get<QString>(a.value), std::get<QString>(b.value));
         },
         [](Hasher& hasher, const Effort& effort) {
             // The index goes in first, matching the equality above, which also tells the
             // alternatives apart.
             hasher.combine(effort.value.index());
             if (const auto* level = std::get_if<Level>(&effort.value))
                 hashValue(hasher, *level);
             else
                 hashValue(hasher, std::get<QString>(effort.value));
         }});
    return codec;
}

const Codec& ChatStreamOptions::wireCodec() {
    static const RecordCodec codec("StreamOptions",
                                   {field<&ChatStreamOptions::includeUsage>("include_usage")});
    return codec;
}

const EnumCodec& wireCodec(ChatAudioOptions::AudioOptionsResponseFormat) {
    static const auto codec = stringEnum<ChatAudioOptions::AudioOptionsResponseFormat>(
        "AudioOptionsResponseFormat", {"mp3", "opus", "flac", "wav", "pcm16"});
    return codec;
}

const EnumCodec& wireCodec(ChatAudioOptions::AudioOptionsSpeechVoice) {
    // Texts are matched to enumerators by position, so a new voice must be inserted at the same
    // place in both lists.
    static const auto codec = stringEnum<ChatAudioOptions::AudioOptionsSpeechVoice>(
        "AudioOptionsSpeechVoice", {"alloy", "ash", "ballad", "coral", "echo", "fable", "onyx",
                                    "nova", "sage", "shimmer", "verse"});
    return codec;
}

const Codec& ChatAudioOptions::wireCodec() {
    using R = ChatAudioOptions;
    static const RecordCodec codec("AudioOptions",
                                   {field<&R::format>("format"), field<&R::voice>("voice")});
    return codec;
}

const EnumCodec& wireCodec(ChatCompletionModalities) {
    static const auto codec =
        stringEnum<ChatCompletionModalities>("ChatCompletionModalities", {"text", "audio"});
    return codec;
}

using StaticContent = ChatPredictedOutputConfig::StaticContent;

const Codec& StaticContent::ContentPart::wireCodec() {
    using R = ContentPart;
    static const RecordCodec codec("ContentPart",
                                   {field<&R::text>("text"), field<&R::type>("type")});
    return codec;
}

const Codec& StaticContent::Content::wireCodec() {
    // Read and written bare, with no keyed form as for stop. If neither the string nor the list of
    // parts reads, this message is the failure reported.
    static const auto codec = oneOf<&Content::value>(
        "Content",
        {DecodingError::Kind::DataCorrupted,
         QStringLiteral("Unable to decode Content as either textContent or contentParts"),
         {},
         false});
    return codec;
}

const Codec& StaticContent::wireCodec() {
    using R = StaticContent;
    static const RecordCodec codec("StaticContent",
                                   {field<&R::content>("content"), field<&R::type>("type")});
    return codec;
}

const Codec& ChatPredictedOutputConfig::wireCodec() {
    // The prediction is written as its held alternative alone, with no key added around it.
    static const auto codec = oneOf<&ChatPredictedOutputConfig::value>(
        "PredictedOutputConfig", {DecodingError::Kind::DataCorrupted,
                                  QStringLiteral("Unable to decode PredictedOutputConfig"),
                                  {},
                                  false});
    return codec;
}

} // namespace quillmar
