/*
 * Describes how the requests to create, fetch and delete a model response, and the answer to a
 * deletion, map to JSON. The codecs are function-local statics, built on first use and shared by
 * later calls. The create request reaches its input through the separate Input codec, which adds
 * no object level of its own.
 */
#include "llm/responses/CreateModelResponseQuery.h"

#include "llm/wire/Declare.h"

namespace quillmar::responses {

using namespace quillmar::wire;

const Codec& CreateModelResponseQuery::Input::wireCodec() {
    // The variant is untagged: the text "Hi" stands as a plain JSON string and a list of items as
    // an array, so the JSON kind tells the two apart.
    static const auto codec = oneOf<&Input::value>("Input");
    return codec;
}

const Codec& CreateModelResponseQuery::wireCodec() {
    using Q = CreateModelResponseQuery;
    // Pairs members with snake_case keys, such as maxOutputTokens with "max_output_tokens". A
    // member added to the struct stays out of the request body until it is listed here.
    static const RecordCodec codec(
        "CreateModelResponseQuery",
        {field<&Q::input>("input"), field<&Q::model>("model"), field<&Q::include>("include"),
         field<&Q::instructions>("instructions"), field<&Q::maxOutputTokens>("max_output_tokens"),
         field<&Q::metadata>("metadata"), field<&Q::parallelToolCalls>("parallel_tool_calls"),
         field<&Q::previousResponseId>("previous_response_id"), field<&Q::reasoning>("reasoning"),
         field<&Q::store>("store"), field<&Q::stream>("stream"),
         field<&Q::temperature>("temperature"), field<&Q::text>("text"),
         field<&Q::toolChoice>("tool_choice"), field<&Q::tools>("tools"), field<&Q::topP>("top_p"),
         field<&Q::truncation>("truncation"), field<&Q::user>("user")});
    return codec;
}

const Codec& GetModelResponseQuery::wireCodec() {
    static const RecordCodec codec("GetModelResponseQuery",
                                   {field<&GetModelResponseQuery::responseId>("response_id"),
                                    field<&GetModelResponseQuery::include>("include")});
    return codec;
}

const Codec& DeleteModelResponseQuery::wireCodec() {
    static const RecordCodec codec("DeleteModelResponseQuery",
                                   {field<&DeleteModelResponseQuery::responseId>("response_id")});
    return codec;
}

const Codec& DeleteModelResponseResult::wireCodec() {
    static const RecordCodec codec("DeleteModelResponseResult",
                                   {field<&DeleteModelResponseResult::id>("id"),
                                    field<&DeleteModelResponseResult::object>("object"),
                                    field<&DeleteModelResponseResult::deleted>("deleted")});
    return codec;
}

} // namespace quillmar::responses
