#pragma once

#include <QList>
#include <QString>

namespace quillmar {

// One authentication method an agent announced in its "initialize" result.
struct ACPAuthMethod {
    QString id;
    QString name;

    friend bool operator==(const ACPAuthMethod&, const ACPAuthMethod&) = default;
};

// What an agent told about itself in its "initialize" result.
struct ACPAgentHandshake {
    qint64 protocolVersion = 1;
    QString agentName;
    QString agentVersion;
    QList<ACPAuthMethod> authMethods;

    // The agent test's result line: "Foo 1.2 (protocol v1)", with "ACP agent"
    // for an agent without a name.
    QString displayText() const;

    friend bool operator==(const ACPAgentHandshake&, const ACPAgentHandshake&) = default;
};

} // namespace quillmar
