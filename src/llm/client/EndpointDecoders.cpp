/*
 * Builds the decoder that wraps a speech answer's bytes without inspecting them.
 */
#include "llm/client/EndpointDecoders.h"

namespace quillmar {

BodyDecoder<AudioSpeechResult> speechAudioDecoder() {
    return [](const QByteArray& body) -> ClientResult<AudioSpeechResult> {
        return AudioSpeechResult{body};
    };
}

} // namespace quillmar
