#pragma once

#include <QProcess>
#include <QString>

namespace quillmar::test {

// The npm OpenAI-compatible mock vendor (@dwmkerr/mock-llm, pinned in
// tests/package.json) on 127.0.0.1 at a free port. Its chat answer streams
// the last user message back in small chunks. Fails the running test when
// the package is missing; stopped with the object.
class MockLlmServer {
public:
    MockLlmServer();
    ~MockLlmServer();

    // 0 when the server did not start.
    int port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace quillmar::test
