#pragma once

#include "llm/client/ResponseDecoding.h"
#include "llm/client/ServerSentEventsStreamParser.h"
#include "llm/client/StreamInterpreter.h"

#include <optional>

namespace quillmar {

// What the event-stream interpreters share: a chunk that is on its own a whole
// API error body (an error answered as plain JSON) is reported as that error
// and dropped; every other chunk goes to the parser.
class EventStreamInterpreterCore {
public:
    EventStreamInterpreterCore();
    virtual ~EventStreamInterpreterCore() = default;
    EventStreamInterpreterCore(const EventStreamInterpreterCore&) = delete;
    EventStreamInterpreterCore& operator=(const EventStreamInterpreterCore&) = delete;

protected:
    void processChunk(const QByteArray& chunk);
    qsizetype parserBufferedBytes() const { return parser_.bufferedBytes(); }
    virtual void handleEvent(const ServerSentEventsStreamParser::Event& event) = 0;
    virtual void reportError(ClientError error) = 0;

private:
    ServerSentEventsStreamParser parser_;
};

// Streamed chat completions and transcriptions: every "message" event carries
// one JSON chunk of the result type, decoded under the parsing options. Events
// of another type are reported as unhandled; "[DONE]" and empty data are
// skipped (the stream ends when the transfer does).
template <class Result>
class ServerSentEventsStreamInterpreter final : public StreamInterpreter<Result>,
                                                private EventStreamInterpreterCore {
public:
    explicit ServerSentEventsStreamInterpreter(wire::ParsingOptions parsingOptions = {})
        : parsingOptions_(parsingOptions) {}

    void processData(const QByteArray& chunk) override { processChunk(chunk); }
    qsizetype bufferedBytes() const override { return parserBufferedBytes(); }

    static QString streamingCompletionMarker() { return QStringLiteral("[DONE]"); }

private:
    void handleEvent(const ServerSentEventsStreamParser::Event& event) override {
        const auto data = messageData(event);
        if (!data)
            return;
        auto result = decodeAPIResponse<Result>(*data, parsingOptions_);
        if (result) {
            if (this->onEventDispatched)
                this->onEventDispatched(std::move(*result));
        } else {
            reportError(std::move(result.error()));
        }
    }

    void reportError(ClientError error) override {
        if (this->onError)
            this->onError(std::move(error));
    }

    // The JSON bytes of a "message" event; none for events that are skipped
    // or reported.
    std::optional<QByteArray> messageData(const ServerSentEventsStreamParser::Event& event) {
        if (event.eventType != u"message") {
            reportError(UnhandledStreamEventTypeError{event.eventType});
            return std::nullopt;
        }
        if (event.decodedData.isEmpty() || event.decodedData == streamingCompletionMarker())
            return std::nullopt;
        return event.decodedData.toUtf8();
    }

    wire::ParsingOptions parsingOptions_;
};

} // namespace quillmar
