/*
 * Runs CodexCLIExecutableResolver against a temporary home folder and small shell scripts that
 * stand in for the login shell. A script answers with NUL-separated fields, from which the
 * resolver takes a codex path and a PATH value. It then weighs a configured path, application
 * bundles and the shell's answer, and returns an executable together with the environment to run
 * it in. The tests pin down which source wins, how the final PATH is put together, when the shell
 * runs again and which manifest paths are refused.
 */
#include "AgentTestSupport.h"
#include "agents/CodexCLIExecutableResolver.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// This list closes the PATH in the exact comparisons below. It follows the shell's PATH and our
// own, so its order matters as much as its content.
const QString fixedPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

class CodexCLIExecutableResolverTest : public testing::Test {
protected:
    QString program(const QString& name) const {
        return home_.write(name, "#!/bin/sh\necho fake\n", true);
    }
    // A shell that ignores its script and prints output.
    LoginShell fakeShell(const QByteArray& output) const {
        // The output becomes a printf format inside single quotes. A "\\0" in the C++ text
        // therefore reaches the resolver as a NUL byte, and a quote or percent sign in the output
        // would change the script's meaning.
        return {home_.write("fake-shell", "#!/bin/sh\nprintf '" + output + "'\n", true),
                LoginShell::Family::Posix};
    }
    CodexCLIExecutableResolver resolver(const LoginShell& shell,
                                        CodexCLIResolverOptions options = {}) const {
        options.shell = shell;
        if (!options.environment) {
            // The default PATH names a folder without programs, so the machine's own PATH stays
            // out of the result. KEEP shows that unrelated variables are passed on.
            options.environment = QMap<QString, QString>{{"PATH", "/nowhere"}, {"KEEP", "1"}};
        }
        return CodexCLIExecutableResolver(options);
    }

    test::TemporaryHome home_;
};

TEST_F(CodexCLIExecutableResolverTest, ConfiguredPathIsTrimmedExpandedAndNeverReplaced) {
    const QString codex = program("bin/codex");
    auto subject = resolver(fakeShell(""));
    const auto resolved = subject.resolve("  ~/bin/codex \n", false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->executable, codex);
    // The executable's own folder goes first. The shell gave no answer here, so our PATH and the
    // fixed list follow directly.
    EXPECT_EQ(resolved->environment.value("PATH"), home_.path() + "/bin:/nowhere:" + fixedPath);
    EXPECT_EQ(resolved->environment.value("KEEP"), "1");

    home_.write("plain/codex", "not executable");
    program("found/codex");
    // The shell offers a codex that works, so falling back to it would make the loop below fail. A
    // configured path that can't be used must give nothing instead.
    auto withShellAnswer =
        resolver(fakeShell("\\0" + QFile::encodeName(home_.path()) + "/found/codex\\0/a\\0"));
    // In turn these are a folder, a file without the execute bit, a relative path and a path where
    // nothing exists.
    for (const QString& unusable : {home_.path() + "/bin", home_.path() + "/plain/codex",
                                    QString("relative/codex"), home_.path() + "/missing"}) {
        EXPECT_FALSE(withShellAnswer.resolve(unusable, false)) << unusable.toStdString();
    }
    // With nothing configured the same resolver succeeds, which proves that the refusals above
    // came from the configured paths.
    EXPECT_TRUE(withShellAnswer.resolve("", false));
}

TEST_F(CodexCLIExecutableResolverTest, SearchPathJoinsShellOursAndTheFixedList) {
    const QString codex = program("tools/codex");
    // Text before the first NUL is banner noise. The next two fields are the codex path and the
    // PATH, each with a trailing newline that must be stripped.
    auto subject =
        resolver(fakeShell("banner\\n\\0" + QFile::encodeName(codex) + "\\n\\0/a:/b\\n\\0"),
                 {.environment = QMap<QString, QString>{{"PATH", "/usr/bin:/bin"}}});
    const auto resolved = subject.resolve("", false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->executable, codex);
    // Entries aren't deduplicated: /usr/bin and /bin come once from our PATH and again in the
    // fixed list.
    EXPECT_EQ(resolved->environment.value("PATH"),
              home_.path() + "/tools:/a:/b:/usr/bin:/bin:" + fixedPath);
}

TEST_F(CodexCLIExecutableResolverTest, RealLoginShellLookupIgnoresBannersAndAliases) {
    const QString codex = program("bin/codex");
    home_.write(".profile", "echo 'Welcome!'\nexport PATH=\"$HOME/bin:$PATH\"\n");
    CodexCLIExecutableResolver subject({.shell = LoginShell("/bin/sh", LoginShell::Family::Posix)});
    const auto lookup = subject.lookUpInLoginShell();
    EXPECT_EQ(lookup.codexPath, codex);
    // Only the start is compared, because the profile appends whatever PATH the shell already had.
    EXPECT_TRUE(lookup.path.startsWith(home_.path() + "/bin:")) << lookup.path.toStdString();

    // The new PATH holds no codex and the name is now an alias. An alias is not a file to run, so
    // no path is reported, while the PATH still is.
    home_.write(".profile", "alias codex='echo hi'\nexport PATH=/only/this\n");
    const auto aliased = subject.lookUpInLoginShell();
    EXPECT_EQ(aliased.codexPath, std::nullopt);
    EXPECT_EQ(aliased.path, "/only/this");
}

