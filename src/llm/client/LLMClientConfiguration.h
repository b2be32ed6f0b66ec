#pragma once

#include "llm/wire/ParsingOptions.h"

#include <QString>
#include <map>
#include <optional>

namespace quillmar {

// The connection settings of one OpenAI-style service. A plain value: nothing
// is normalised at construction, so a port of 80 or an empty base path stay as
// given. A present but empty token is kept apart from an absent one (the
// former still sends "Bearer ").
struct LLMClientConfiguration {
    std::optional<QString> token;
    std::optional<QString> organizationIdentifier;
    QString host = standardHost();
    QString basePath = QStringLiteral("/v1");
    qint64 port = 443;
    QString scheme = QStringLiteral("https");
    // Seconds a request may stay idle (no response, no bytes) before it times out.
    double timeoutInterval = 60.0;
    // Set on every request after the standard headers, so they override them.
    std::map<QString, QString> customHeaders;
    wire::ParsingOptions parsingOptions;

    // The standard settings of the public OpenAI API with the given token.
    static LLMClientConfiguration standard(std::optional<QString> token) {
        LLMClientConfiguration configuration;
        configuration.token = std::move(token);
        return configuration;
    }

    static QString standardHost() { return QStringLiteral("api.openai.com"); }

    bool operator==(const LLMClientConfiguration&) const = default;
};

} // namespace quillmar
