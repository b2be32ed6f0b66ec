/*
 * Runs short fixed scripts in a login shell to learn the search path and to find executables.
 * user() picks the shell and forPath() its family, which decides the rc file that arguments()
 * reads ahead of the script. run() returns the decoded output, of which searchPath() and
 * resolveExecutable() use the first line. A failed run reaches both as an empty string: the first
 * then falls back to another path, the second reports no result.
 */
#include "agents/LoginShell.h"

#include "agents/ChildProcess.h"
#include "agents/LineSplitter.h"
#include "platform/core/StrictUtf8.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace quillmar {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString firstLine(const QString& text) {
    return text.section(u'\n', 0, 0).trimmed();
}

QString accountShell() {
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null found when the user has no entry, so both are checked. The
    // strings of the entry lie in buffer, so the shell is copied into a QString before that goes
    // away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_shell) {
        return {};
    }
    return QString::fromLocal8Bit(found->pw_shell);
}

} // namespace

LoginShell::LoginShell(QString path, Family family)
    : path_(std::move(path))
    , family_(family) {}

LoginShell LoginShell::forPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name == u"zsh") {
        return {path, Family::Zsh};
    }
    if (name == u"bash") {
        return {path, Family::Bash};
    }
    static const QStringList posixShells{QStringLiteral("sh"),   QStringLiteral("dash"),
                                         QStringLiteral("ash"),  QStringLiteral("ksh"),
                                         QStringLiteral("mksh"), QStringLiteral("yash")};
    if (posixShells.contains(name)) {
        return {path, Family::Posix};
    }
    return {QStringLiteral("/bin/sh"), Family::Posix};
}

LoginShell LoginShell::user() {
    for (const QString& candidate : {qEnvironmentVariable("SHELL"), accountShell()}) {
        // A bare name such as "zsh" in SHELL is passed over, since it would be tested against the
        // current directory. An empty candidate fails here too.
        if (QFileInfo(candidate).isAbsolute() && isExecutableFile(candidate)) {
            return forPath(candidate);
        }
    }
    return {QStringLiteral("/bin/sh"), Family::Posix};
}

QStringList LoginShell::arguments(const QString& script, const QStringList& positional) const {
    // The login flag reads the login files (~/.zprofile, ~/.bash_profile or
    // ~/.profile); a non-interactive shell skips the rc file, which many
    // users put their PATH in, so it is read here. Its failures and messages
    // on standard error do not stop the script.
    QString prelude;
    switch (family_) {
    case Family::Zsh:
        // The test skips a missing or unreadable file, and the closing line feed keeps the script
        // a command of its own.
        prelude = QStringLiteral("[ -r \"$HOME/.zshrc\" ] && . \"$HOME/.zshrc\" 2>/dev/null\n");
        break;
    case Family::Bash:
        prelude = QStringLiteral("[ -r \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\" 2>/dev/null\n");
        break;
    case Family::Posix:
        break;
    }
    // "$0" names the script in messages; the caller's words follow as "$@".
    return QStringList{QStringLiteral("-l"), QStringLiteral("-c"), prelude + script,
                       QStringLiteral("quillmar")} +
           positional;
}

QString LoginShell::run(const QString& script, const QStringList& positional,
                        std::chrono::milliseconds timeout) const {
    const auto transcript =
        ChildProcess::run(path_, arguments(script, positional), std::nullopt, timeout);
    // Output of a run that did not end is dropped whole, as a cut-off path could pass for a
    // complete one.
    if (!transcript || !transcript->ended) {
        return {};
    }
    return decodeStrictUtf8(transcript->output, InitialByteOrderMark::drop)
        .value_or(QString())
        .trimmed();
}

QString LoginShell::searchPath(std::chrono::milliseconds timeout) const {
    const QString candidate =
        firstLine(run(QStringLiteral("printf '%s\\n' \"$PATH\""), {}, timeout));
    if (!candidate.isEmpty()) {
        return candidate;
    }
    const QString own = qEnvironmentVariable("PATH");
    return own.isEmpty() ? QStringLiteral("/usr/local/bin:/usr/bin:/bin") : own;
}

std::optional<QString> LoginShell::resolveExecutable(const QString& name,
                                                     std::chrono::milliseconds timeout) const {
    // A name with a slash is checked directly and starts no shell, so timeout plays no part.
    if (name.contains(u'/')) {
        const QString path = expandTilde(name);
        return isExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // The name travels as "$1" and is never parsed as shell text; "--" keeps a name that begins
    // with a dash from being read as an option.
    const QString found = firstLine(run(QStringLiteral("command -v -- \"$1\""), {name}, timeout));
    // An alias or a function prints its name or definition, not a path.
    return QFileInfo(found).isAbsolute() && isExecutableFile(found) ? std::optional(found)
                                                                    : std::nullopt;
}

QString LoginShell::expandTilde(const QString& path) {
    if (path == u"~") {
        return QDir::homePath();
    }
    // sliced(1) drops only the tilde and keeps the slash, so "~/bin" becomes the home folder plus
    // "/bin". A form such as "~other/bin" matches neither test and is returned unchanged.
    if (path.startsWith(u"~/")) {
        return QDir::homePath() + path.sliced(1);
    }
    return path;
}

QString loginShellPATH() {
    static std::mutex mutex;
    static std::optional<QString> cached;
    {
        const std::lock_guard lock(mutex);
        if (cached) {
            return *cached;
        }
    }
    // The lock is free while the shell runs, so callers arriving before the first result each
    // start their own shell, and the last to finish sets the cached value.
    const QString path = LoginShell::user().searchPath();
    const std::lock_guard lock(mutex);
    cached = path;
    return path;
}

} // namespace quillmar
