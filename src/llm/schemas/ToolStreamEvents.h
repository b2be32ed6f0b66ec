/*
 * Defines one plain struct for each stream event, so that a handler receives typed members instead
 * of raw keys. Each event struct presets its type to the one value it can have, and its codec ties
 * that value to the wire string. Delta events bring a piece of content and done events close it,
 * some with the content and some with nothing but the type. Tool progress is reported in one of
 * two ways: code interpreter events nest the call itself, while the search events point to it by
 * itemId. Indexes and ids are what connect the events of one item, as the structs hold no links to
 * each other.
 */
#pragma once

// Stream events of audio output, tool calls in progress and reasoning summaries.

#include "llm/schemas/ToolCalls.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

struct ResponseAudioDeltaEvent {
    // Enumerator names follow the wire string, with dots turned into underscores and snake-case
    // segments into camel case: "response.code_interpreter_call.code.delta" becomes
    // response_codeInterpreterCall_code_delta.
    enum class _TypePayload { response_audio_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_audio_delta;
    // One piece of the audio, kept as a string and not decoded here.
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseAudioDeltaEvent)
};

// An end marker without content. It has no index or id either, so it can be matched to the audio
// deltas by stream order alone.
struct ResponseAudioDoneEvent {
    enum class _TypePayload { response_audio_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_audio_done;
    QUILLMAR_WIRE_VALUE(ResponseAudioDoneEvent)
};

struct ResponseAudioTranscriptDeltaEvent {
    enum class _TypePayload { response_audio_transcript_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_audio_transcript_delta;
    // One piece of transcript text, to be appended in order of arrival.
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseAudioTranscriptDeltaEvent)
};

struct ResponseAudioTranscriptDoneEvent {
    enum class _TypePayload { response_audio_transcript_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_audio_transcript_done;
    QUILLMAR_WIRE_VALUE(ResponseAudioTranscriptDoneEvent)
};

struct ResponseCodeInterpreterCallCodeDeltaEvent {
    enum class _TypePayload { response_codeInterpreterCall_code_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_codeInterpreterCall_code_delta;
    // Zero is a usable index as well as the default, so it cannot serve as a sign that the member
    // was never set.
    qint64 outputIndex = 0;
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseCodeInterpreterCallCodeDeltaEvent)
};

struct ResponseCodeInterpreterCallCodeDoneEvent {
    enum class _TypePayload { response_codeInterpreterCall_code_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_codeInterpreterCall_code_done;
    qint64 outputIndex = 0;
    // Comes as a member of its own, so a consumer can take the code from here without having
    // joined the deltas.
    QString code;
    QUILLMAR_WIRE_VALUE(ResponseCodeInterpreterCallCodeDoneEvent)
};

struct ResponseCodeInterpreterCallInProgressEvent {
    enum class _TypePayload { response_codeInterpreterCall_inProgress };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_codeInterpreterCall_inProgress;
    qint64 outputIndex = 0;
    // Has a status of its own that nothing in this struct ties to the event type. A default-built
    // call says inProgress.
    CodeInterpreterToolCall codeInterpreterCall;
    QUILLMAR_WIRE_VALUE(ResponseCodeInterpreterCallInProgressEvent)
};

struct ResponseCodeInterpreterCallInterpretingEvent {
    enum class _TypePayload { response_codeInterpreterCall_interpreting };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_codeInterpreterCall_interpreting;
    qint64 outputIndex = 0;
    CodeInterpreterToolCall codeInterpreterCall;
    QUILLMAR_WIRE_VALUE(ResponseCodeInterpreterCallInterpretingEvent)
};

// Setting the event type does not touch the nested call: a default-built completed event still
// holds a call whose status is inProgress, so code that builds one must set both.
struct ResponseCodeInterpreterCallCompletedEvent {
    enum class _TypePayload { response_codeInterpreterCall_completed };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_codeInterpreterCall_completed;
    qint64 outputIndex = 0;
    CodeInterpreterToolCall codeInterpreterCall;
    QUILLMAR_WIRE_VALUE(ResponseCodeInterpreterCallCompletedEvent)
};

struct ResponseFileSearchCallInProgressEvent {
    enum class _TypePayload { response_fileSearchCall_inProgress };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_fileSearchCall_inProgress;
    qint64 outputIndex = 0;
    // Stands in for the call, which is not nested here. It is the value to compare with
    // FileSearchToolCall::id.
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseFileSearchCallInProgressEvent)
};

struct ResponseFileSearchCallSearchingEvent {
    enum class _TypePayload { response_fileSearchCall_searching };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_fileSearchCall_searching;
    qint64 outputIndex = 0;
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseFileSearchCallSearchingEvent)
};

// Tells that the search ended without bringing its results, so the hits must be taken from the
// call item.
struct ResponseFileSearchCallCompletedEvent {
    enum class _TypePayload { response_fileSearchCall_completed };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_fileSearchCall_completed;
    qint64 outputIndex = 0;
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseFileSearchCallCompletedEvent)
};

