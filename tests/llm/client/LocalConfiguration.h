#pragma once

#include "LoopbackHttpServer.h"
#include "llm/client/LLMClientConfiguration.h"

namespace quillmar::test {

// The standard settings with the token "sk", pointed at a loopback server.
inline LLMClientConfiguration localConfiguration(const LoopbackHttpServer& server) {
    LLMClientConfiguration configuration = LLMClientConfiguration::standard(QStringLiteral("sk"));
    configuration.scheme = QStringLiteral("http");
    configuration.host = QStringLiteral("127.0.0.1");
    configuration.port = server.port();
    return configuration;
}

} // namespace quillmar::test
