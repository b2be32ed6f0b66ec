/*
 * Locates the npm-installed Codex program and gives tests a way to run it under controlled
 * conditions. A ContainedCodex saves the program's path while it lives, and service() passes
 * environment() to the resolver it builds. useApi() writes its config file into the same home that
 * environment() sets as HOME, so call it before starting a turn. The server it points to has to
 * stay alive until that turn ends.
 */
#include "RealCodexSupport.h"

#include "agents/CodexCLIExecutableResolver.h"
#include "agents/CodexCLIService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpSocket>

namespace quillmar::test {

QString codexModulesPath() {
    return QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/node_modules");
}

QString codexProgramPath() {
    return codexModulesPath() + QStringLiteral("/.bin/codex");
}

QString codexPackageVersion() {
    QFile file(codexModulesPath() + QStringLiteral("/@openai/codex/package.json"));
    // A manifest that opens but holds no valid JSON or no version string also gives an empty
    // string, since each Qt JSON step falls back to an empty value.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll())
                                                .object()
                                                .value(QStringLiteral("version"))
                                                .toString()
                                          : QString();
}

UnauthorizedApiServer::UnauthorizedApiServer() {
    // No port is given, so the system picks a free one, which port() then reports.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_ += socket->readAll();
                // Headers may arrive in pieces; nothing is answered until the blank line that ends
                // them is in the buffer.
                if (!request_.contains("\r\n\r\n")) {
                    return;
                }
                // Without this, the old blank line would make the next partial request look
                // complete.
                request_.clear();
                ++requests_;
                const QByteArray body =
                    R"({"error": {"message": "Missing bearer authentication in header", "type": "invalid_request_error", "param": null, "code": null}})";
                socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the pending bytes are written, so the client gets the whole
                // answer.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ContainedCodex::ContainedCodex() {
    CodexCLIService::saveCLIPath(codexProgramPath());
}

ContainedCodex::~ContainedCodex() {
    CodexCLIService::saveCLIPath(QString());
}

QMap<QString, QString> ContainedCodex::environment() const {
    QMap<QString, QString> environment;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const QString& key : ours.keys()) {
        environment.insert(key, ours.value(key));
    }
    // An inherited CODEX_HOME would lead the program away from the config file under HOME, and an
    // inherited key would give it credentials.
    environment.remove(QStringLiteral("CODEX_HOME"));
    environment.remove(QStringLiteral("OPENAI_API_KEY"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    for (const char* proxy :
         {"HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "https_proxy", "http_proxy", "all_proxy"}) {
        environment.insert(QString::fromLatin1(proxy), QStringLiteral("http://127.0.0.1:9"));
    }
    // Loopback has to bypass the proxies set above, or requests to the test's own server would end
    // at the closed port.
    environment.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
    environment.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
    return environment;
}

std::unique_ptr<CodexCLIService> ContainedCodex::service() const {
    return std::make_unique<CodexCLIService>(std::make_shared<CodexCLIExecutableResolver>(
        CodexCLIResolverOptions{.environment = environment(),
                                .shell = LoginShell("/bin/true", LoginShell::Family::Posix)}));
}

void ContainedCodex::useApi(const UnauthorizedApiServer& api) const {
    home_.write(QStringLiteral(".codex/config.toml"),
                "model_provider = \"loopback\"\n[model_providers.loopback]\nname = \"OpenAI\"\n"
                "base_url = \"http://127.0.0.1:" +
                    QByteArray::number(api.port()) +
                    "/v1\"\nwire_api = \"responses\"\nrequires_openai_auth = true\n"
                    "request_max_retries = 0\nstream_max_retries = 0\n"
                    "supports_websockets = false\n");
}

} // namespace quillmar::test
