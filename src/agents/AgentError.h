#pragma once

#include <QString>

namespace quillmar {

// A failure of an agent back-end as its caller sees it: the domain names the
// back-end ("ACPAgentService", "CodexCLIService"), the code says which
// failure (see each back-end), and the description is already translated.
struct AgentError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    friend bool operator==(const AgentError&, const AgentError&) = default;
};

// The domain of a child process that could not be started; its code is 0 and
// its description the system's reason.
inline constexpr QLatin1StringView processStartErrorDomain{"ProcessStart"};

} // namespace quillmar
