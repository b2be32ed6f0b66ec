// Runs the resolver, the service, the launch-argument probe and a chat turn
// against the real Codex program from npm (@openai/codex, pinned in
// tests/package.json and installed by scripts/install-deps.sh). The program
// never reaches beyond this machine: its API address is a server of ours on
// 127.0.0.1 and every proxy variable points at a closed loopback port.
#include "AgentTestSupport.h"
#include "agents/CodexCLIAppServerArguments.h"
#include "agents/CodexCLIService.h"
#include "agents/CodexCLISession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

const QString modules = QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/node_modules");
const QString codexProgram = modules + "/.bin/codex";

QString packageVersion() {
    QFile file(modules + "/@openai/codex/package.json");
    return file.open(QIODevice::ReadOnly)
               ? QJsonDocument::fromJson(file.readAll()).object().value("version").toString()
               : QString();
}

// Answers every request as the OpenAI API answers one without a key.
class UnauthorizedServer {
public:
    UnauthorizedServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) {
                        return;
                    }
                    request_.clear();
                    ++requests_;
                    const QByteArray body =
                        R"({"error": {"message": "Missing bearer authentication in header", "type": "invalid_request_error", "param": null, "code": null}})";
                    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray request_;
    int requests_ = 0;
};

class RealCodexTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::nodePath()) << "node is needed to run the Codex program";
        ASSERT_TRUE(QFile::exists(codexProgram))
            << "missing npm peer @openai/codex: run `npm ci` in tests/ (scripts/install-deps.sh "
               "does)";
        CodexCLIService::saveCLIPath(codexProgram);
    }
    void TearDown() override { CodexCLIService::saveCLIPath(""); }

    // Our environment in a fresh home, kept on this machine.
    QMap<QString, QString> environment() const {
        QMap<QString, QString> environment;
        const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
        for (const QString& key : ours.keys()) {
            environment.insert(key, ours.value(key));
        }
        environment.remove("CODEX_HOME");
        environment.remove("OPENAI_API_KEY");
        environment.insert("HOME", home_.path());
        for (const char* proxy :
             {"HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "https_proxy", "http_proxy", "all_proxy"}) {
            environment.insert(proxy, "http://127.0.0.1:9");
        }
        environment.insert("NO_PROXY", "127.0.0.1,localhost");
        environment.insert("no_proxy", "127.0.0.1,localhost");
        return environment;
    }
    std::unique_ptr<CodexCLIService> service() const {
        return std::make_unique<CodexCLIService>(std::make_shared<CodexCLIExecutableResolver>(
            CodexCLIResolverOptions{.environment = environment(),
                                    .shell = LoginShell("/bin/true", LoginShell::Family::Posix)}));
    }

    test::TemporaryHome home_;
};

TEST_F(RealCodexTest, ResolverFindsTheProgramThroughTheLoginShellAndItsPackage) {
    home_.write(".profile",
                "echo 'Welcome'\nexport PATH=\"" + QFile::encodeName(modules) + "/.bin:$PATH\"\n");
    CodexCLIExecutableResolver viaShell(
        {.environment = environment(), .shell = LoginShell("/bin/sh", LoginShell::Family::Posix)});
    const auto found = viaShell.resolve("", false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->executable, codexProgram);
    EXPECT_TRUE(
        found->environment.value("PATH").startsWith(modules + "/.bin:" + modules + "/.bin:"));

    // The npm package carries the same manifest as an application bundle.
    const QStringList manifests =
        QDir(modules + "/@openai").entryList({"codex-linux-*"}, QDir::Dirs);
    ASSERT_FALSE(manifests.isEmpty());
    QDir vendor(modules + "/@openai/" + manifests.front() + "/vendor");
    const QString target =
        vendor.absoluteFilePath(vendor.entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
    QDir().mkpath(home_.path() + "/Codex.app/Contents/Resources");
    ASSERT_TRUE(QFile::link(target, home_.path() + "/Codex.app/Contents/Resources/codex-cli"));
    CodexCLIExecutableResolver viaBundle(
        {.environment = environment(),
         .appBundles = QStringList{home_.path() + "/Codex.app"},
         .shell = LoginShell("/bin/true", LoginShell::Family::Posix)});
    const auto bundled = viaBundle.resolve("", false);
    ASSERT_TRUE(bundled);
    const QString package = home_.path() + "/Codex.app/Contents/Resources/codex-cli";
    EXPECT_EQ(bundled->executable, package + "/bin/codex");
    EXPECT_TRUE(bundled->environment.value("PATH").startsWith(package + "/bin:" + package +
                                                              "/codex-path:"));
    EXPECT_EQ(runCodexCLICommand(bundled->executable, bundled->environment, {"--version"}, 30s)
                  .standardOutput,
              "codex-cli " + packageVersion());
}

TEST_F(RealCodexTest, StatusReadsTheVersionAndSaysNotLoggedIn) {
    auto codex = service();
    std::optional<CodexCLIStatus> status;
    codex->fetchStatus([&](const CodexCLIStatus& value) { status = value; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }, 60000));
    EXPECT_EQ(status->executablePath, codexProgram);
    EXPECT_EQ(status->version, "codex-cli " + packageVersion());
    // The program's own words, after any warnings of its own (a home under
    // /tmp draws one).
    EXPECT_TRUE(status->statusText.endsWith("Not logged in")) << status->statusText.toStdString();
}

