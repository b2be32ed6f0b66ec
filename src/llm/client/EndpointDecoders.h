#pragma once

#include "llm/client/Client.h"
#include "llm/endpoints/AudioSpeechQuery.h"
#include "llm/endpoints/AudioTranscriptionQuery.h"

namespace quillmar {

// Speech audio: the body as it came, whatever it holds.
BodyDecoder<AudioSpeechResult> speechAudioDecoder();

// A transcription or translation answer. Asked for as text, SRT or VTT, the
// service answers with plain text, not JSON: that text is the result's
// `text`, unless the body is an API error body, which is reported. Any other
// format decodes with `json`.
template <class Result>
BodyDecoder<Result> transcriptDecoder(std::optional<AudioTranscriptionQuery::ResponseFormat> format,
                                      BodyDecoder<Result> json) {
    if (!AudioTranscriptionQuery::isPlainTextFormat(format))
        return json;
    return [](const QByteArray& body) -> ClientResult<Result> {
        if (auto error = decodeErrorResponse(body))
            return std::unexpected(std::move(*error));
        Result result;
        result.text = QString::fromUtf8(body);
        return result;
    };
}

} // namespace quillmar
