/*
 * Decodes each server-sent event by its type and data together, then hands on either one result or
 * one error.
 */
#include "llm/client/ModelResponseEventsStreamInterpreter.h"

namespace quillmar {

void ModelResponseEventsStreamInterpreter::handleEvent(
    const ServerSentEventsStreamParser::Event& event) {
    auto result = responses::ResponseStreamEvent::fromNamedEvent(event.eventType, event.data);
    if (result) {
        // Without a handler the decoded event is dropped, and no error is reported.
        if (onEventDispatched)
            onEventDispatched(std::move(*result));
        return;
    }
    // A named event fails only by its name or by its data.
    if (auto* decodingError = std::get_if<wire::DecodingError>(&result.error()))
        reportError(std::move(*decodingError));
    else
        reportError(UnknownResponseEventTypeError{event.eventType});
}

// Errors are likewise dropped when no handler is set.
void ModelResponseEventsStreamInterpreter::reportError(ClientError error) {
    if (onError)
        onError(std::move(error));
}

} // namespace quillmar
