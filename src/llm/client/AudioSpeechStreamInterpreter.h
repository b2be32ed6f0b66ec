#pragma once

#include "llm/client/StreamInterpreter.h"

namespace quillmar {

// Streamed speech: every chunk is a piece of audio, delivered unchanged, one
// result per chunk in arrival order, except a chunk that is a whole API error
// body, which is reported as that error. Chunks are handled at once, on the
// client queue where they arrive, so every piece is delivered before the
// stream's completion.
class AudioSpeechStreamInterpreter final : public StreamInterpreter<QByteArray> {
public:
    void processData(const QByteArray& chunk) override;
};

} // namespace quillmar
