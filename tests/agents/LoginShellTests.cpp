/*
 * Runs real shells against temporary home folders to check how programs and the search path are
 * found through a login shell. Each home gets its own start-up files, so what the shell reports
 * depends on what the test wrote there. The cases cover names that look like shell code, paths
 * checked directly, fallbacks when the shell gives nothing, and a start-up that has to be cut off.
 */
#include "AgentTestSupport.h"
#include "agents/LoginShell.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

using test::posixShell;
const LoginShell bashShell{QStringLiteral("/bin/bash"), LoginShell::Family::Bash};

TEST(LoginShell, NamesAreNeverRunAsShellText) {
    test::TemporaryHome home;
    const QString marker = home.folder().filePath("executed");
    // The first four names would create the marker file if a shell evaluated them, and "-v" would
    // be taken for an option if it were not kept apart as a name.
    const QString names[] = {
        "true; touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "true && touch " + marker,
        "-v",
    };
    for (const LoginShell& shell : {posixShell, bashShell, LoginShell::user()}) {
        for (const QString& name : names) {
            EXPECT_EQ(shell.resolveExecutable(name), std::nullopt) << qPrintable(name);
        }
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(LoginShell, FindsProgramsOnTheSearchPathOfTheStartUpFiles) {
    test::TemporaryHome home;
    const QString tool = home.write("tools/quillmar-probe-tool", "#!/bin/sh\n", true);
    home.write(".profile", "PATH=\"$HOME/tools:$PATH\"; export PATH\n");
    home.write(".bashrc", "quillmar_function() { :; }\n");
    // As a login shell, Bash reads .bash_profile in place of .profile, so it must source the
    // latter to get the same PATH as the POSIX shell.
    home.write(".bash_profile", ". \"$HOME/.profile\"\n");

    for (const LoginShell& shell : {posixShell, bashShell}) {
        EXPECT_EQ(shell.resolveExecutable("quillmar-probe-tool"), tool);
        const auto sh = shell.resolveExecutable("sh");
        ASSERT_TRUE(sh);
        // On systems where /bin links to /usr/bin the shell may report either path, so the
        // resolved files are compared.
        EXPECT_EQ(QFileInfo(*sh).canonicalFilePath(), QFileInfo("/bin/sh").canonicalFilePath());
        EXPECT_TRUE(shell.searchPath().split(u':').contains(home.path() + "/tools"));
    }
    // A function is known to the shell but is no program.
    EXPECT_EQ(bashShell.resolveExecutable("quillmar_function"), std::nullopt);
    EXPECT_EQ(bashShell.resolveExecutable("quillmar-missing-program"), std::nullopt);
}

TEST(LoginShell, PathsAreCheckedWithoutTheShell) {
    test::TemporaryHome home;
    const QString program = home.write("bin/agent", "#!/bin/sh\n", true);
    // This file is written without the executable flag, so naming it by its path must not resolve.
    home.write("bin/plain", "data");
    EXPECT_EQ(posixShell.resolveExecutable("~/bin/agent"), program);
    EXPECT_EQ(posixShell.resolveExecutable(program), program);
    EXPECT_EQ(posixShell.resolveExecutable("~/bin/plain"), std::nullopt);
    // A path names that file only, even when a program of that name exists.
    EXPECT_EQ(posixShell.resolveExecutable("./sh"), std::nullopt);
}

TEST(LoginShell, SearchPathTakesTheFirstLineWhateverItIs) {
    test::TemporaryHome home;
    home.write(".profile", "echo 'Welcome back'\n");
    EXPECT_EQ(posixShell.searchPath(), QStringLiteral("Welcome back"));
}

TEST(LoginShell, SearchPathFallsBackWhenTheShellSaysNothing) {
    // /bin/true ignores its arguments and prints nothing, which stands for a shell that gives no
    // answer. The process's own PATH is used then, and a fixed list when that is unset too.
    const LoginShell silent{QStringLiteral("/bin/true"), LoginShell::Family::Posix};
    EXPECT_EQ(silent.searchPath(), qEnvironmentVariable("PATH"));
    const QByteArray savedPath = qgetenv("PATH");
    qunsetenv("PATH");
    const QString fallback = silent.searchPath();
    // PATH is restored before the expectation, so the later cases have it again whatever the
    // result.
    qputenv("PATH", savedPath);
    EXPECT_EQ(fallback, QStringLiteral("/usr/local/bin:/usr/bin:/bin"));

    const LoginShell missing{QStringLiteral("/nonexistent/shell"), LoginShell::Family::Posix};
    EXPECT_EQ(missing.run("echo hi"), QString());
}

TEST(LoginShell, StartUpThatNeverEndsIsCutOffAndStopped) {
    test::TemporaryHome home;
    const QString pidFile = home.folder().filePath("pid");
    // The profile records the shell's own process id and then blocks for ten minutes, so the
    // command after it is not reached before the 200 ms limit.
    home.write(".profile", "echo $$ > \"$HOME/pid\"; sleep 600\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(posixShell.run("echo never", {}, 200ms), QString());
    EXPECT_LT(timer.elapsed(), 10000);
    const pid_t pid = QString::fromLatin1(home.folder().read("pid")).trimmed().toInt();
    // A missing or unreadable id converts to 0, which names no single process, so the check below
    // would mean nothing.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(test::processIsAlive(pid));
}

TEST(LoginShell, OutputThatIsNotUTF8GivesNothing) {
    // The octal escape 377 prints the byte ff, which is not valid UTF-8. In the next case the
    // spaces around the output are trimmed, while the one inside the argument is kept.
    EXPECT_EQ(posixShell.run("printf '\\377\\n'"), QString());
    EXPECT_EQ(posixShell.run("printf '  %s  \\n' \"$1\"", {"a b"}), QStringLiteral("a b"));
}

TEST(LoginShell, ShellsOfOtherSyntaxGiveWayToSh) {
    // The file name of the path decides: fish is replaced by /bin/sh, while zsh, bash and dash are
    // accepted.
    EXPECT_EQ(LoginShell::forPath("/usr/bin/fish").path(), QStringLiteral("/bin/sh"));
    EXPECT_EQ(LoginShell::forPath("/usr/bin/zsh").family(), LoginShell::Family::Zsh);
    EXPECT_EQ(LoginShell::forPath("/bin/bash").family(), LoginShell::Family::Bash);
    EXPECT_EQ(LoginShell::forPath("/bin/dash").path(), QStringLiteral("/bin/dash"));
}

} // namespace
