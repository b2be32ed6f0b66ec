/*
 * Tries each chunk as an error body first and treats it as audio only when that fails.
 */
#include "llm/client/AudioSpeechStreamInterpreter.h"

#include "llm/client/ResponseDecoding.h"

namespace quillmar {

void AudioSpeechStreamInterpreter::processData(const QByteArray& chunk) {
    if (auto error = decodeErrorResponse(chunk)) {
        // Without an onError handler the error is dropped, not delivered as audio.
        if (onError)
            onError(std::move(*error));
    } else if (onEventDispatched) {
        onEventDispatched(chunk);
    }
}

} // namespace quillmar
