/*
 * Copies the token, organization and custom headers of a configuration onto a request as UTF-8; an
 * absent token or organization leaves the request untouched.
 */
#include "llm/client/RequestHeaders.h"

namespace quillmar {

void setAuthorizationHeader(URLRequest& request, const LLMClientConfiguration& configuration) {
    if (configuration.token)
        request.setHeader("Authorization", "Bearer " + configuration.token->toUtf8());
}

void setOrganizationHeader(URLRequest& request, const LLMClientConfiguration& configuration) {
    if (configuration.organizationIdentifier)
        request.setHeader("OpenAI-Organization", configuration.organizationIdentifier->toUtf8());
}

void setCustomHeaders(URLRequest& request, const LLMClientConfiguration& configuration) {
    // Run after the other two setters, this lets a custom "Authorization" entry win.
    for (const auto& [name, value] : configuration.customHeaders)
        request.setHeader(name.toUtf8(), value.toUtf8());
}

} // namespace quillmar
