// A program that opened a note before a save exchanged its names writes on
// into the version the save displaced: a shell's `command >> note` whose
// command writes later, a logger that keeps its redirection open. Every line
// it writes ends in the note or in a conflict copy, whenever it comes.
#include "platform/core/AtomicWrite.h"
#include "platform/core/DisplacedVersion.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/ReadLease.h"
#include "support/ExfatDrive.h"
#include "support/HeldWriter.h"
#include "support/LimitedFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using test::HeldWriter;
using test::LimitedFileSystem;
using test::TemporaryFolder;
using test::waitForSavesToSettle;
using test::waitUntil;

// The conflict copies beside Note.md in folder ("Note (conflict <time>).md",
// or with a counter before the extension), by name.
QStringList conflictCopiesOfNote(const QString& folder) {
    return QDir(folder).entryList(
        {QStringLiteral("Note (conflict *).md"), QStringLiteral("Note (conflict *).*.md")},
        QDir::Files, QDir::Name);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> contentsOf(const QString& folder, const QStringList& names) {
    QList<QByteArray> contents;
    for (const QString& name : names) {
        contents.append(contentOf(folder + u'/' + name));
    }
    return contents;
}

// The waits of displaced versions, changed for one test.
class DisplacedVersionWaits {
public:
    DisplacedVersionWaits(std::chrono::milliseconds longestWaitForWriters,
                          std::chrono::milliseconds settlingPause = displaced::settlingPause())
        : longest_(displaced::longestWaitForWriters())
        , pause_(displaced::settlingPause()) {
        displaced::setLongestWaitForWriters(longestWaitForWriters);
        displaced::setSettlingPause(settlingPause);
    }
    ~DisplacedVersionWaits() {
        displaced::setLongestWaitForWriters(longest_);
        displaced::setSettlingPause(pause_);
    }

private:
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds pause_;
};

// Takes the right to lease files of other users from the calling thread for
// the scope, as an ordinary user is without it: leases on such a file are
// then not to be had, as on a network drive. False from isTaken() where the
// thread had no such right (not root).
class WithoutTheRightToLease {
public:
    WithoutTheRightToLease() {
        if (::syscall(SYS_capget, &header_, saved_) != 0 ||
            !(saved_[0].effective & (1u << CAP_LEASE))) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_LEASE);
        isTaken_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutTheRightToLease() {
        if (isTaken_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutTheRightToLease(const WithoutTheRightToLease&) = delete;
    WithoutTheRightToLease& operator=(const WithoutTheRightToLease&) = delete;

    bool isTaken() const { return isTaken_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool isTaken_ = false;
};

TEST(ReadLease, IsGrantedOnlyWhileNoProcessHoldsTheFileOpenForWriting) {
    TemporaryFolder folder;
    const QByteArray path = QFile::encodeName(folder.write("Note.md", "text\n"));
    EXPECT_EQ(ReadLease(path).outcome(), ReadLease::Outcome::held);
    {
        HeldWriter writer(QFile::decodeName(path));
        ASSERT_TRUE(writer.waitUntilOpen());
        EXPECT_EQ(ReadLease(path).outcome(), ReadLease::Outcome::othersAreWriting);
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(ReadLease(path).outcome(), ReadLease::Outcome::held);
    EXPECT_EQ(ReadLease(path + ".missing").outcome(), ReadLease::Outcome::unavailable);
}

// A process that opens the file for writing while it is leased waits for the
// lease to go, and the holder sees it coming; the process lives on.
TEST(ReadLease, ShowsAProcessOpeningTheFileForWritingAndHoldsItBack) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "text\n");
    auto lease = std::make_unique<ReadLease>(QFile::encodeName(path));
    ASSERT_EQ(lease->outcome(), ReadLease::Outcome::held);
    EXPECT_FALSE(lease->isBroken());

    QProcess appender;
    appender.start("/bin/sh", {"-c", R"(printf 'late\n' >> "$1")", "sh", path});
    ASSERT_TRUE(waitUntil([&] { return lease->isBroken(); }));
    EXPECT_EQ(folder.read("Note.md"), "text\n");
    lease.reset();
    ASSERT_TRUE(waitUntil([&] { return appender.state() == QProcess::NotRunning; }));
    EXPECT_EQ(appender.exitCode(), 0);
    EXPECT_EQ(folder.read("Note.md"), "text\nlate\n");
}

// The file systems a guarded save meets: one that exchanges two names (ext4,
// btrfs, tmpfs), one that cannot (FAT, exFAT, many FUSE file systems), and a
// real exFAT drive, which also has no hard links and leases of its own.
enum class FileSystem { ordinary, withoutExchange, exfat };

// What the program that holds the note does after the save.
enum class Writer {
    // writes a line and closes the file while the save waits for it
    writesAndCloses,
    // closes the file without writing
    closesWithoutWriting,
    // keeps the file open past the wait, and writes then (a logger)
    writesAfterTheWait,
};

struct HeldSaveRow {
    const char* name;
    FileSystem fileSystem;
    // The caller knows the bytes it last read (a note); else only the
    // version's identity, and it hears of no outcome later (a card).
    bool knowsTheBytes;
    Writer writer;
    QList<QByteArray> keptCopies;
};

void PrintTo(const HeldSaveRow& row, std::ostream* out) {
    *out << row.name;
}

class SaveWithTheNoteHeldOpen : public testing::TestWithParam<HeldSaveRow> {};

// The save puts the person's text in place while the other program still
// holds the old version; what that program writes afterwards is kept in the
// conflict copy the old version becomes, never removed with it. A version
// nobody wrote into goes, where the save could wait to see that.
TEST_P(SaveWithTheNoteHeldOpen, KeepsWhatTheProgramWritesAfterTheSave) {
    const HeldSaveRow& row = GetParam();
    TemporaryFolder folder;
    QString notes = folder.path();
    std::optional<LimitedFileSystem> limited;
    std::optional<test::ExfatDrive> drive;
    if (row.fileSystem == FileSystem::withoutExchange) {
        limited.emplace(notes);
    } else if (row.fileSystem == FileSystem::exfat) {
        notes = folder.filePath("drive");
        drive.emplace(folder.filePath("drive.img"), notes, test::ExfatDrive::Options{8 << 20});
        if (!drive->skipReason().isEmpty()) {
            GTEST_SKIP() << "no exFAT drive: " << drive->skipReason().toStdString();
        }
    }
    const QString path = notes + "/Note.md";
    {
        QFile note(path);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write("text\n") == 5);
    }
    // A wait of its own for each kind of writer, so that what the row says
    // the writer does happens within the wait, or after it, on every run.
    const DisplacedVersionWaits waits(row.writer == Writer::writesAfterTheWait ? 0ms : 1h);
    HeldWriter writer(path);
    ASSERT_TRUE(writer.waitUntilOpen());

    // Settled on a background thread.
    std::mutex settling;
    std::optional<KeptConflictCopy> settledCopy;
    bool isSettled = false;
    {
        auto expected = FileIdentity::of(path);
        ASSERT_TRUE(expected);
        if (row.knowsTheBytes) {
            expected = expected->withContent("text\n");
        }
        SaveGuard guard(path, expected);
        if (row.knowsTheBytes) {
            guard.setSettlement([&](const std::optional<KeptConflictCopy>& copy) {
                const std::lock_guard lock(settling);
                settledCopy = copy;
                isSettled = true;
            });
        }
        ASSERT_TRUE(writeFileAtomically(path, "mine\n"));
    }
    EXPECT_EQ(contentOf(path), "mine\n");

    switch (row.writer) {
    case Writer::writesAndCloses:
        ASSERT_TRUE(writer.append("late"));
        ASSERT_TRUE(writer.close());
        break;
    case Writer::closesWithoutWriting:
        ASSERT_TRUE(writer.close());
        break;
    case Writer::writesAfterTheWait:
        ASSERT_TRUE(waitUntil([&] { return !conflictCopiesOfNote(notes).isEmpty(); }));
        ASSERT_TRUE(writer.append("late"));
        ASSERT_TRUE(writer.close());
        break;
    }
    ASSERT_TRUE(waitForSavesToSettle(notes));
    if (row.knowsTheBytes && row.fileSystem == FileSystem::ordinary) {
        ASSERT_TRUE(waitUntil([&] {
            const std::lock_guard lock(settling);
            return isSettled;
        }));
        const std::lock_guard lock(settling);
        const QStringList copies = conflictCopiesOfNote(notes);
        EXPECT_EQ(settledCopy.has_value(), !copies.isEmpty());
        if (settledCopy && !copies.isEmpty()) {
            EXPECT_EQ(QFileInfo(settledCopy->path).fileName(), copies[0]);
        }
    }
    EXPECT_EQ(contentOf(path), "mine\n");
    EXPECT_EQ(contentsOf(notes, conflictCopiesOfNote(notes)), row.keptCopies);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveWithTheNoteHeldOpen,
    testing::Values(HeldSaveRow{"ACommandWritingAfterTheSave",
                                FileSystem::ordinary,
                                true,
                                Writer::writesAndCloses,
                                {"text\nlate\n"}},
                    HeldSaveRow{"AProgramClosingWithoutWriting",
                                FileSystem::ordinary,
                                true,
                                Writer::closesWithoutWriting,
                                {}},
                    HeldSaveRow{"ALoggerOutlastingTheWait",
                                FileSystem::ordinary,
                                true,
                                Writer::writesAfterTheWait,
                                {"text\nlate\n"}},
                    HeldSaveRow{"ACallerKnowingTheIdentityOnly",
                                FileSystem::ordinary,
                                false,
                                Writer::writesAndCloses,
                                {"text\nlate\n"}},
                    HeldSaveRow{"WithoutExchangeACommandWritingAfterTheSave",
                                FileSystem::withoutExchange,
                                true,
                                Writer::writesAndCloses,
                                {"text\nlate\n"}},
                    // Held when the name changed hands, the version is kept whatever
                    // comes: no later look is possible where names are not exchanged.
                    HeldSaveRow{"WithoutExchangeAProgramClosingWithoutWriting",
                                FileSystem::withoutExchange,
                                true,
                                Writer::closesWithoutWriting,
                                {"text\n"}},
                    HeldSaveRow{"OnAnExfatDriveACommandWritingAfterTheSave",
                                FileSystem::exfat,
                                true,
                                Writer::writesAndCloses,
                                {"text\nlate\n"}},
                    HeldSaveRow{"OnAnExfatDriveALoggerOutlastingTheWait",
                                FileSystem::exfat,
                                true,
                                Writer::writesAfterTheWait,
                                {"text\nlate\n"}}),
    [](const testing::TestParamInfo<HeldSaveRow>& info) { return std::string(info.param.name); });

// Where no lease is to be had (a network drive), a displaced version is
// judged twice, a settling pause apart, and kept when a writer changed it in
// between.
TEST(DisplacedVersion, WhoseWritersAreUnknownIsKeptWhenItChangesDuringTheSettlingPause) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "text\n");
    const QByteArray nativePath = QFile::encodeName(path);
    ASSERT_EQ(::chown(nativePath.constData(), 65534, 65534), 0);
    const WithoutTheRightToLease withoutLeases;
    if (!withoutLeases.isTaken()) {
        GTEST_SKIP() << "only root can take a lease on a file of another user";
    }
    ASSERT_EQ(ReadLease(nativePath).outcome(), ReadLease::Outcome::unavailable);
    const DisplacedVersionWaits waits(0ms, 1ms);
    const auto expected = FileIdentity::of(path)->withContent("text\n");
    HeldWriter writer(path);
    ASSERT_TRUE(writer.waitUntilOpen());

    int judgements = 0;
    const displaced::IsExpected isExpected = [&] {
        ++judgements;
        struct stat status {};
        const bool same = ::lstat(nativePath.constData(), &status) == 0 &&
                          expected.sameVersionAs(nativePath, status);
        // The writer writes while the version rests between the two looks.
        if (judgements == 1) {
            EXPECT_TRUE(writer.append("late"));
        }
        return same;
    };
    EXPECT_EQ(displaced::removeOnceSettled(nativePath, isExpected),
              displaced::Settled::notExpected);
    EXPECT_EQ(judgements, 2);
    EXPECT_EQ(folder.read("Note.md"), "text\nlate\n");

    // Unchanged across the pause, it goes.
    ASSERT_TRUE(writer.close());
    const auto now = FileIdentity::of(path)->withContent("text\nlate\n");
    EXPECT_EQ(displaced::removeOnceSettled(nativePath,
                                           [&] {
                                               struct stat status {};
                                               return ::lstat(nativePath.constData(), &status) ==
                                                          0 &&
                                                      now.sameVersionAs(nativePath, status);
                                           }),
              displaced::Settled::removed);
    EXPECT_FALSE(QFile::exists(path));
}