TEST_F(CodexCLIExecutableResolverTest, MissingMarkersOrAHungShellGiveNothing) {
    // Two NULs instead of three make the answer incomplete, so even the text between them is
    // dropped.
    EXPECT_EQ(resolver(fakeShell("\\0/x\\0")).lookUpInLoginShell(),
              CodexCLIExecutableResolver::ShellLookup{});
    // With exec the sleep takes over the shell's process, so stopping that process leaves no child
    // behind.
    const LoginShell hanging(home_.write("hang-shell", "#!/bin/sh\nexec sleep 30\n", true),
                             LoginShell::Family::Posix);
    auto subject = resolver(hanging, {.shellTimeout = 100ms});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(subject.lookUpInLoginShell(), CodexCLIExecutableResolver::ShellLookup{});
    // The limit lies far above the 100 ms time-out and far below the 30 s sleep.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(CodexCLIExecutableResolverTest, ShellLookupIsCachedUntilRefreshed) {
    const QString counter = home_.path() + "/count";
    // Each run adds one line to the count file, then answers with an empty codex path and the PATH
    // /a.
    const LoginShell counting(home_.write("count-shell",
                                          "#!/bin/sh\necho x >> '" + QFile::encodeName(counter) +
                                              "'\nprintf '\\0\\0/a\\0'\n",
                                          true),
                              LoginShell::Family::Posix);
    auto subject = resolver(counting);
    // The results are ignored; only the number of shell runs matters. The second call must use the
    // cache although the shell found no codex.
    subject.resolve("", false);
    subject.resolve("", false);
    EXPECT_EQ(home_.folder().read("count"), "x\n");
    subject.resolve("", true);
    EXPECT_EQ(home_.folder().read("count"), "x\nx\n");
}

TEST_F(CodexCLIExecutableResolverTest, ApplicationBundleCandidatesComeFirst) {
    const QString bundle = home_.path() + "/Codex.app";
    const QString package = bundle + "/Contents/Resources/codex-cli";
    const QString entry = program("Codex.app/Contents/Resources/codex-cli/bin/codex");
    QDir().mkpath(package + "/codex-path");
    // The entry point normalises to bin/codex, and the unknown key is ignored.
    home_.write("Codex.app/Contents/Resources/codex-cli/codex-package.json",
                R"({"entrypoint": "bin/../bin/codex", "pathDir": "codex-path", "x": 1})");
    const auto candidates = CodexCLIExecutableResolver::candidates(bundle);
    // The manifest's entry comes first, then the package's default bin/codex, then
    // Resources/codex. The first two are equal here and both stay in the list.
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0],
              (CodexCLIExecutableResolver::Candidate{entry, package + "/codex-path"}));
    EXPECT_EQ(candidates[1],
              (CodexCLIExecutableResolver::Candidate{entry, package + "/codex-path"}));
    EXPECT_EQ(candidates[2].path, bundle + "/Contents/Resources/codex");

    const QString shellCodex = program("shell/codex");
    // The shell finds a working codex too, so the result shows that the bundle wins.
    auto subject = resolver(fakeShell("\\0" + QFile::encodeName(shellCodex) + "\\0/a\\0"),
                            {.appBundles = QStringList{bundle}});
    const auto resolved = subject.resolve("", false);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->executable, entry);
    EXPECT_TRUE(resolved->environment.value("PATH").startsWith(package + "/bin:" + package +
                                                               "/codex-path:/a:"));

    auto listed = resolver(fakeShell(""), {.bundledPaths = QStringList{shellCodex}});
    EXPECT_EQ(listed.applicationCandidates(),
              (QList<CodexCLIExecutableResolver::Candidate>{{shellCodex, std::nullopt}}));
}

TEST_F(CodexCLIExecutableResolverTest, ManifestEntriesMustStayInsideThePackage) {
    const QString bundle = home_.path() + "/Evil.app";
    // Each manifest replaces the one before. An escaping, absolute or non-string entry point, or a
    // manifest that isn't an object, removes the manifest's candidate and leaves the two defaults.
    // No program exists in this bundle, so candidates are listed without checking for files.
    for (const char* manifest :
         {R"({"entrypoint": "../../../usr/bin/tool"})", R"({"entrypoint": "/usr/bin/tool"})",
          R"({"entrypoint": 3})", "[]", "not json"}) {
        home_.write("Evil.app/Contents/Resources/codex-cli/codex-package.json", manifest);
        const auto candidates = CodexCLIExecutableResolver::candidates(bundle);
        ASSERT_EQ(candidates.size(), 2) << manifest;
        EXPECT_TRUE(candidates[0].path.endsWith("/codex-cli/bin/codex"));
    }
    const QString base = "/p/q";
    EXPECT_EQ(CodexCLIExecutableResolver::pathInside("a/./b", base), "/p/q/a/b");
    // From /p/q, "a/../../x" ends at /p/x, outside the base. An absolute path is refused even when
    // it points inside, and so are "" and ".", which name the base itself.
    for (const std::optional<QString>& escaping :
         {std::optional<QString>("../x"), std::optional<QString>("a/../../x"),
          std::optional<QString>("/p/q/x"), std::optional<QString>(""), std::optional<QString>("."),
          std::optional<QString>()}) {
        EXPECT_EQ(CodexCLIExecutableResolver::pathInside(escaping, base), std::nullopt)
            << escaping.value_or("(none)").toStdString();
    }
}

} // namespace
