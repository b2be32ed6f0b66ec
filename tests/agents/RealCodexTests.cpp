// Runs the resolver, the service, the launch-argument probe and a chat turn
// against the real Codex program from npm, kept on this machine (see
// RealCodexSupport.h).
#include "RealCodexSupport.h"
#include "agents/CodexCLIAppServerArguments.h"
#include "agents/CodexCLIService.h"
#include "agents/CodexCLISession.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// Both paths come from functions that use only compile-time text, so they don't depend on the
// order in which static objects of other source files are initialised.
const QString modules = test::codexModulesPath();
const QString codexProgram = test::codexProgramPath();

class RealCodexTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::nodePath()) << "node is needed to run the Codex program";
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so a missing install
        // shows up as this one message.
        ASSERT_TRUE(QFile::exists(codexProgram))
            << "missing npm peer @openai/codex: run `npm ci` in tests/ (scripts/install-deps.sh "
               "does)";
    }

    test::ContainedCodex codex_;
    // Bound through codex_, which therefore has to be declared first: members are initialised in
    // declaration order.
    const test::TemporaryHome& home_ = codex_.home();
};

TEST_F(RealCodexTest, ResolverFindsTheProgramThroughTheLoginShellAndItsPackage) {
    // The profile prints a greeting before it exports PATH, so the lookup has to cope with extra
    // text on the shell's output.
    home_.write(".profile",
                "echo 'Welcome'\nexport PATH=\"" + QFile::encodeName(modules) + "/.bin:$PATH\"\n");
    CodexCLIExecutableResolver viaShell(
        {.environment = codex_.environment(),
         .shell = LoginShell("/bin/sh", LoginShell::Family::Posix)});
    const auto found = viaShell.resolve("", false);
    ASSERT_TRUE(found);
    // The program is expected under its .bin path, not under the target of a link there.
    EXPECT_EQ(found->executable, codexProgram);
    EXPECT_TRUE(
        found->environment.value("PATH").startsWith(modules + "/.bin:" + modules + "/.bin:"));

    // The npm package carries the same manifest as an application bundle.
    const QStringList manifests =
        QDir(modules + "/@openai").entryList({"codex-linux-*"}, QDir::Dirs);
    // front() below needs a non-empty list.
    ASSERT_FALSE(manifests.isEmpty());
    QDir vendor(modules + "/@openai/" + manifests.front() + "/vendor");
    const QString target =
        vendor.absoluteFilePath(vendor.entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
    // QFile::link() creates no parent folders, so the bundle's folders have to exist first.
    QDir().mkpath(home_.path() + "/Codex.app/Contents/Resources");
    ASSERT_TRUE(QFile::link(target, home_.path() + "/Codex.app/Contents/Resources/codex-cli"));
    // With /bin/true as the shell no profile is read, so the folder that .profile exports can't
    // help this lookup.
    CodexCLIExecutableResolver viaBundle(
        {.environment = codex_.environment(),
         .appBundles = QStringList{home_.path() + "/Codex.app"},
         .shell = LoginShell("/bin/true", LoginShell::Family::Posix)});
    const auto bundled = viaBundle.resolve("", false);
    ASSERT_TRUE(bundled);
    const QString package = home_.path() + "/Codex.app/Contents/Resources/codex-cli";
    EXPECT_EQ(bundled->executable, package + "/bin/codex");
    EXPECT_TRUE(bundled->environment.value("PATH").startsWith(package + "/bin:" + package +
                                                              "/codex-path:"));
    // Runs the program with the resolved environment, which shows that the bundle works and not
    // just that its paths look right. A manifest version of 1.2.3 would have to print exactly
    // "codex-cli 1.2.3".
    EXPECT_EQ(runCodexCLICommand(bundled->executable, bundled->environment, {"--version"}, 30s)
                  .standardOutput,
              "codex-cli " + test::codexPackageVersion());
}

TEST_F(RealCodexTest, StatusReadsTheVersionAndSaysNotLoggedIn) {
    auto codex = codex_.service();
    std::optional<CodexCLIStatus> status;
    codex->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(status->executablePath, codexProgram);
    EXPECT_EQ(status->version, "codex-cli " + test::codexPackageVersion());
    // The program's own words, after any warnings of its own (a home under
    // /tmp draws one).
    EXPECT_TRUE(status->statusText.endsWith("Not logged in")) << status->statusText.toStdString();
}

TEST_F(RealCodexTest, LaunchArgumentsFollowWhatTheProgramKnows) {
    auto codex = codex_.service();
    const auto resolution = codex->resolve(false);
    ASSERT_TRUE(resolution);
    // The argument builder and the check below both ask the program through this function, so they
    // judge the same version.
    const auto run = [&](const QStringList& arguments) {
        return codex->runCommand(*resolution, arguments);
    };
    const QStringList arguments = CodexCLIAppServerArguments::appServerArguments(run);

    QStringList known;
    for (const QString& line : run({"features", "list"}).standardOutput.split('\n')) {
        // Keeps the first column: simplified() turns runs of spaces into one, so "name   stage
        // true" gives "name".
        known.append(line.simplified().section(' ', 0, 0));
    }
    QStringList expected{"app-server"};
    // The comparison below is sensitive to order, so the expected flags follow the order of
    // switchedOffFeatures() and not that of the program's list.
    for (const QString& feature : CodexCLIAppServerArguments::switchedOffFeatures()) {
        if (known.contains(feature)) {
            expected << "--disable" << feature;
        }
    }
    expected << "-c"
             << "notify=[]"
             << "--stdio";
    EXPECT_EQ(arguments, expected);
    // The fixed entries are app-server, -c, notify=[] and --stdio, which makes 4. Each known
    // feature adds 2, so a single one already gives 6.
    EXPECT_GT(expected.size(), 4) << "this version knows none of the features";
    // The flags pass the program's own dry run.
    EXPECT_TRUE(run(arguments.mid(1, arguments.size() - 2) + QStringList{"mcp", "list", "--json"})
                    .standardOutput.startsWith('['));
}

TEST_F(RealCodexTest, ChatTurnWithoutCredentialsEndsWithTheAuthenticationError) {
    test::UnauthorizedApiServer api;
    // Written before the turn starts, so that the program finds the provider when it reads its
    // configuration.
    codex_.useApi(api);
    auto codex = codex_.service();
    // The outer optional says whether the turn has ended, the inner one whether it ended with an
    // error; a single optional couldn't tell success from still running.
    std::optional<std::optional<AgentError>> completion;
    QStringList deltas;
    auto turn = std::make_shared<CodexCLISession>(
        "gpt-5.5", std::nullopt, std::nullopt, "Say hi",
        [&](const QString& text) { deltas.append(text); }, nullptr,
        [&](const std::optional<AgentError>& error) { completion = error; }, *codex);
    turn->start();
    ASSERT_TRUE(test::waitUntil([&] { return completion.has_value(); }));
    ASSERT_TRUE(completion->has_value()) << "the turn succeeded without credentials";
    const AgentError& error = **completion;
    EXPECT_EQ(error.domain, "CodexCLIService");
    EXPECT_EQ(error.code, 4);
    EXPECT_TRUE(error.localizedDescription.contains("401 Unauthorized"))
        << error.localizedDescription.toStdString();
    // A refused turn must not pass any text off as an answer.
    EXPECT_TRUE(deltas.isEmpty());
    // Shows that the refusal came from this server and not from a connection that failed earlier.
    // The exact number of requests is left open.
    EXPECT_GT(api.requests(), 0);
}

} // namespace
