#pragma once

// One streamed Responses API event as the application follows it: sixteen
// cases, most with a nested enumeration of sub-cases, each leaf carrying the
// event's record. Every level is written in the keyed form
// {"<case>": {"_0": payload}}; the nested enumerations also read it back.

#include "llm/responses/ResponseObject.h"
#include "llm/schemas/ResponseStreamEvent.h"
#include "llm/wire/DecodingError.h"
#include "llm/wire/WireJson.h"

#include <expected>

namespace quillmar::responses {

// Why an event object or a named event has no case. A plain value with no
// text of its own.
struct ResponseStreamEventDecodingError {
    struct UnknownEventType {
        QString type;
    };
    struct UnknownEvent {
        Components::Schemas::ResponseStreamEvent event;
    };
    struct UnexpectedParsingCase {};

    std::variant<UnknownEventType, UnknownEvent, UnexpectedParsingCase> value;
};

struct ResponseStreamEvent {
    struct OutputItemEvent {
        std::variant<ResponseOutputItemAddedEvent, ResponseOutputItemDoneEvent> value;
        QUILLMAR_WIRE_VALUE(OutputItemEvent)
    };
    struct ContentPartEvent {
        std::variant<Components::Schemas::ResponseContentPartAddedEvent,
                     Components::Schemas::ResponseContentPartDoneEvent>
            value;
        QUILLMAR_WIRE_VALUE(ContentPartEvent)
    };
    struct OutputTextEvent {
        std::variant<Components::Schemas::ResponseTextDeltaEvent,
                     Components::Schemas::ResponseTextAnnotationDeltaEvent,
                     Components::Schemas::ResponseTextDoneEvent>
            value;
        QString description() const;
        QUILLMAR_WIRE_VALUE(OutputTextEvent)
    };
    struct AudioEvent {
        std::variant<Components::Schemas::ResponseAudioDeltaEvent,
                     Components::Schemas::ResponseAudioDoneEvent>
            value;
        QUILLMAR_WIRE_VALUE(AudioEvent)
    };
    struct AudioTranscriptEvent {
        std::variant<Components::Schemas::ResponseAudioTranscriptDeltaEvent,
                     Components::Schemas::ResponseAudioTranscriptDoneEvent>
            value;
        QUILLMAR_WIRE_VALUE(AudioTranscriptEvent)
    };
    struct CodeInterpreterCallEvent {
        struct CodeEvent {
            std::variant<Components::Schemas::ResponseCodeInterpreterCallCodeDeltaEvent,
                         Components::Schemas::ResponseCodeInterpreterCallCodeDoneEvent>
                value;
            QUILLMAR_WIRE_VALUE(CodeEvent)
        };
        std::variant<CodeEvent, Components::Schemas::ResponseCodeInterpreterCallCompletedEvent,
                     Components::Schemas::ResponseCodeInterpreterCallInProgressEvent,
                     Components::Schemas::ResponseCodeInterpreterCallInterpretingEvent>
            value;
        QUILLMAR_WIRE_VALUE(CodeInterpreterCallEvent)
    };
    struct FileSearchCallEvent {
        std::variant<Components::Schemas::ResponseFileSearchCallInProgressEvent,
                     Components::Schemas::ResponseFileSearchCallSearchingEvent,
                     Components::Schemas::ResponseFileSearchCallCompletedEvent>
            value;
        QUILLMAR_WIRE_VALUE(FileSearchCallEvent)
    };
    struct FunctionCallArgumentsEvent {
        std::variant<Components::Schemas::ResponseFunctionCallArgumentsDeltaEvent,
                     Components::Schemas::ResponseFunctionCallArgumentsDoneEvent>
            value;
        QUILLMAR_WIRE_VALUE(FunctionCallArgumentsEvent)
    };
    struct RefusalEvent {
        std::variant<Components::Schemas::ResponseRefusalDeltaEvent,
                     Components::Schemas::ResponseRefusalDoneEvent>
            value;
        QUILLMAR_WIRE_VALUE(RefusalEvent)
    };
    struct WebSearchCallEvent {
        std::variant<Components::Schemas::ResponseWebSearchCallInProgressEvent,
                     Components::Schemas::ResponseWebSearchCallSearchingEvent,
                     Components::Schemas::ResponseWebSearchCallCompletedEvent>
            value;
        QUILLMAR_WIRE_VALUE(WebSearchCallEvent)
    };

    // The top-level cases, in the order of `value`'s alternatives. The five
    // lifecycle cases share one payload type, so the case says which stage
    // the event reports.
    enum class Case {
        created,
        inProgress,
        completed,
        failed,
        incomplete,
        outputItem,
        contentPart,
        outputText,
        audio,
        audioTranscript,
        codeInterpreterCall,
        error,
        fileSearchCall,
        functionCallArguments,
        refusal,
        webSearchCall,
    };

    std::variant<ResponseEvent, ResponseEvent, ResponseEvent, ResponseEvent, ResponseEvent,
                 OutputItemEvent, ContentPartEvent, OutputTextEvent, AudioEvent,
                 AudioTranscriptEvent, CodeInterpreterCallEvent,
                 Components::Schemas::ResponseErrorEvent, FileSearchCallEvent,
                 FunctionCallArgumentsEvent, RefusalEvent, WebSearchCallEvent>
        value;

    Case kind() const { return Case(value.index()); }
    // A lifecycle case; `lifecycle` is one of the first five cases.
    static ResponseStreamEvent lifecycle(Case stage, ResponseEvent event);

    using Failure = std::variant<wire::DecodingError, ResponseStreamEventDecodingError>;

    // The event of a server-sent event, by its name ("response.output_text.delta",
    // "error", ...): the data decodes as the record the name selects, and a
    // name that no case knows (the reasoning-summary events included) fails
    // with unknownEventType carrying the name.
    static std::expected<ResponseStreamEvent, Failure> fromNamedEvent(const QString& name,
                                                                      const QByteArray& data);
    // The event of a JSON object alone, by its "type": the application's
    // lifecycle and output-item records first, then the union of all event
    // schemas. Fails with the union's error, with unexpectedParsingCase for
    // an output-item event only the schema takes, or with unknownEvent for an
    // event the schema takes but no case carries.
    static std::expected<ResponseStreamEvent, Failure> fromEventObject(const QByteArray& data);
    static std::expected<ResponseStreamEvent, Failure> fromEventObject(const wire::Json& json);

    // Written in the keyed form; read (as by fromEventObject) from an event
    // object, the errors of this type reported as custom decoding errors.
    QUILLMAR_WIRE_VALUE(ResponseStreamEvent)
};

} // namespace quillmar::responses
