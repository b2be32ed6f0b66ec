#pragma once

#include "llm/chat/ChatResult.h"

namespace quillmar {

// One chunk of a streamed chat completion: the data of one server-sent
// "message" event. "id", "object" and "model" are read with the decoder's
// parsing options, "type" leniently (absent when left unreadable), "usage"
// dropped when malformed; everything else strictly. A chunk whose "type" is
// exactly "ping" reads as the empty ping chunk without looking at anything else.
struct ChatStreamResult {
    struct Choice {
        struct ChoiceDelta {
            // A piece of a spoken answer.
            struct ChoiceDeltaAudio {
                std::optional<QString> id;
                std::optional<QString> transcript;
                std::optional<qint64> expiresAt;
                std::optional<QString> data;
                QUILLMAR_WIRE_VALUE(ChoiceDeltaAudio)
            };

            // A piece of one tool call; all pieces of a call share its index.
            struct ChoiceDeltaToolCall {
                struct ChoiceDeltaToolCallFunction {
                    // A piece of the arguments text.
                    std::optional<QString> arguments;
                    std::optional<QString> name;
                    QUILLMAR_WIRE_VALUE(ChoiceDeltaToolCallFunction)
                };

                qint64 index = 0;
                std::optional<QString> id;
                std::optional<ChoiceDeltaToolCallFunction> function;
                // Any text the vendor sends.
                std::optional<QString> type;

                // A piece made in code, of type "function".
                static ChoiceDeltaToolCall
                make(qint64 index, std::optional<QString> id = std::nullopt,
                     std::optional<ChoiceDeltaToolCallFunction> function = std::nullopt) {
                    return {index, std::move(id), std::move(function), QStringLiteral("function")};
                }
                QUILLMAR_WIRE_VALUE(ChoiceDeltaToolCall)
            };

            std::optional<QString> content;
            std::optional<ChoiceDeltaAudio> audio;
            std::optional<ChatCompletionMessageParam::Role> role;
            std::optional<std::vector<ChoiceDeltaToolCall>> toolCalls;
            std::optional<QString> _reasoning;
            std::optional<QString> _reasoningContent;

            // The reasoning piece, sent under "reasoning" or "reasoning_content".
            std::optional<QString> reasoning() const {
                return _reasoning ? _reasoning : _reasoningContent;
            }
            QUILLMAR_WIRE_VALUE(ChoiceDelta)
        };

        // Unlike the whole result's, a chunk's log probabilities have no
        // refusal member and their alternatives are optional.
        struct ChoiceLogprobs {
            struct ChatCompletionTokenLogprob {
                using TopLogprob =
                    ChatResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob::TopLogprob;

                QString token;
                std::optional<std::vector<qint64>> bytes;
                double logprob = 0;
                std::optional<std::vector<TopLogprob>> topLogprobs;
                QUILLMAR_WIRE_VALUE(ChatCompletionTokenLogprob)
            };

            std::optional<std::vector<ChatCompletionTokenLogprob>> content;
            QUILLMAR_WIRE_VALUE(ChoiceLogprobs)
        };

        qint64 index = 0;
        ChoiceDelta delta;
        std::optional<ChatResult::Choice::FinishReason> finishReason;
        std::optional<ChoiceLogprobs> logprobs;
        QUILLMAR_WIRE_VALUE(Choice)
    };

    QString id;
    std::optional<QString> type;
    QString object;
    double created = 0;
    QString model;
    std::vector<Choice> choices;
    std::optional<QString> systemFingerprint;
    std::optional<ChatResult::CompletionUsage> usage;
    std::optional<ServiceTier> serviceTier;
    std::optional<std::vector<QString>> citations;

    bool isPing() const { return type == QStringLiteral("ping"); }
    QUILLMAR_WIRE_VALUE(ChatStreamResult)
};

} // namespace quillmar
