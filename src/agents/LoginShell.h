#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace quillmar {

// The user's login shell, through which child processes start so that they
// see the search path and variables of the user's start-up files. Names and
// arguments never become shell text: a fixed script reads them from its
// positional parameters ("$1", "$@").
class LoginShell {
public:
    // Which start-up files the shell reads besides its login files.
    enum class Family {
        Zsh,   // ~/.zshrc
        Bash,  // ~/.bashrc
        Posix, // the login files only (~/.profile)
    };

    // A login shell run waits at most this long by default; a start-up file
    // that never finishes would otherwise hold its caller for good.
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(10)};

    LoginShell(QString path, Family family);

    // The shell at path, its family told by its name (zsh, bash, or a POSIX
    // sh such as dash, ksh or ash). A shell of another syntax (fish, csh, ...)
    // cannot run the scripts here, so /bin/sh stands in for it.
    static LoginShell forPath(const QString& path);
    // $SHELL when it names an executable, else the account's shell, else
    // /bin/sh.
    static LoginShell user();

    const QString& path() const { return path_; }
    Family family() const { return family_; }

    // The arguments that make the shell read its start-up files and then run
    // script, with positional as "$1", "$2", ...
    QStringList arguments(const QString& script, const QStringList& positional = {}) const;

    // Runs script (with positional parameters) with standard input on the
    // null device, waits for its output to end, at most timeout, and stops
    // the shell. The output as UTF-8 trimmed of white space; empty when the
    // shell could not start, timed out or printed something that is not
    // UTF-8.
    QString run(const QString& script, const QStringList& positional = {},
                std::chrono::milliseconds timeout = defaultTimeout) const;

    // The search path the shell sets up: the first line of its output of
    // $PATH; when that is empty, our own PATH, else "/usr/local/bin:/usr/bin:/bin".
    QString searchPath(std::chrono::milliseconds timeout = defaultTimeout) const;

    // The executable for the first token of a command line: a name holding
    // "/" is a path (a leading "~" meaning the home folder) and must be an
    // executable file; another name is looked up by the shell's `command -v`
    // and must lead to an executable file (not an alias or a function).
    std::optional<QString>
    resolveExecutable(const QString& name,
                      std::chrono::milliseconds timeout = defaultTimeout) const;

    // "~" and a leading "~/" mean the home folder; other text is unchanged.
    static QString expandTilde(const QString& path);

private:
    QString path_;
    Family family_;
};

// The user's login-shell search path, asked once per run of the application
// and kept; a failed run caches the fallback of LoginShell::searchPath() just
// the same. Thread safe; the shell runs outside the lock.
QString loginShellPATH();

} // namespace quillmar
