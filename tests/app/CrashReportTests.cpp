#include "LoopbackHttpServer.h"
#include "QuillmarProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

constexpr auto reportsFolder = ".local/share/com.corvantis.Quillmar/CrashReports";

QStringList reports(const TemporaryFolder& home) {
    return QDir(home.filePath(reportsFolder)).entryList(QDir::Files);
}

void writeDefaults(const TemporaryFolder& home, const nlohmann::json& defaults) {
    home.write(".config/com.corvantis.Quillmar/defaults.json",
               QByteArray::fromStdString(defaults.dump()));
}

// Starts quillmar, waits for its start-up to finish, sends it the signal and
// waits for it to end.
void runUntilSignal(const TemporaryFolder& home, int signal) {
    QuillmarProcess quillmar(home);
    // In the sanitizer build the signal goes to the application's own crash
    // handler, not to AddressSanitizer's.
    QProcessEnvironment environment = quillmar.process.processEnvironment();
    const QString sanitizerOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", sanitizerOptions.isEmpty()
                                           ? QStringLiteral("handle_segv=0")
                                           : sanitizerOptions + QStringLiteral(":handle_segv=0"));
    quillmar.process.setProcessEnvironment(environment);
    quillmar.start();
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    ASSERT_TRUE(quillmarAnswers());
    ::kill(static_cast<pid_t>(quillmar.process.processId()), signal);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }));
    EXPECT_EQ(quillmar.process.exitStatus(),
              signal == SIGTERM ? QProcess::NormalExit : QProcess::CrashExit);
}

TEST(CrashReports, ACrashLeavesAReportThatTheNextStartSendsOnlyWhileTheUserAllowsIt) {
    LoopbackHttpServer server([](const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange) {
        exchange->respond(201, "text/plain", "");
    });
    TemporaryFolder home;
    const std::string address = server.baseUrl().toStdString() + "/reports";

    // Turned off in the settings: a crash writes nothing.
    writeDefaults(home, {{"crash_report_address", address}, {"crash_report", true}});
    runUntilSignal(home, SIGSEGV);
    EXPECT_TRUE(reports(home).isEmpty());

    // Allowed (the key absent): the crash is reported in a file.
    writeDefaults(home, {{"crash_report_address", address}});
    runUntilSignal(home, SIGSEGV);
    ASSERT_EQ(reports(home).size(), 1);
    const QByteArray report = home.read(reportsFolder + QStringLiteral("/") + reports(home).at(0));
    EXPECT_TRUE(report.startsWith("Quillmar ")) << report.toStdString();
    EXPECT_TRUE(report.contains("Signal: 11\n")) << report.toStdString();

    // Turned off again: the report waits, unsent.
    writeDefaults(home, {{"crash_report_address", address}, {"crash_report", true}});
    runUntilSignal(home, SIGTERM);
    EXPECT_EQ(reports(home).size(), 1);

    // Allowed: the next start sends it and removes it once the server took it.
    writeDefaults(home, {{"crash_report_address", address}});
    QuillmarProcess quillmar(home);
    quillmar.start();
    ASSERT_TRUE(waitUntil([&] { return reports(home).isEmpty() || quillmar.finished(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().at(0).method, "POST");
    EXPECT_EQ(server.requests().at(0).path, "/reports");
    EXPECT_EQ(server.requests().at(0).body, report);
}

} // namespace
} // namespace quillmar::test
