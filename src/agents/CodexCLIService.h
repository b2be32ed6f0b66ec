#pragma once

#include "agents/CodexCLICommand.h"
#include "agents/CodexCLIExecutableResolver.h"
#include "agents/CodexCLIModelOptions.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

namespace dispatch {
class SerialQueue;
}

// The settings page's status line of the Codex program.
struct CodexCLIStatus {
    std::optional<QString> executablePath;
    QString version;
    QString statusText;

    friend bool operator==(const CodexCLIStatus&, const CodexCLIStatus&) = default;
};

// How long the program may take. Tests shorten them.
struct CodexCLITimeouts {
    // A version, status, listing or probing run.
    std::chrono::milliseconds command{std::chrono::seconds(30)};
    // The interactive sign-in, which waits for the user in a browser.
    std::chrono::milliseconds login{std::chrono::minutes(10)};
};

// The Codex command-line program for everything but the chat turn: its
// version and sign-in state, sign-in and sign-out, its model list and the
// reasoning and speed choices of a model. Work runs one job at a time on the
// service's serial queue, except the interactive sign-in, which runs on a
// queue of its own so that it holds nothing else up; every completion runs
// once, on the main thread. Without the program every operation still
// answers: with built-in data or the not-found text.
class CodexCLIService {
public:
    explicit CodexCLIService(std::shared_ptr<CodexCLIExecutableResolver> resolver = {},
                             CodexCLITimeouts timeouts = {});
    virtual ~CodexCLIService();

    static CodexCLIService& shared();

    CodexCLIExecutableResolver& executableResolver() { return *resolver_; }
    const CodexCLITimeouts& timeouts() const { return timeouts_; }

    virtual void fetchModelIDs(const QString& selected,
                               std::function<void(const QStringList&)> completion);
    virtual void fetchModelOptions(const QString& model,
                                   std::function<void(const CodexCLIModelOptions&)> completion);
    // Repeats the login-shell lookup, so a program installed since is found.
    virtual void fetchStatus(std::function<void(const CodexCLIStatus&)> completion);
    // Runs the program with arguments ("login", "logout") and answers its
    // output, or the not-found text.
    virtual void run(const QStringList& arguments, std::function<void(const QString&)> completion);

    // Resolves with the user's configured path ("cli_path" of "codex_cli").
    std::optional<CodexCLIResolution> resolve(bool refreshShell);
    CodexCLICommandResult runCommand(const CodexCLIResolution& resolution,
                                     const QStringList& arguments) const;

    // "Invalid Codex CLI path. Choose an executable file in AI settings." when
    // the user configured a path, else "Codex CLI not found. Set its path in
    // AI settings."
    static QString executableNotFoundMessage();
    // Trims the typed path, expands "~" and stores it; empty searches again.
    static void saveCLIPath(const QString& path);
    static QString configuredPath();

private:
    void schedule(std::function<void()> work);

    std::shared_ptr<CodexCLIExecutableResolver> resolver_;
    CodexCLITimeouts timeouts_;
    std::shared_ptr<dispatch::SerialQueue> queue_;
    std::shared_ptr<dispatch::SerialQueue> loginQueue_;
};

} // namespace quillmar
