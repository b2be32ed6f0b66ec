/*
 * Checks the lines Logger writes to standard output and the raw-value conversions of the two event
 * enums. The logger tests point the output descriptor at a temporary file through StdoutCapture,
 * log, and then call lines(), which puts the real output back before it reads the file. The
 * redirection holds for the whole process, so anything else printed meanwhile lands in the file as
 * well.
 */
#include "storage/CREventCategory.h"
#include "storage/CREventType.h"
#include "storage/Logger.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillmar;

namespace {

// Sends the process's standard output into a file while alive, then restores it.
class StdoutCapture {
public:
    StdoutCapture()
        : path_(folder_.filePath("stdout.txt")) {
        // Text buffered earlier would otherwise be flushed into the file later and be taken for a
        // captured line.
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int file =
            ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~StdoutCapture() { restore(); }

    // Restores standard output and returns the lines written meanwhile.
    QStringList lines() {
        restore();
        QString text = QString::fromUtf8(folder_.read("stdout.txt"));
        // Without this the final line break would make split() return an extra empty entry.
        if (text.endsWith(u'\n')) {
            text.chop(1);
        }
        // Splitting an empty string gives one empty entry, not none, hence the separate case.
        return text.isEmpty() ? QStringList{} : text.split(u'\n');
    }

private:
    void restore() {
        if (saved_ >= 0) {
            // Buffered text must go out while the descriptor still means the file, or lines()
            // would miss it.
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            // Marks the output as restored, so the destructor does nothing after lines() has run.
            saved_ = -1;
        }
    }

    test::TemporaryFolder folder_;
    QString path_;
    int saved_ = -1;
};

} // namespace

TEST(Logger, WritesErrorAndConsoleLinesInTheirFormats) {
    StdoutCapture capture;
    Logger::error(QStringLiteral("The file “x.md” couldn’t be saved."), "save(_:to:)", 319);
    Logger::console(QStringLiteral("ready"));
    Logger::console(QString());
    EXPECT_EQ(
        capture.lines(),
        (QStringList{QStringLiteral("[ERROR] save(_:to:):319 The file “x.md” couldn’t be saved."),
                     QStringLiteral("[CONSOLE] ready"), QStringLiteral("[CONSOLE] ")}));
}

TEST(Logger, KeepsAValueWithLineBreaksOnOneLine) {
    StdoutCapture capture;
    // A raw line break would let the tail of the message pass for an entry of its own. The
    // expected text holds a visible backslash and letter instead.
    Logger::error(QStringLiteral("first\nsecond\r\n[ERROR] forged:1 x"), "load()", 7);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral(
                                   "[ERROR] load():7 first\\nsecond\\r\\n[ERROR] forged:1 x")});
}

TEST(Logger, LinesOfSeveralThreadsNeverInterleave) {
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    const QString padding(300, u'x'); // longer lines make torn writes likelier
    StdoutCapture capture;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([thread, &padding] {
            for (int line = 0; line < linesPerThread; ++line) {
                if (line % 2 == 0) {
                    Logger::error(padding, "work()", thread * 1000 + line);
                } else {
                    Logger::console(QString::number(thread) + padding);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    QSet<QString> distinctErrors;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("[ERROR] work():"))) {
            ASSERT_TRUE(line.endsWith(u' ' + padding)) << line.toStdString();
            distinctErrors.insert(line);
        } else {
            ASSERT_TRUE(line.startsWith(QStringLiteral("[CONSOLE] ")) && line.endsWith(padding))
                << line.toStdString();
        }
    }
    // Even line numbers are errors, so 8 threads give 8 * 100 = 800. The set would expose a
    // repeated line that hides a lost one in the total of 1600.
    EXPECT_EQ(distinctErrors.size(), threadCount * linesPerThread / 2);
}

TEST(EventTypes, RoundTripRawValuesAndRejectOtherText) {
    for (const CREventType type : {CREventType::info, CREventType::session}) {
        EXPECT_EQ(CREventTypeFromRawValue(rawValue(type)), type);
    }
    for (const CREventCategory category :
         {CREventCategory::interaction, CREventCategory::driver, CREventCategory::metrics}) {
        EXPECT_EQ(CREventCategoryFromRawValue(rawValue(category)), category);
    }
    EXPECT_EQ(rawValue(CREventCategory::interaction), QStringLiteral("interaction"));
    EXPECT_EQ(rawValue(CREventType::session), QStringLiteral("session"));
    // The last entry is a valid raw value of the other enum, so the two must not accept each
    // other's text.
    for (const char16_t* text : {u"", u"interact", u"Interaction", u"metrics ", u"session"}) {
        EXPECT_EQ(CREventCategoryFromRawValue(QStringView(text)), std::nullopt);
    }
    for (const char16_t* text : {u"", u"Info", u"sessions", u"driver"}) {
        EXPECT_EQ(CREventTypeFromRawValue(QStringView(text)), std::nullopt);
    }
}