TEST_F(RealCodexTest, LaunchArgumentsFollowWhatTheProgramKnows) {
    auto codex = service();
    const auto resolution = codex->resolve(false);
    ASSERT_TRUE(resolution);
    const auto run = [&](const QStringList& arguments) {
        return codex->runCommand(*resolution, arguments);
    };
    const QStringList arguments = CodexCLIAppServerArguments::appServerArguments(run);

    QStringList known;
    for (const QString& line : run({"features", "list"}).standardOutput.split('\n')) {
        known.append(line.simplified().section(' ', 0, 0));
    }
    QStringList expected{"app-server"};
    for (const QString& feature : CodexCLIAppServerArguments::switchedOffFeatures()) {
        if (known.contains(feature)) {
            expected << "--disable" << feature;
        }
    }
    expected << "-c"
             << "notify=[]"
             << "--stdio";
    EXPECT_EQ(arguments, expected);
    EXPECT_GT(expected.size(), 4) << "this version knows none of the features";
    // The flags pass the program's own dry run.
    EXPECT_TRUE(run(arguments.mid(1, arguments.size() - 2) + QStringList{"mcp", "list", "--json"})
                    .standardOutput.startsWith('['));
}

TEST_F(RealCodexTest, ChatTurnWithoutCredentialsEndsWithTheAuthenticationError) {
    UnauthorizedServer api;
    // The OpenAI provider at our address, without retries, so the refusal ends
    // the turn at once.
    home_.write(
        ".codex/config.toml",
        "model_provider = \"loopback\"\n[model_providers.loopback]\nname = \"OpenAI\"\n"
        "base_url = \"http://127.0.0.1:" +
            QByteArray::number(api.port()) +
            "/v1\"\nwire_api = \"responses\"\nrequires_openai_auth = true\n"
            "request_max_retries = 0\nstream_max_retries = 0\nsupports_websockets = false\n");
    auto codex = service();
    std::optional<std::optional<AgentError>> completion;
    QStringList deltas;
    auto turn = std::make_shared<CodexCLISession>(
        "gpt-5.5", std::nullopt, std::nullopt, "Say hi",
        [&](const QString& text) { deltas.append(text); }, nullptr,
        [&](const std::optional<AgentError>& error) { completion = error; }, *codex);
    turn->start();
    ASSERT_TRUE(test::waitUntil([&] { return completion.has_value(); }, 120000));
    ASSERT_TRUE(completion->has_value()) << "the turn succeeded without credentials";
    const AgentError& error = **completion;
    EXPECT_EQ(error.domain, "CodexCLIService");
    EXPECT_EQ(error.code, 4);
    EXPECT_TRUE(error.localizedDescription.contains("401 Unauthorized"))
        << error.localizedDescription.toStdString();
    EXPECT_TRUE(deltas.isEmpty());
    EXPECT_GT(api.requests(), 0);
}

} // namespace
