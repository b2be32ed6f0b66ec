#pragma once

// What the tests that run the real Codex program from npm (@openai/codex,
// pinned in tests/package.json and installed by scripts/install-deps.sh)
// share. The program never reaches beyond this machine: its API address is a
// server of ours on 127.0.0.1 and every proxy variable points at a closed
// loopback port.
#include "AgentTestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <memory>

namespace quillmar {
class CodexCLIService;
}

namespace quillmar::test {

// The npm package folder and its program.
QString codexModulesPath();
QString codexProgramPath();
// The version in the installed package's manifest; empty when unreadable.
QString codexPackageVersion();

// Answers every request as the OpenAI API answers one without a key: 401 with
// "Missing bearer authentication in header".
class UnauthorizedApiServer {
public:
    UnauthorizedApiServer();
    quint16 port() const { return server_.serverPort(); }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray request_;
    int requests_ = 0;
};

// A fresh home for the Codex program, with the program saved as the Codex
// path while alive.
class ContainedCodex {
public:
    ContainedCodex();
    ~ContainedCodex();
    ContainedCodex(const ContainedCodex&) = delete;
    ContainedCodex& operator=(const ContainedCodex&) = delete;

    const TemporaryHome& home() const { return home_; }
    // Our environment in the fresh home, kept on this machine.
    QMap<QString, QString> environment() const;
    // A service that runs the program with that environment and no login shell.
    std::unique_ptr<CodexCLIService> service() const;
    // Makes api the OpenAI provider of the home's config.toml, without
    // retries, so that a refusal ends a turn at once.
    void useApi(const UnauthorizedApiServer& api) const;

private:
    TemporaryHome home_;
};

} // namespace quillmar::test
