/*
 * Lists the JSON keys of a chat request and the member behind each. The nested values bring their
 * own codecs, so this table settles only names and order.
 */
#include "llm/chat/ChatQuery.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;

const Codec& ChatQuery::wireCodec() {
    using R = ChatQuery;
    // The order here is the order of the written keys and differs on purpose from the declaration
    // order: modalities is declared third but comes last, and maxTokens is declared last but
    // precedes "max_completion_tokens". Because each entry is bound by member pointer, the two
    // orders can change independently. A new option needs an entry here as well as a member, or it
    // is never sent. Most keys are the snake-case member name, but audioOptions goes out as
    // "audio". stream is a plain bool, not an optional, which is why it is present even when
    // false.
    static const RecordCodec codec("ChatQuery",
                                   {field<&R::messages>("messages"),
                                    field<&R::model>("model"),
                                    field<&R::reasoningEffort>("reasoning_effort"),
                                    field<&R::frequencyPenalty>("frequency_penalty"),
                                    field<&R::logitBias>("logit_bias"),
                                    field<&R::logprobs>("logprobs"),
                                    field<&R::maxTokens>("max_tokens"),
                                    field<&R::maxCompletionTokens>("max_completion_tokens"),
                                    field<&R::metadata>("metadata"),
                                    field<&R::n>("n"),
                                    field<&R::parallelToolCalls>("parallel_tool_calls"),
                                    field<&R::prediction>("prediction"),
                                    field<&R::presencePenalty>("presence_penalty"),
                                    field<&R::responseFormat>("response_format"),
                                    field<&R::seed>("seed"),
                                    field<&R::serviceTier>("service_tier"),
                                    field<&R::stop>("stop"),
                                    field<&R::store>("store"),
                                    field<&R::temperature>("temperature"),
                                    field<&R::toolChoice>("tool_choice"),
                                    field<&R::tools>("tools"),
                                    field<&R::topLogprobs>("top_logprobs"),
                                    field<&R::topP>("top_p"),
                                    field<&R::user>("user"),
                                    field<&R::webSearchOptions>("web_search_options"),
                                    field<&R::stream>("stream"),
                                    field<&R::streamOptions>("stream_options"),
                                    field<&R::audioOptions>("audio"),
                                    field<&R::modalities>("modalities")});
    return codec;
}

} // namespace quillmar
