#pragma once

#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/URLRequest.h"

namespace quillmar {

// "Authorization: Bearer <token>" when the configuration has a token, also an
// empty one.
void setAuthorizationHeader(URLRequest& request, const LLMClientConfiguration& configuration);
// "OpenAI-Organization" when the configuration has an organization.
void setOrganizationHeader(URLRequest& request, const LLMClientConfiguration& configuration);
// Every custom header, replacing headers of the same name.
void setCustomHeaders(URLRequest& request, const LLMClientConfiguration& configuration);

} // namespace quillmar
