/*
 * Adds the beta header to a copy of the configuration, leaving the caller's unchanged, then hands
 * the body to the JSON or form-data builder.
 */
#include "llm/client/AssistantsRequest.h"

namespace quillmar {

std::expected<URLRequest, ClientError>
AssistantsRequestBase::build(const LLMClientConfiguration& configuration) const {
    LLMClientConfiguration withBeta = configuration;
    withBeta.customHeaders.try_emplace(QStringLiteral("OpenAI-Beta"),
                                       QStringLiteral("assistants=v2"));
    const QUrl url = urlBuilder_->buildURL();
    if (const auto* json = std::get_if<std::optional<JSONBody>>(&body_))
        return JSONRequestBase(*json, url, method_).build(withBeta);
    // Only the form-data alternative remains here, so std::get matches.
    return MultipartFormDataRequestBase(
               std::get<std::shared_ptr<const MultipartFormDataBodyEncodable>>(body_), url,
               QByteArrayLiteral("POST"))
        .build(withBeta);
}

} // namespace quillmar
