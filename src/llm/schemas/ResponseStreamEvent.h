/*
 * Holds one streamed event as a row of optionals, with no separate tag that says which of them is
 * set. A reader finds the event by testing the members, and since the names value1 to value36 say
 * nothing, the declared types are what to go by. ResponseStreamEvent.cpp lists each member by
 * pointer, so a member that is added, renamed or removed needs the same change there.
 */
#pragma once

// The union of every streamed response event.

#include "llm/schemas/StreamEvents.h"
#include "llm/schemas/ToolStreamEvents.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

// Any streamed event: every one of the thirty-six event schemas is tried on the
// object, and a well-formed event sets exactly the member of its "type".
struct ResponseStreamEvent {
    std::optional<ResponseAudioDeltaEvent> value1;
    std::optional<ResponseAudioDoneEvent> value2;
    std::optional<ResponseAudioTranscriptDeltaEvent> value3;
    std::optional<ResponseAudioTranscriptDoneEvent> value4;
    std::optional<ResponseCodeInterpreterCallCodeDeltaEvent> value5;
    std::optional<ResponseCodeInterpreterCallCodeDoneEvent> value6;
    std::optional<ResponseCodeInterpreterCallCompletedEvent> value7;
    std::optional<ResponseCodeInterpreterCallInProgressEvent> value8;
    std::optional<ResponseCodeInterpreterCallInterpretingEvent> value9;
    // The five lifecycle events, this one with value13 and value20 to value22, each carry a
    // Response, so the member that is set is what tells the stage.
    std::optional<ResponseCompletedEvent> value10;
    std::optional<ResponseContentPartAddedEvent> value11;
    std::optional<ResponseContentPartDoneEvent> value12;
    std::optional<ResponseCreatedEvent> value13;
    // Its type string is the bare "error", without the "response." prefix that the other typed
    // events of StreamEvents.h carry.
    std::optional<ResponseErrorEvent> value14;
    std::optional<ResponseFileSearchCallCompletedEvent> value15;
    std::optional<ResponseFileSearchCallInProgressEvent> value16;
    std::optional<ResponseFileSearchCallSearchingEvent> value17;
    std::optional<ResponseFunctionCallArgumentsDeltaEvent> value18;
    std::optional<ResponseFunctionCallArgumentsDoneEvent> value19;
    std::optional<ResponseInProgressEvent> value20;
    std::optional<ResponseFailedEvent> value21;
    std::optional<ResponseIncompleteEvent> value22;
    std::optional<ResponseOutputItemAddedEvent> value23;
    std::optional<ResponseOutputItemDoneEvent> value24;
    std::optional<ResponseReasoningSummaryPartAddedEvent> value25;
    std::optional<ResponseReasoningSummaryPartDoneEvent> value26;
    std::optional<ResponseReasoningSummaryTextDeltaEvent> value27;
    std::optional<ResponseReasoningSummaryTextDoneEvent> value28;
    std::optional<ResponseRefusalDeltaEvent> value29;
    std::optional<ResponseRefusalDoneEvent> value30;
    // Named a delta, but it carries one Annotation object with its index and no text fragment.
    std::optional<ResponseTextAnnotationDeltaEvent> value31;
    std::optional<ResponseTextDeltaEvent> value32;
    std::optional<ResponseTextDoneEvent> value33;
    std::optional<ResponseWebSearchCallCompletedEvent> value34;
    std::optional<ResponseWebSearchCallInProgressEvent> value35;
    std::optional<ResponseWebSearchCallSearchingEvent> value36;
    QUILLMAR_WIRE_VALUE(ResponseStreamEvent)
};

} // namespace quillmar::Components::Schemas
