/*
 * Describes how a response, its token usage, its errors and a page of stored items map to wire
 * objects. Records list their members with the key of each, enums list their strings, and a record
 * reaches the codecs of its nested types through the types of its members. Response itself has no
 * keys of its own: it joins three parts into one flat object, two of which are defined with the
 * request properties. The codecs are built on first use and then returned by reference for the
 * rest of the program.
 */
#include "llm/schemas/Response.h"

#include "llm/wire/Declare.h"

namespace quillmar::Components::Schemas {

using namespace quillmar::wire;

// The code is bound as a QString, so the enum codec below takes no part in this record, and a code
// that the enum does not list can still be held.
const Codec& ResponseError::wireCodec() {
    static const RecordCodec codec("ResponseError", {field<&ResponseError::code>("code"),
                                                     field<&ResponseError::message>("message")});
    return codec;
}

// Strings and enumerators pair by position, from server_error to insufficient_quota. A string
// inserted after "server_error" without a matching enumerator would shift the rest, so that
// "rate_limit_exceeded" would pair with invalidPrompt.
const EnumCodec& wireCodec(ResponseErrorCode) {
    static const auto codec = stringEnum<ResponseErrorCode>(
        "ResponseErrorCode",
        {"server_error", "rate_limit_exceeded", "invalid_prompt", "vector_store_timeout",
         "invalid_image", "invalid_image_format", "invalid_base64_image", "invalid_image_url",
         "image_too_large", "image_too_small", "image_parse_error",
         "image_content_policy_violation", "invalid_image_mode", "image_file_too_large",
         "unsupported_image_media_type", "empty_image_file", "failed_to_download_image",
         "image_file_not_found", "insufficient_quota"});
    return codec;
}

const Codec& ResponseUsage::InputTokensDetailsPayload::wireCodec() {
    static const RecordCodec codec(
        "InputTokensDetailsPayload",
        {field<&ResponseUsage::InputTokensDetailsPayload::cachedTokens>("cached_tokens")});
    return codec;
}

const Codec& ResponseUsage::OutputTokensDetailsPayload::wireCodec() {
    static const RecordCodec codec(
        "OutputTokensDetailsPayload",
        {field<&ResponseUsage::OutputTokensDetailsPayload::reasoningTokens>("reasoning_tokens")});
    return codec;
}

// The two details members are objects under their own keys, not flattened into this one:
// {"input_tokens_details": {"cached_tokens": 5}} puts 5 in inputTokensDetails.cachedTokens.
const Codec& ResponseUsage::wireCodec() {
    static const RecordCodec codec(
        "ResponseUsage", {field<&ResponseUsage::inputTokens>("input_tokens"),
                          field<&ResponseUsage::inputTokensDetails>("input_tokens_details"),
                          field<&ResponseUsage::outputTokens>("output_tokens"),
                          field<&ResponseUsage::outputTokensDetails>("output_tokens_details"),
                          field<&ResponseUsage::totalTokens>("total_tokens")});
    return codec;
}

const EnumCodec& wireCodec(Response::Value3Payload::ObjectPayload) {
    static const auto codec =
        stringEnum<Response::Value3Payload::ObjectPayload>("ObjectPayload", {"response"});
    return codec;
}

const EnumCodec& wireCodec(Response::Value3Payload::StatusPayload) {
    static const auto codec = stringEnum<Response::Value3Payload::StatusPayload>(
        "StatusPayload", {"completed", "failed", "in_progress", "incomplete"});
    return codec;
}

const EnumCodec& wireCodec(Response::Value3Payload::IncompleteDetailsPayload::ReasonPayload) {
    static const auto codec =
        stringEnum<Response::Value3Payload::IncompleteDetailsPayload::ReasonPayload>(
            "ReasonPayload", {"max_output_tokens", "content_filter"});
    return codec;
}

// The reason is optional inside a member that is itself optional, so code has to check two levels:
// the details may be absent, or present without a reason.
const Codec& Response::Value3Payload::IncompleteDetailsPayload::wireCodec() {
    static const RecordCodec codec(
        "IncompleteDetailsPayload",
        {field<&Response::Value3Payload::IncompleteDetailsPayload::reason>("reason")});
    return codec;
}

// Holds the keys that belong to the response and not to the properties it shares with a request.
// The request has a "parallel_tool_calls" too, declared in its own Value3Payload, so a change to
// that key concerns both records.
const Codec& Response::Value3Payload::wireCodec() {
    static const RecordCodec codec(
        "Value3Payload",
        {field<&Response::Value3Payload::id>("id"),
         field<&Response::Value3Payload::object>("object"),
         field<&Response::Value3Payload::status>("status"),
         field<&Response::Value3Payload::createdAt>("created_at"),
         field<&Response::Value3Payload::error>("error"),
         field<&Response::Value3Payload::incompleteDetails>("incomplete_details"),
         field<&Response::Value3Payload::output>("output"),
         field<&Response::Value3Payload::outputText>("output_text"),
         field<&Response::Value3Payload::usage>("usage"),
         field<&Response::Value3Payload::parallelToolCalls>("parallel_tool_calls")});
    return codec;
}

// The parts are merged without a key, so their members sit side by side: "temperature" comes from
// value1, "model" from value2 and "id" from value3. The names value1 to value3 have no key here,
// and a key added to one part must not already exist in another.
const Codec& Response::wireCodec() {
    static const RecordCodec codec(
        "Response",
        {merged<&Response::value1>(), merged<&Response::value2>(), merged<&Response::value3>()});
    return codec;
}

// The member _type is bound to the key "type". It is a QString, so unlike the "type" tags of the
// items it is not tied to a fixed list.
const Codec& _Error::wireCodec() {
    static const RecordCodec codec(
        "_Error", {field<&_Error::code>("code"), field<&_Error::message>("message"),
                   field<&_Error::param>("param"), field<&_Error::_type>("type")});
    return codec;
}

const EnumCodec& wireCodec(ResponseItemList::ObjectPayload) {
    static const auto codec =
        stringEnum<ResponseItemList::ObjectPayload>("ObjectPayload", {"list"});
    return codec;
}

// The ids are plain strings, so in this struct an empty firstId or lastId can't be told from one
// that was never set.
const Codec& ResponseItemList::wireCodec() {
    static const RecordCodec codec("ResponseItemList",
                                   {field<&ResponseItemList::object>("object"),
                                    field<&ResponseItemList::data>("data"),
                                    field<&ResponseItemList::hasMore>("has_more"),
                                    field<&ResponseItemList::firstId>("first_id"),
                                    field<&ResponseItemList::lastId>("last_id")});
    return codec;
}

} // namespace quillmar::Components::Schemas
