#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace quillmar {
namespace {

using test::TemporaryFolder;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first count characters the driver types: its text over and over.
QByteArray typedPrefix(const QByteArray& text, qsizetype count) {
    QByteArray typed;
    while (typed.size() < count) {
        typed += text;
    }
    return typed.left(count);
}

// The note pane runs in a child process that types into a note and saves it
// after nearly every key; the child is killed at random moments. Each time
// the note on disk must be what it was or a later whole state of the editor:
// never empty, cut short or torn.
TEST(NotePaneKillTests, KillingTheApplicationWhileTypingNeverLeavesAPartialNote) {
    TemporaryFolder folder;
    const QString note = folder.write("Note.md", "start ");
    const QByteArray typing = "the quick brown fox jumps ";
    std::mt19937 random(27);
    std::uniform_int_distribution<int> killDelay(0, 200);

    for (int run = 0; run < 100; ++run) {
        const QByteArray before = readFile(note);
        QProcess driver;
        driver.start(QStringLiteral(NOTE_PANE_DRIVER), {note, "5", QString::fromUtf8(typing)});
        ASSERT_TRUE(driver.waitForStarted(test::hangGuardMs));
        ASSERT_TRUE(test::waitUntil([&] {
            return driver.readAllStandardOutput().contains("typing") ||
                   driver.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(driver.state(), QProcess::Running) << driver.readAllStandardError().toStdString();
        QTest::qWait(killDelay(random));
        ::kill(pid_t(driver.processId()), SIGKILL);
        ASSERT_TRUE(driver.waitForFinished(test::hangGuardMs));

        const QByteArray after = readFile(note);
        ASSERT_TRUE(after.startsWith(before)) << "run " << run;
        ASSERT_EQ(after, before + typedPrefix(typing, after.size() - before.size()))
            << "run " << run;
    }
    EXPECT_GT(readFile(note).size(), QByteArray("start ").size()) << "no run saved anything";
}

} // namespace
} // namespace quillmar
