#pragma once

#include "llm/client/ClientError.h"
#include "llm/client/LLMClientConfiguration.h"
#include "llm/client/URLRequest.h"

#include <expected>

namespace quillmar {

// A request value that becomes a URLRequest only when a client sends it,
// taking the token, organization, custom headers and time-out of the
// configuration at that moment. Building fails only when a JSON body cannot
// be encoded. Each call builds afresh.
class URLRequestBuildable {
public:
    virtual ~URLRequestBuildable() = default;
    virtual std::expected<URLRequest, ClientError>
    build(const LLMClientConfiguration& configuration) const = 0;
};

} // namespace quillmar
