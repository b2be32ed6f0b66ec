/*
 * Connects the event parser to the virtual handlers and screens each chunk before parsing.
 */
#include "llm/client/ServerSentEventsStreamInterpreter.h"

namespace quillmar {

EventStreamInterpreterCore::EventStreamInterpreterCore() {
    parser_.onEventDispatched = [this](const ServerSentEventsStreamParser::Event& event) {
        handleEvent(event);
    };
    parser_.onError = [this](const ServerSentEventsStreamParser::ParsingError& error) {
        reportError(error);
    };
}

void EventStreamInterpreterCore::processChunk(const QByteArray& chunk) {
    // Checked first because JSON without a line end would stay in the parser as an unfinished
    // line.
    if (auto error = decodeErrorResponse(chunk)) {
        reportError(std::move(*error));
        return;
    }
    parser_.processData(chunk);
}

} // namespace quillmar