struct ResponseWebSearchCallInProgressEvent {
    enum class _TypePayload { response_webSearchCall_inProgress };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_webSearchCall_inProgress;
    qint64 outputIndex = 0;
    // The counterpart of WebSearchToolCall::id, needed because the event carries nothing else
    // about the call.
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseWebSearchCallInProgressEvent)
};

struct ResponseWebSearchCallSearchingEvent {
    enum class _TypePayload { response_webSearchCall_searching };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_webSearchCall_searching;
    qint64 outputIndex = 0;
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseWebSearchCallSearchingEvent)
};

struct ResponseWebSearchCallCompletedEvent {
    enum class _TypePayload { response_webSearchCall_completed };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_webSearchCall_completed;
    qint64 outputIndex = 0;
    QString itemId;
    QUILLMAR_WIRE_VALUE(ResponseWebSearchCallCompletedEvent)
};

struct ResponseReasoningSummaryPartAddedEvent {
    enum class _TypePayload { response_reasoningSummaryPart_added };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    // Nested in its event, so it is a separate type from the PartPayload of the done event, and
    // one cannot be assigned to the other although their members match.
    struct PartPayload {
        enum class _TypePayload { summaryText };
        QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

        _TypePayload _type = _TypePayload::summaryText;
        QString text;
        QUILLMAR_WIRE_VALUE(PartPayload)
    };

    _TypePayload _type = _TypePayload::response_reasoningSummaryPart_added;
    QString itemId;
    qint64 outputIndex = 0;
    // Position of the part within the summary of one reasoning item, whereas outputIndex is the
    // position of that item in the output. Both are needed to place a part.
    qint64 summaryIndex = 0;
    PartPayload part;
    QUILLMAR_WIRE_VALUE(ResponseReasoningSummaryPartAddedEvent)
};

struct ResponseReasoningSummaryPartDoneEvent {
    enum class _TypePayload { response_reasoningSummaryPart_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);
    struct PartPayload {
        enum class _TypePayload { summaryText };
        QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

        _TypePayload _type = _TypePayload::summaryText;
        QString text;
        QUILLMAR_WIRE_VALUE(PartPayload)
    };

    _TypePayload _type = _TypePayload::response_reasoningSummaryPart_done;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 summaryIndex = 0;
    // Holds the part with its text, so the closing event can be used without the text deltas.
    PartPayload part;
    QUILLMAR_WIRE_VALUE(ResponseReasoningSummaryPartDoneEvent)
};

// Extends the text of the part that itemId and summaryIndex select. The part's type is not
// repeated here.
struct ResponseReasoningSummaryTextDeltaEvent {
    enum class _TypePayload { response_reasoningSummaryText_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_reasoningSummaryText_delta;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 summaryIndex = 0;
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseReasoningSummaryTextDeltaEvent)
};

struct ResponseReasoningSummaryTextDoneEvent {
    enum class _TypePayload { response_reasoningSummaryText_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_reasoningSummaryText_done;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 summaryIndex = 0;
    // Replaces the delta member of the event above. Store it as the text of the part and do not
    // append it to text already gathered, or the part would hold its words twice.
    QString text;
    QUILLMAR_WIRE_VALUE(ResponseReasoningSummaryTextDoneEvent)
};

} // namespace quillmar::Components::Schemas
