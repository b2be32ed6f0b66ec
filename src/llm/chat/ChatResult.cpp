/*
 * Ties the members of a complete chat answer to their JSON keys, with one codec for each nested
 * type. A record reaches the next level through its members' types, so handling a ChatResult leads
 * down through choices and messages to annotations, audio and log probabilities. Each codec is a
 * function-local static: it is built on the first call, which C++ makes safe across threads, and
 * the returned reference stays valid while the program runs. Streamed chunks reuse the usage,
 * finish reason and TopLogprob codecs, so a change to those affects both kinds of answer.
 */
#include "llm/chat/ChatResult.h"

#include "llm/wire/Declare.h"

namespace quillmar {

using namespace wire;
using ResultUsage = ChatResult::CompletionUsage;
using ResultChoice = ChatResult::Choice;
using ResultLogprobs = ResultChoice::ChoiceLogprobs;
using ResultMessage = ResultChoice::Message;

const Codec& ResultUsage::PromptTokensDetails::wireCodec() {
    using R = PromptTokensDetails;
    static const RecordCodec codec(
        "PromptTokensDetails",
        {field<&R::audioTokens>("audio_tokens"), field<&R::cachedTokens>("cached_tokens")});
    return codec;
}

const Codec& ResultUsage::wireCodec() {
    using R = ResultUsage;
    static const RecordCodec codec("CompletionUsage",
                                   {field<&R::completionTokens>("completion_tokens"),
                                    field<&R::promptTokens>("prompt_tokens"),
                                    field<&R::totalTokens>("total_tokens"),
                                    field<&R::promptTokensDetails>("prompt_tokens_details")});
    return codec;
}

const EnumCodec& wireCodec(ResultChoice::FinishReason) {
    // The texts carry no enumerators, so position is the link: the third text, "tool_calls",
    // stands for the third enumerator, toolCalls. Reordering one list without the other would
    // silently change meanings.
    static const auto codec = stringEnum<ResultChoice::FinishReason>(
        "FinishReason",
        {"stop", "length", "tool_calls", "content_filter", "function_call", "error"});
    return codec;
}

const Codec& ResultLogprobs::ChatCompletionTokenLogprob::TopLogprob::wireCodec() {
    using R = TopLogprob;
    static const RecordCodec codec(
        "TopLogprob",
        {field<&R::token>("token"), field<&R::bytes>("bytes"), field<&R::logprob>("logprob")});
    return codec;
}

const Codec& ResultLogprobs::ChatCompletionTokenLogprob::wireCodec() {
    using R = ChatCompletionTokenLogprob;
    // The alternatives are a plain list here, so an absent list cannot be told from an empty one
    // once read.
    static const RecordCodec codec("ChatCompletionTokenLogprob",
                                   {field<&R::token>("token"), field<&R::bytes>("bytes"),
                                    field<&R::logprob>("logprob"),
                                    field<&R::topLogprobs>("top_logprobs")});
    return codec;
}

const Codec& ResultLogprobs::wireCodec() {
    using R = ResultLogprobs;
    // Both lists are optional and independent, and share one token type.
    static const RecordCodec codec("ChoiceLogprobs",
                                   {field<&R::content>("content"), field<&R::refusal>("refusal")});
    return codec;
}

const Codec& ResultMessage::Annotation::URLCitation::wireCodec() {
    using R = URLCitation;
    static const RecordCodec codec(
        "URLCitation", {field<&R::endIndex>("end_index"), field<&R::startIndex>("start_index"),
                        field<&R::title>("title"), field<&R::url>("url")});
    return codec;
}

const Codec& ResultMessage::Annotation::wireCodec() {
    using R = Annotation;
    static const RecordCodec codec(
        "Annotation", {field<&R::type>("type"), field<&R::urlCitation>("url_citation")});
    return codec;
}

const Codec& ResultMessage::Audio::wireCodec() {
    using R = Audio;
    // None of these members is optional, unlike in a streamed audio piece, which may carry only
    // some of them.
    static const RecordCodec codec("Audio",
                                   {field<&R::data>("data"), field<&R::expiresAt>("expires_at"),
                                    field<&R::id>("id"), field<&R::transcript>("transcript")});
    return codec;
}

const Codec& ResultMessage::wireCodec() {
    using R = ResultMessage;
    // The two reasoning keys fill separate members, so a message is written back under the key it
    // came with. The accessor tests presence, not content: an empty "reasoning" still wins over a
    // filled "reasoning_content".
    static const RecordCodec codec("Message",
                                   {field<&R::content>("content"), field<&R::refusal>("refusal"),
                                    field<&R::role>("role"), field<&R::annotations>("annotations"),
                                    field<&R::audio>("audio"), field<&R::toolCalls>("tool_calls"),
                                    field<&R::_reasoning>("reasoning"),
                                    field<&R::_reasoningContent>("reasoning_content")});
    return codec;
}

const Codec& ResultChoice::wireCodec() {
    using R = ResultChoice;
    // The finish reason is plain text here and does not pass through the FinishReason codec, so a
    // vendor's own word is kept instead of being matched against the six known ones.
    static const RecordCodec codec(
        "Choice", {field<&R::index>("index"), field<&R::logprobs>("logprobs"),
                   field<&R::message>("message"), field<&R::finishReason>("finish_reason")});
    return codec;
}

const Codec& ChatResult::wireCodec() {
    using R = ChatResult;
    // The members read with tolerant are optionals, so a dropped "created" or "usage" shows as
    // unset and not as a zero time or zero tokens. The order of this list, not of the
    // declarations, is the order of the keys.
    static const RecordCodec codec(
        "ChatResult",
        {lenient<&R::id>("id"), lenient<&R::object>("object"), tolerant<&R::created>("created"),
         lenient<&R::model>("model"), field<&R::choices>("choices"),
         field<&R::serviceTier>("service_tier"), field<&R::systemFingerprint>("system_fingerprint"),
         tolerant<&R::usage>("usage"), field<&R::citations>("citations")});
    return codec;
}

} // namespace quillmar
