#pragma once

#include "llm/chat/ChatFunctionCall.h"
#include "llm/wire/WireValue.h"

namespace quillmar {

// The records of the run endpoints: one run, the steps of a run, and the
// bodies that start a run and submit tool outputs. Decoding is strict; an
// error anywhere inside fails the outermost record.

struct RunResult {
    enum class Status {
        queued,
        inProgress,
        requiresAction,
        cancelling,
        cancelled,
        failed,
        completed,
        expired
    };
    QUILLMAR_WIRE_NESTED_ENUM(Status);

    // One pending call; its "type" is free text.
    struct ToolCall {
        QString id;
        QString type;
        ChatFunctionCall function;
        QUILLMAR_WIRE_VALUE(ToolCall)
    };
    struct SubmitToolOutputs {
        std::vector<ToolCall> toolCalls;
        QUILLMAR_WIRE_VALUE(SubmitToolOutputs)
    };
    struct RequiredAction {
        SubmitToolOutputs submitToolOutputs;
        QUILLMAR_WIRE_VALUE(RequiredAction)
    };

    QString id;
    QString threadId;
    Status status = Status::queued;
    std::optional<RequiredAction> requiredAction;
    QUILLMAR_WIRE_VALUE(RunResult)
};

// The empty query of run retrieval: written as {}, read from any JSON value.
struct RunRetrieveQuery {
    QUILLMAR_WIRE_VALUE(RunRetrieveQuery)
};

// One page of the steps of a run.
struct RunRetrieveStepsResult {
    struct StepDetailsTopLevel {
        struct StepDetailsSecondLevel {
            // One tool call of the step. Its type does not decide which
            // payload is read: each is read when present.
            struct ToolCall {
                enum class ToolType { codeInterpreter, function, fileSearch };
                QUILLMAR_WIRE_NESTED_ENUM(ToolType);

                struct CodeInterpreterCall {
                    struct CodeInterpreterCallOutput {
                        QString type;
                        std::optional<QString> logs;
                        QUILLMAR_WIRE_VALUE(CodeInterpreterCallOutput)
                    };

                    QString input;
                    std::optional<std::vector<CodeInterpreterCallOutput>> outputs;
                    QUILLMAR_WIRE_VALUE(CodeInterpreterCall)
                };

                struct FunctionCall {
                    QString name;
                    QString arguments;
                    std::optional<QString> output;
                    QUILLMAR_WIRE_VALUE(FunctionCall)
                };

                QString id;
                ToolType type = ToolType::codeInterpreter;
                std::optional<CodeInterpreterCall> codeInterpreter;
                std::optional<FunctionCall> function;
                QUILLMAR_WIRE_VALUE(ToolCall)
            };

            std::optional<std::vector<ToolCall>> toolCalls;
            QUILLMAR_WIRE_VALUE(StepDetailsSecondLevel)
        };

        QString id;
        StepDetailsSecondLevel stepDetails;
        QUILLMAR_WIRE_VALUE(StepDetailsTopLevel)
    };

    std::vector<StepDetailsTopLevel> data;
    QUILLMAR_WIRE_VALUE(RunRetrieveStepsResult)
};

// The body that starts a run.
struct RunsQuery {
    QString assistantId;
    QUILLMAR_WIRE_VALUE(RunsQuery)
};

// The body that answers a run's pending tool calls.
struct RunToolOutputsQuery {
    struct ToolOutput {
        std::optional<QString> toolCallId;
        std::optional<QString> output;
        QUILLMAR_WIRE_VALUE(ToolOutput)
    };

    std::vector<ToolOutput> toolOutputs;
    QUILLMAR_WIRE_VALUE(RunToolOutputsQuery)
};

} // namespace quillmar
