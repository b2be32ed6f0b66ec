#pragma once

#include "llm/client/ServerSentEventsStreamInterpreter.h"
#include "llm/responses/ResponseStreamEvent.h"

namespace quillmar {

// Streamed Responses API events: the type of each server-sent event names
// the event ("response.output_text.delta", "error", ...) and selects the
// record its data decodes as, with no parsing options. A type that names no
// event ("message" included, so a "[DONE]" line too) is reported as an
// unknown event type; data that does not decode as its record is reported as
// the decoding error. "error" and "response.failed" events are results.
class ModelResponseEventsStreamInterpreter final
    : public StreamInterpreter<responses::ResponseStreamEvent>,
      private EventStreamInterpreterCore {
public:
    void processData(const QByteArray& chunk) override { processChunk(chunk); }
    qsizetype bufferedBytes() const override { return parserBufferedBytes(); }

private:
    void handleEvent(const ServerSentEventsStreamParser::Event& event) override;
    void reportError(ClientError error) override;
};

} // namespace quillmar
