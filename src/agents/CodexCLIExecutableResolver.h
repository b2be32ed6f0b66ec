#pragma once

#include "agents/LoginShell.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <mutex>
#include <optional>

namespace quillmar {

// The Codex program to run and the environment to run it with; PATH starts
// with the program's own folder.
struct CodexCLIResolution {
    QString executable;
    QMap<QString, QString> environment;
};

struct CodexCLIResolverOptions {
    // The base environment of every child; our own when absent.
    std::optional<QMap<QString, QString>> environment;
    // Replaces the bundle search: each path is a candidate.
    std::optional<QStringList> bundledPaths;
    // Application bundles to search ("Contents/Resources/codex-cli").
    std::optional<QStringList> appBundles;
    // The user's login shell when absent.
    std::optional<LoginShell> shell;
    // The login-shell lookup is killed after this long.
    std::chrono::milliseconds shellTimeout{std::chrono::seconds(5)};
};

// Finds the Codex command-line program. A desktop application does not see
// the user's terminal search path, so the user's login shell is asked where
// "codex" is and what its PATH is (once, then cached); a path the user
// configured wins over everything and is never replaced by a discovered one.
// Copies inside application bundles are searched only where bundle lists are
// given: Linux has no application registry.
class CodexCLIExecutableResolver {
public:
    struct Candidate {
        QString path;
        std::optional<QString> toolDirectory;

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    struct ShellLookup {
        std::optional<QString> codexPath;
        QString path;

        friend bool operator==(const ShellLookup&, const ShellLookup&) = default;
    };

    explicit CodexCLIExecutableResolver(CodexCLIResolverOptions options = {});

    // configuredPath is the raw setting (trimmed here, "~" expanded). Blocks
    // while a login-shell lookup runs; refreshShell repeats the lookup.
    std::optional<CodexCLIResolution> resolve(const QString& configuredPath, bool refreshShell);

    // Where the login shell finds "codex" (only when that is an executable
    // file, not an alias) and its PATH; empty when the shell fails or hangs.
    ShellLookup lookUpInLoginShell() const;
    QList<Candidate> applicationCandidates() const;
    // The bundle's manifest entry point (with its "pathDir"), then
    // "codex-cli/bin/codex" (with "codex-cli/codex-path"), then "codex", all
    // under "Contents/Resources".
    static QList<Candidate> candidates(const QString& appBundle);
    // base + relative, standardised, when it stays strictly inside base.
    static std::optional<QString> pathInside(const std::optional<QString>& relative,
                                             const QString& base);
    // An absolute path to an existing file (not a folder) we may execute.
    static bool isExecutableFile(const QString& path);

private:
    QMap<QString, QString> environment_;
    std::optional<QStringList> bundledPaths_;
    std::optional<QStringList> appBundles_;
    LoginShell shell_;
    std::chrono::milliseconds shellTimeout_;
    std::mutex lock_;
    std::optional<ShellLookup> cachedShell_;
};

} // namespace quillmar
