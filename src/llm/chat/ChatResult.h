#pragma once

#include "llm/chat/ChatCompletionMessageParam.h"
#include "llm/chat/ServiceTier.h"

namespace quillmar {

// The whole answer of a chat completion sent without streaming. Read with
// the decoder's parsing options: "id", "object" and "model" take the empty
// string when missing or null as the options allow; a malformed "created" or
// "usage" is dropped; every other member decodes strictly, and a failure
// anywhere below "choices" fails the result.
struct ChatResult {
    // Token counts of the whole answer; also carried by the last streamed chunk.
    struct CompletionUsage {
        struct PromptTokensDetails {
            qint64 audioTokens = 0;
            qint64 cachedTokens = 0;
            QUILLMAR_WIRE_VALUE(PromptTokensDetails)
        };

        qint64 completionTokens = 0;
        qint64 promptTokens = 0;
        qint64 totalTokens = 0;
        std::optional<PromptTokensDetails> promptTokensDetails;
        QUILLMAR_WIRE_VALUE(CompletionUsage)
    };

    struct Choice {
        // Why an answer stopped, as a streamed chunk reports it; the result's
        // own choice keeps the vendor's text unchanged.
        enum class FinishReason { stop, length, toolCalls, contentFilter, functionCall, error };
        QUILLMAR_WIRE_NESTED_ENUM(FinishReason);

        struct ChoiceLogprobs {
            struct ChatCompletionTokenLogprob {
                struct TopLogprob {
                    QString token;
                    std::optional<std::vector<qint64>> bytes;
                    double logprob = 0;
                    QUILLMAR_WIRE_VALUE(TopLogprob)
                };

                QString token;
                std::optional<std::vector<qint64>> bytes;
                double logprob = 0;
                std::vector<TopLogprob> topLogprobs;
                QUILLMAR_WIRE_VALUE(ChatCompletionTokenLogprob)
            };

            std::optional<std::vector<ChatCompletionTokenLogprob>> content;
            std::optional<std::vector<ChatCompletionTokenLogprob>> refusal;
            QUILLMAR_WIRE_VALUE(ChoiceLogprobs)
        };

        struct Message {
            // A citation inside the message text.
            struct Annotation {
                struct URLCitation {
                    qint64 endIndex = 0;
                    qint64 startIndex = 0;
                    QString title;
                    QString url;
                    QUILLMAR_WIRE_VALUE(URLCitation)
                };

                QString type;
                URLCitation urlCitation;
                QUILLMAR_WIRE_VALUE(Annotation)
            };

            // The answer in spoken form.
            struct Audio {
                QString data;
                qint64 expiresAt = 0;
                QString id;
                QString transcript;
                QUILLMAR_WIRE_VALUE(Audio)
            };

            std::optional<QString> content;
            std::optional<QString> refusal;
            // The vendor's text, not mapped to a role.
            QString role;
            std::optional<std::vector<Annotation>> annotations;
            std::optional<Audio> audio;
            std::optional<
                std::vector<ChatCompletionMessageParam::AssistantMessageParam::ToolCallParam>>
                toolCalls;
            std::optional<QString> _reasoning;
            std::optional<QString> _reasoningContent;

            // The reasoning text, sent under "reasoning" or "reasoning_content".
            std::optional<QString> reasoning() const {
                return _reasoning ? _reasoning : _reasoningContent;
            }
            QUILLMAR_WIRE_VALUE(Message)
        };

        qint64 index = 0;
        std::optional<ChoiceLogprobs> logprobs;
        Message message;
        QString finishReason;
        QUILLMAR_WIRE_VALUE(Choice)
    };

    QString id;
    std::optional<qint64> created;
    QString model;
    QString object;
    std::optional<ServiceTier> serviceTier;
    std::optional<QString> systemFingerprint;
    std::vector<Choice> choices;
    std::optional<CompletionUsage> usage;
    std::optional<std::vector<QString>> citations;
    QUILLMAR_WIRE_VALUE(ChatResult)
};

} // namespace quillmar
