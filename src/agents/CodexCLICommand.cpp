#include "agents/CodexCLICommand.h"

#include "agents/ChildProcess.h"
#include "agents/LineSplitter.h"
#include "platform/core/StrictUtf8.h"

#include <condition_variable>
#include <mutex>

namespace quillmar {

namespace {

QString decoded(const QByteArray& bytes) {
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
    struct Collected {
        std::mutex mutex;
        std::condition_variable changed;
        QByteArray standardOutput;
        QByteArray standardError;
        bool ended = false;
    };
    auto collected = std::make_shared<Collected>();
    QStringList entries;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        entries.append(it.key() + u'=' + it.value());
    }
    auto child = ChildProcess::start(executable, arguments, entries,
                                     {.output =
                                          [collected](QByteArrayView chunk) {
                                              const std::lock_guard lock(collected->mutex);
                                              collected->standardOutput.append(chunk);
                                          },
                                      .error =
                                          [collected](QByteArrayView chunk) {
                                              const std::lock_guard lock(collected->mutex);
                                              collected->standardError.append(chunk);
                                          },
                                      .ended =
                                          [collected](const QString&) {
                                              const std::lock_guard lock(collected->mutex);
                                              collected->ended = true;
                                              collected->changed.notify_all();
                                          }});
    if (!child) {
        return {{}, child.error(), child.error()};
    }
    (*child)->closeInput();
    {
        std::unique_lock lock(collected->mutex);
        collected->changed.wait_for(lock, timeout, [&] { return collected->ended; });
    }
    (*child)->stop();
    const std::lock_guard lock(collected->mutex);
    CodexCLICommandResult result;
    result.standardOutput = decoded(collected->standardOutput);
    result.standardError = decoded(collected->standardError);
    result.output = combined(result.standardOutput, result.standardError);
    return result;
}

} // namespace quillmar
