#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>

namespace quillmar {

// What one run of the Codex program printed, each text trimmed; text that is
// not UTF-8 reads as empty. output is standard output and standard error
// (the non-empty ones) joined by a line feed. The exit status is not kept:
// callers judge by the text.
struct CodexCLICommandResult {
    QString standardOutput;
    QString standardError;
    QString output;
};

// Runs executable once with environment (replacing ours) and arguments, its
// input closed, and waits for it to end, at most timeout; a child still
// running then is stopped and what it printed so far is the result. A start
// failure gives its reason as standard error and output. Blocks the caller.
CodexCLICommandResult runCodexCLICommand(const QString& executable,
                                         const QMap<QString, QString>& environment,
                                         const QStringList& arguments,
                                         std::chrono::milliseconds timeout);

} // namespace quillmar
