/*
 * Supplies what the agent tests share: a temporary HOME, a check for living processes, the paths
 * of node and a fixture script, and JSON parsing that reports bad text as a test failure. HOME
 * belongs to the whole process, so nested TemporaryHome objects must be destroyed in reverse
 * order, or the folder of a destroyed one is put back.
 */
#include "AgentTestSupport.h"

#include "agents/AgentError.h"

#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>

namespace quillmar {
void PrintTo(const AgentError& error, std::ostream* stream) {
    *stream << error.domain.toStdString() << ' ' << error.code << " \""
            << error.localizedDescription.toStdString() << '"';
}
} // namespace quillmar

namespace quillmar::test {

TemporaryHome::TemporaryHome()
    : savedHome_(qgetenv("HOME")) {
    qputenv("HOME", QFile::encodeName(folder_.path()));
}

TemporaryHome::~TemporaryHome() {
    qputenv("HOME", savedHome_);
}

QString TemporaryHome::write(const QString& name, const QByteArray& content,
                             bool executable) const {
    const QString path = folder_.write(name, content);
    if (executable) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    return path;
}

bool processIsAlive(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the pid exists and may be signalled. It
    // succeeds for a zombie too, hence the look at the state below.
    if (::kill(pid, 0) != 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "pid (name) S ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // The name may itself contain parentheses, so the search runs from the end.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

std::optional<QString> nodePath() {
    const QString path = QStandardPaths::findExecutable(QStringLiteral("node"));
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

QString mcpFixturePath() {
    return testDataPath(QStringLiteral("fixtures/mcp-fixture.js"));
}

JSONValue json(const QString& text) {
    const auto value = JSONValue::parse(text.toUtf8());
    // The failure is recorded without leaving the test, so the caller goes on with a default
    // value.
    EXPECT_TRUE(value) << text.toStdString();
    return value.value_or(JSONValue());
}

} // namespace quillmar::test
