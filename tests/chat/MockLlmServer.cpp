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
    // Node starts in well under a second on a quiet machine, but a machine
    // busy with other test programs can take far longer: wait for the port or
    // for the process to end, and give up only on a hang.
    QByteArray output;
    waitUntil([&] {
        output += process_.readAllStandardOutput();
        const qsizetype at = output.indexOf("PORT ");
        if (at < 0 || output.indexOf('\n', at) < 0)
            return process_.state() == QProcess::NotRunning;
        port_ = output.sliced(at + 5, output.indexOf('\n', at) - at - 5).toInt();
        return true;
    });
    const bool listening = port_ != 0;
    EXPECT_TRUE(listening) << "the mock vendor did not start: "
                           << process_.readAllStandardError().toStdString();
}

MockLlmServer::~MockLlmServer() {
    process_.kill();
    process_.waitForFinished();
}

} // namespace quillmar::test
