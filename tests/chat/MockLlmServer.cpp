#include "MockLlmServer.h"

#include "NodePeer.h"
#include "support/TestSupport.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace quillmar::test {

MockLlmServer::MockLlmServer() {
    if (!requireNodePackage(QStringLiteral("@dwmkerr/mock-llm")))
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMAR_NODE_MODULES"), nodeModulesPath());
    process_.setProcessEnvironment(environment);
    process_.start(
        QStringLiteral("node"),
        {QStringLiteral(QUILLMAR_SOURCE_DIR "/tests/llm/client/peers/mock-llm-server.cjs")});
    QByteArray output;
    const bool listening = waitUntil(
        [&] {
            output += process_.readAllStandardOutput();
            const qsizetype at = output.indexOf("PORT ");
            if (at < 0 || output.indexOf('\n', at) < 0)
                return false;
            port_ = output.sliced(at + 5, output.indexOf('\n', at) - at - 5).toInt();
            return true;
        },
        // Node loads the mock's packages from disk first, which a busy
        // machine can stretch well past twenty seconds.
        60000);
    EXPECT_TRUE(listening) << "the mock vendor did not start: "
                           << process_.readAllStandardError().toStdString();
}

MockLlmServer::~MockLlmServer() {
    process_.kill();
    process_.waitForFinished();
}

} // namespace quillmar::test