// A save killed after the exchange left the displaced version under its
// temporary name, which a program still writes into: the next start keeps
// it as a conflict copy, where that program's lines go on landing.
TEST(DisplacedVersion, LeftByAKilledSaveIsKeptWhileAProgramStillWritesIntoIt) {
    TemporaryFolder folder;
    folder.write("Note.md", "text\n");
    const QString temporary = folder.write(".Note.md.write-0123456789abcdef", "text\n");
    struct timeval times[2]{};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 2 * staleWriteTemporaryAge.count();
    times[1] = times[0];
    ASSERT_EQ(::lutimes(QFile::encodeName(temporary).constData(), times), 0);
    HeldWriter writer(temporary);
    ASSERT_TRUE(writer.waitUntilOpen());

    settleStaleWriteTemporaries(QFile::encodeName(folder.path()));
    const QStringList copies = conflictCopiesOfNote(folder.path());
    ASSERT_EQ(copies.size(), 1);
    ASSERT_TRUE(writer.append("late"));
    EXPECT_EQ(folder.read(copies[0]), "text\nlate\n");
    EXPECT_FALSE(QFile::exists(temporary));
}

// Saves one after another while a program appends lines, each opened a
// moment before it is written (a shell's `{ sleep; printf; } >> note`):
// every line it wrote is in the note or in a conflict copy.
TEST(DisplacedVersion, EveryLineOfASteadyAppenderSurvivesThousandsOfSaves) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "start\n");
    const QString stop = folder.filePath("stop");
    QProcess appender;
    appender.start("/bin/sh", {"-c",
                               R"(n=0
while [ ! -e "$2" ]; do
  n=$((n+1))
  { sleep 0.005; printf '(line%05d)\n' $n; } >> "$1"
done
echo $n)",
                               "sh", path, stop});
    ASSERT_TRUE(appender.waitForStarted(test::hangGuardMs));

    constexpr int saves = 2000;
    std::optional<FileIdentity> written = FileIdentity::of(path)->withContent("start\n");
    for (int save = 0; save < saves; ++save) {
        const QByteArray mine = QByteArray("mine ") + QByteArray::number(save) + '\n';
        const SaveGuard guard(path, written);
        ASSERT_TRUE(writeFileAtomically(path, mine));
        written = guard.written();
    }
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return appender.state() == QProcess::NotRunning; }));
    const int lines = appender.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(lines, 0);
    ASSERT_TRUE(waitForSavesToSettle(folder.path()));

    QByteArray everything = folder.read("Note.md");
    for (const QByteArray& copy : contentsOf(folder.path(), conflictCopiesOfNote(folder.path()))) {
        everything += copy;
    }
    int lost = 0;
    for (int line = 1; line <= lines; ++line) {
        if (!everything.contains(
                QStringLiteral("(line%1)").arg(line, 5, 10, QChar(u'0')).toUtf8())) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << lines << " lines";
}

} // namespace
} // namespace quillmar
