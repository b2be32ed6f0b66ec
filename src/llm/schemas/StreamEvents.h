/*
 * Defines the value types for events that mark a response's progress, its errors and its growing
 * output. Each event but the nested ErrorEvent pairs a type enum of one value with its payload,
 * and the initialiser presets that value, so a default-built event already has the right type.
 * Keys and type strings are not visible here; they are set in StreamEvents.cpp, which must be
 * changed along with the members. ResponseStreamEvent then holds these types as alternatives of
 * one union.
 */
#pragma once

// Stream events of a response's lifecycle and of building its output.

#include "llm/schemas/Response.h"
#include "llm/wire/WireValue.h"

namespace quillmar::Components::Schemas {

struct ResponseCreatedEvent {
    // One enumerator is enough, because the enum exists to pin down the type string: any string
    // but "response.created" has no enumerator to map to. This is how the union tells the event
    // from others of the same shape.
    enum class _TypePayload { response_created };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_created;
    // Held by value and not as an optional, so a default-built event contains a default-built
    // Response, and copying the event copies it too.
    Response response;
    QUILLMAR_WIRE_VALUE(ResponseCreatedEvent)
};

struct ResponseInProgressEvent {
    enum class _TypePayload { response_inProgress };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_inProgress;
    Response response;
    QUILLMAR_WIRE_VALUE(ResponseInProgressEvent)
};

struct ResponseCompletedEvent {
    enum class _TypePayload { response_completed };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_completed;
    Response response;
    QUILLMAR_WIRE_VALUE(ResponseCompletedEvent)
};

struct ResponseFailedEvent {
    enum class _TypePayload { response_failed };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_failed;
    Response response;
    QUILLMAR_WIRE_VALUE(ResponseFailedEvent)
};

struct ResponseIncompleteEvent {
    enum class _TypePayload { response_incomplete };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_incomplete;
    Response response;
    QUILLMAR_WIRE_VALUE(ResponseIncompleteEvent)
};

// The error object nested in an error event; it has no "type".
struct ErrorEvent {
    // Optional, like the two below, so that an absent value can be told from an empty string.
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> param;
    QUILLMAR_WIRE_VALUE(ErrorEvent)
};

// An error reported in the stream: its facts flat, nested under "error", or both.
struct ResponseErrorEvent {
    enum class _TypePayload { error };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::error;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> param;
    // Empty when the facts come only in the flat members above. Test it before use, since
    // dereferencing an empty optional is undefined.
    std::optional<ErrorEvent> error;
    QUILLMAR_WIRE_VALUE(ResponseErrorEvent)
};

struct ResponseOutputItemAddedEvent {
    enum class _TypePayload { response_outputItem_added };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_outputItem_added;
    // Preset so that it is not left indeterminate. As 0 is also an ordinary index, it cannot be
    // taken to mean that no index was given.
    qint64 outputIndex = 0;
    OutputItem item;
    QUILLMAR_WIRE_VALUE(ResponseOutputItemAddedEvent)
};

struct ResponseOutputItemDoneEvent {
    enum class _TypePayload { response_outputItem_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_outputItem_done;
    qint64 outputIndex = 0;
    OutputItem item;
    QUILLMAR_WIRE_VALUE(ResponseOutputItemDoneEvent)
};

struct ResponseContentPartAddedEvent {
    enum class _TypePayload { response_contentPart_added };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_contentPart_added;
    QString itemId;
    qint64 outputIndex = 0;
    // Counts parts within the item that outputIndex selects, so it is not unique by itself: part 0
    // of item 0 and part 0 of item 1 differ only in outputIndex.
    qint64 contentIndex = 0;
    OutputContent part;
    QUILLMAR_WIRE_VALUE(ResponseContentPartAddedEvent)
};

struct ResponseContentPartDoneEvent {
    enum class _TypePayload { response_contentPart_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_contentPart_done;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    OutputContent part;
    QUILLMAR_WIRE_VALUE(ResponseContentPartDoneEvent)
};

struct ResponseTextDeltaEvent {
    enum class _TypePayload { response_outputText_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_outputText_delta;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    // One fragment, to be appended to earlier ones with the same item and indexes; the struct
    // keeps no earlier text.
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseTextDeltaEvent)
};

struct ResponseTextAnnotationDeltaEvent {
    enum class _TypePayload { response_outputText_annotation_added };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_outputText_annotation_added;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    // A third level of position, counting annotations inside the content part that the two indexes
    // above select.
    qint64 annotationIndex = 0;
    Annotation annotation;
    QUILLMAR_WIRE_VALUE(ResponseTextAnnotationDeltaEvent)
};

struct ResponseTextDoneEvent {
    enum class _TypePayload { response_outputText_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_outputText_done;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    // The finished text and not a last fragment, so appending it to the collected deltas would
    // repeat them.
    QString text;
    QUILLMAR_WIRE_VALUE(ResponseTextDoneEvent)
};

struct ResponseRefusalDeltaEvent {
    enum class _TypePayload { response_refusal_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_refusal_delta;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseRefusalDeltaEvent)
};

struct ResponseRefusalDoneEvent {
    enum class _TypePayload { response_refusal_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_refusal_done;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    QString refusal;
    QUILLMAR_WIRE_VALUE(ResponseRefusalDoneEvent)
};

struct ResponseFunctionCallArgumentsDeltaEvent {
    enum class _TypePayload { response_functionCallArguments_delta };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_functionCallArguments_delta;
    QString itemId;
    // With no contentIndex beside it, this and itemId are the whole position: arguments belong to
    // the output item and not to one of its content parts.
    qint64 outputIndex = 0;
    QString delta;
    QUILLMAR_WIRE_VALUE(ResponseFunctionCallArgumentsDeltaEvent)
};

struct ResponseFunctionCallArgumentsDoneEvent {
    enum class _TypePayload { response_functionCallArguments_done };
    QUILLMAR_WIRE_NESTED_ENUM(_TypePayload);

    _TypePayload _type = _TypePayload::response_functionCallArguments_done;
    QString itemId;
    qint64 outputIndex = 0;
    // Kept as a string, so the arguments are still text at this level and have to be parsed by the
    // reader.
    QString arguments;
    QUILLMAR_WIRE_VALUE(ResponseFunctionCallArgumentsDoneEvent)
};

} // namespace quillmar::Components::Schemas
