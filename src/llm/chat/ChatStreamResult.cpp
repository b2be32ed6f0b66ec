/*
 * Maps one chunk of a streamed answer to and from JSON. Records describe the choice, its delta and
 * the pieces inside, and chunkRecord() describes the chunk's own members. The public codec wraps
 * that record only to catch pings before any member is read; other input goes to the record.
 * Writing, comparing and hashing use the record directly, so a ping has no special form there and
 * is handled as a chunk with mostly default members.
 */
#include "llm/chat/ChatStreamResult.h"

#include "llm/wire/CustomCodec.h"
#include "llm/wire/Declare.h"

#include <nlohmann/json.hpp>

namespace quillmar {

using namespace wire;
using StreamChoice = ChatStreamResult::Choice;
using StreamDelta = StreamChoice::ChoiceDelta;
using StreamLogprobs = StreamChoice::ChoiceLogprobs;

const Codec& StreamDelta::ChoiceDeltaAudio::wireCodec() {
    using R = ChoiceDeltaAudio;
    static const RecordCodec codec("ChoiceDeltaAudio",
                                   {field<&R::id>("id"), field<&R::transcript>("transcript"),
                                    field<&R::data>("data"), field<&R::expiresAt>("expires_at")});
    return codec;
}

const Codec& StreamDelta::ChoiceDeltaToolCall::ChoiceDeltaToolCallFunction::wireCodec() {
    using R = ChoiceDeltaToolCallFunction;
    // The arguments stay text because a piece is usually not valid JSON by itself; it can be
    // parsed only after the pieces are joined.
    static const RecordCodec codec("ChoiceDeltaToolCallFunction",
                                   {field<&R::arguments>("arguments"), field<&R::name>("name")});
    return codec;
}

const Codec& StreamDelta::ChoiceDeltaToolCall::wireCodec() {
    using R = ChoiceDeltaToolCall;
    // Only the index is not optional, as it links the pieces. A later piece may be just {"index":
    // 0, "function": {"arguments": "..."}}, with no id or name.
    static const RecordCodec codec("ChoiceDeltaToolCall",
                                   {field<&R::index>("index"), field<&R::id>("id"),
                                    field<&R::function>("function"), field<&R::type>("type")});
    return codec;
}

const Codec& StreamDelta::wireCodec() {
    using R = StreamDelta;
    // The role is read as one of the known roles here, while a complete message keeps it as text.
    static const RecordCodec codec("ChoiceDelta",
                                   {field<&R::content>("content"), field<&R::audio>("audio"),
                                    field<&R::role>("role"), field<&R::toolCalls>("tool_calls"),
                                    field<&R::_reasoning>("reasoning"),
                                    field<&R::_reasoningContent>("reasoning_content")});
    return codec;
}

const Codec& StreamLogprobs::ChatCompletionTokenLogprob::wireCodec() {
    using R = ChatCompletionTokenLogprob;
    // The alternatives use the complete result's TopLogprob type, and so its codec, but their list
    // may be unset.
    static const RecordCodec codec("ChatCompletionTokenLogprob",
                                   {field<&R::token>("token"), field<&R::bytes>("bytes"),
                                    field<&R::logprob>("logprob"),
                                    field<&R::topLogprobs>("top_logprobs")});
    return codec;
}

const Codec& StreamLogprobs::wireCodec() {
    static const RecordCodec codec("ChoiceLogprobs", {field<&StreamLogprobs::content>("content")});
    return codec;
}

const Codec& StreamChoice::wireCodec() {
    using R = StreamChoice;
    // The finish reason is optional because chunks sent before the end of an answer have none.
    // When present it goes through the FinishReason codec of the complete result.
    static const RecordCodec codec("Choice", {field<&R::index>("index"), field<&R::delta>("delta"),
                                              field<&R::finishReason>("finish_reason"),
                                              field<&R::logprobs>("logprobs")});
    return codec;
}

namespace {

// The chunk's members, in the order they are read and written.
const RecordCodec& chunkRecord() {
    using R = ChatStreamResult;
    // "created" is a double here, so a fractional time survives, and it is read strictly, where
    // the complete result drops a malformed one. "usage" is tolerant, so bad token counts do not
    // cost the chunk its text.
    static const RecordCodec codec(
        "ChatStreamResult",
        {lenient<&R::id>("id"), lenient<&R::type>("type"), lenient<&R::object>("object"),
         field<&R::created>("created"), lenient<&R::model>("model"),
         field<&R::citations>("citations"), field<&R::choices>("choices"),
         field<&R::systemFingerprint>("system_fingerprint"), tolerant<&R::usage>("usage"),
         field<&R::serviceTier>("service_tier")});
    return codec;
}

} // namespace

const Codec& ChatStreamResult::wireCodec() {
    using Chunk = ChatStreamResult;
    static const CustomCodec<Chunk> codec(
        "ChatStreamResult", Shape::Object,
        {[](Decoder& decoder, const Json& json, Chunk& chunk) {
             if (json.is_object()) {
                 const auto type = json.find("type");
                 // The string check must come before get_ref, which throws on a value of another
                 // type. The match is exact: "Ping" or a numeric type goes on to the record.
                 if (type != json.end() && type->is_string() &&
                     type->get_ref<const std::string&>() == "ping") {
                     // Clears whatever the target held. The choices are then empty, which is why
                     // ChatStreamAccumulator skips a ping.
                     chunk = Chunk{};
                     chunk.type = QStringLiteral("ping");
                     // Sets an empty list, which differs from unset: a ping built in code without
                     // citations does not equal one read from the stream.
                     chunk.citations.emplace();
                     return true;
                 }
             }
             // Input that is not an object also arrives here, leaving the record to decide the
             // outcome.
             return chunkRecord().decode(decoder, json, &chunk);
         },
         [](Encoder& encoder, const Chunk& chunk, Json& json) {
             return chunkRecord().encode(encoder, &chunk, json);
         },
         [](const Chunk& a, const Chunk& b) { return chunkRecord().equal(&a, &b); },
         [](Hasher& hasher, const Chunk& chunk) { chunkRecord().hash(hasher, &chunk); }});
    return codec;
}

} // namespace quillmar
