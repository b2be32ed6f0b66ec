/*
 * Runs the program through ChildProcess::run and turns the raw bytes of both streams into trimmed
 * text. Whether the child ended by itself or was stopped at the time-out is not passed on, so
 * partial output looks like complete output to the caller.
 */
#include "agents/CodexCLICommand.h"

#include "agents/ChildProcess.h"
#include "agents/LineSplitter.h"
#include "platform/core/StrictUtf8.h"

namespace quillmar {

namespace {

QString decoded(const QByteArray& bytes) {
    // One malformed sequence empties the whole text, not just the bad part.
    return decodeStrictUtf8(bytes, InitialByteOrderMark::drop).value_or(QString()).trimmed();
}

QString combined(const QString& standardOutput, const QString& standardError) {
    QStringList parts;
    for (const QString& part : {standardOutput, standardError}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(u'\n').trimmed();
}

} // namespace

CodexCLICommandResult runCodexCLICommand(const QString& executable,
                                         const QMap<QString, QString>& environment,
                                         const QStringList& arguments,
                                         std::chrono::milliseconds timeout) {
    QStringList entries;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        entries.append(it.key() + u'=' + it.value());
    }
    // entries is always passed as a value, so even an empty map replaces our environment instead
    // of inheriting it.
    const auto transcript = ChildProcess::run(executable, arguments, entries, timeout);
    if (!transcript) {
        return {{}, transcript.error(), transcript.error()};
    }
    CodexCLICommandResult result;
    result.standardOutput = decoded(transcript->output);
    result.standardError = decoded(transcript->error);
    result.output = combined(result.standardOutput, result.standardError);
    return result;
}

} // namespace quillmar
