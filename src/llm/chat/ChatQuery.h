#pragma once

#include "llm/chat/ChatCompletionFunctionCallOptionParam.h"
#include "llm/chat/ChatCompletionMessageParam.h"
#include "llm/chat/ChatCompletionToolParam.h"
#include "llm/chat/ChatRequestOptions.h"
#include "llm/chat/ChatResponseFormat.h"
#include "llm/chat/ChatWebSearchOptions.h"
#include "llm/chat/ServiceTier.h"

namespace quillmar {

// The body of a chat completion request ("POST /chat/completions"). Written
// with "messages" and "model" first, the options in the vendor's key order
// each only when set, "stream" always, then "stream_options", "audio" and
// "modalities" when set; no null is ever written. Writing fails only when a
// derived structured-output schema cannot be derived. Nothing reads a
// request back.
//
// Members are declared in the order of the request's initializer, so
// designated initializers read like it: ChatQuery{.messages = ..., .model = "m"}.
struct ChatQuery {
    using ChatCompletionMessageParam = quillmar::ChatCompletionMessageParam;
    using ChatCompletionToolParam = quillmar::ChatCompletionToolParam;
    using ChatCompletionFunctionCallOptionParam = quillmar::ChatCompletionFunctionCallOptionParam;
    using ResponseFormat = ChatResponseFormat;
    using Stop = ChatStop;
    using ReasoningEffort = ChatReasoningEffort;
    using StreamOptions = ChatStreamOptions;
    using AudioOptions = ChatAudioOptions;
    using ChatCompletionModalities = quillmar::ChatCompletionModalities;
    using PredictedOutputConfig = ChatPredictedOutputConfig;
    using WebSearchOptions = ChatWebSearchOptions;

    std::vector<ChatCompletionMessageParam> messages;
    QString model;
    std::optional<std::vector<ChatCompletionModalities>> modalities;
    std::optional<AudioOptions> audioOptions;
    std::optional<ReasoningEffort> reasoningEffort;
    std::optional<double> frequencyPenalty;
    std::optional<std::map<QString, qint64>> logitBias;
    std::optional<bool> logprobs;
    std::optional<qint64> maxCompletionTokens;
    std::optional<std::map<QString, QString>> metadata;
    std::optional<qint64> n;
    std::optional<bool> parallelToolCalls;
    std::optional<PredictedOutputConfig> prediction;
    std::optional<double> presencePenalty;
    std::optional<ResponseFormat> responseFormat;
    std::optional<qint64> seed;
    std::optional<ServiceTier> serviceTier;
    std::optional<Stop> stop;
    std::optional<bool> store;
    std::optional<double> temperature;
    std::optional<ChatCompletionFunctionCallOptionParam> toolChoice;
    std::optional<std::vector<ChatCompletionToolParam>> tools;
    std::optional<qint64> topLogprobs;
    std::optional<double> topP;
    std::optional<QString> user;
    std::optional<WebSearchOptions> webSearchOptions;
    bool stream = false;
    std::optional<StreamOptions> streamOptions;
    // The older length limit, independent of maxCompletionTokens; callers
    // set it by assignment after building the request.
    std::optional<qint64> maxTokens;

    QUILLMAR_WIRE_VALUE(ChatQuery)
};

} // namespace quillmar
