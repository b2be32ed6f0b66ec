#pragma once

#include "agents/JSONValue.h"
#include "agents/LoginShell.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <sys/types.h>

// Readable failure messages for Qt text.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* stream) {
    *stream << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace quillmar {
struct AgentError;
void PrintTo(const AgentError& error, std::ostream* stream);
} // namespace quillmar

namespace quillmar::test {

// Points HOME (and so the start-up files a login shell reads) at a temporary
// folder while alive.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const TemporaryFolder& folder() const { return folder_; }
    QString path() const { return folder_.path(); }
    // Writes a file below the home folder; executable makes it a program.
    QString write(const QString& name, const QByteArray& content, bool executable = false) const;

private:
    TemporaryFolder folder_;
    QByteArray savedHome_;
};

// Whether a process is still alive (a zombie counts as gone).
bool processIsAlive(pid_t pid);

// The absolute path of node on our PATH; none when it is missing.
std::optional<QString> nodePath();

// The fixture MCP server script beside the tests (fixtures/mcp-fixture.js).
QString mcpFixturePath();

// The system shell, taken as a POSIX login shell.
inline const LoginShell posixShell{QStringLiteral("/bin/sh"), LoginShell::Family::Posix};

// The value of a JSON text the test writes itself; one that does not parse
// fails the test.
JSONValue json(const QString& text);

} // namespace quillmar::test
