// Saves on drives that cannot exchange two names (FAT, exFAT, many FUSE file
// systems), beside another program that writes the note: the new version
// takes the name by a rename that replaces the old one, or, where a program
// holds the old one open, after the old one was moved aside as a conflict
// copy. Every line that program writes ends in the note or a copy, the save
// never fails because of it, and a save killed between its two renames
// leaves the newest text for the next listing to find.
#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/DisplacedVersion.h"
#include "platform/core/FileIdentity.h"
#include "support/ExfatDrive.h"
#include "support/HeldWriter.h"
#include "support/LimitedFileSystem.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThreadPool>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {
namespace {

using test::HeldWriter;
using test::TemporaryFolder;
using test::waitUntil;

enum class Drive {
    // An ordinary folder, whose names can be exchanged.
    ordinary,
    // An ordinary folder that, for this process, cannot exchange names,
    // rename without replacing, or link.
    limited,
    // The same, but a rename can be told not to replace, as on the kernel's
    // own exFAT driver.
    limitedButNoReplace,
    // A real exFAT image through FUSE, which cannot either.
    exfat,
};

const char* nameOf(Drive drive) {
    switch (drive) {
    case Drive::ordinary:
        return "Ordinary";
    case Drive::limited:
        return "Limited";
    case Drive::limitedButNoReplace:
        return "LimitedButNoReplace";
    case Drive::exfat:
        return "Exfat";
    }
    return "";
}

test::LimitedFileSystem::Kind limitOf(Drive drive) {
    return drive == Drive::limitedButNoReplace
               ? test::LimitedFileSystem::Kind::withoutExchangeOrHardLinksButNoReplace
               : test::LimitedFileSystem::Kind::withoutExchangeOrHardLinks;
}

// The folder the notes are kept in, on the drive a row asks for.
class NotesFolder {
public:
    explicit NotesFolder(Drive drive) {
        if (drive != Drive::exfat) {
            path_ = folder_.filePath("notes");
            QDir().mkpath(path_);
            if (drive != Drive::ordinary) {
                limited_.emplace(path_, limitOf(drive));
            }
            return;
        }
        path_ = folder_.filePath("drive");
        drive_.emplace(folder_.filePath("drive.img"), path_, test::ExfatDrive::Options{32 << 20});
    }

    // Why the drive could not be had; empty when it is there.
    QString skipReason() const { return drive_ ? drive_->skipReason() : QString(); }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + u'/' + name; }
    // A folder on an ordinary drive beside it, for what the test keeps.
    QString asideFilePath(const QString& name) const { return folder_.filePath(name); }

private:
    TemporaryFolder folder_;
    QString path_;
    std::optional<test::ExfatDrive> drive_;
    std::optional<test::LimitedFileSystem> limited_;
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// The conflict copies of Note.md in folder, by name.
QStringList copiesOfNote(const QString& folder) {
    return QDir(folder).entryList({"Note (conflict *).md", "Note (conflict *).*.md"}, QDir::Files,
                                  QDir::Name);
}

QSet<QByteArray> contentsOfCopies(const QString& folder) {
    QSet<QByteArray> contents;
    for (const QString& name : copiesOfNote(folder)) {
        contents.insert(contentOf(folder + u'/' + name));
    }
    return contents;
}

// Whether a process waits to open the file with the given inode for writing,
// held back by a lease being broken (/proc/locks: "LEASE BREAKING").
bool isLeaseBreaking(ino_t inode) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray suffix = ':' + QByteArray::number(quint64(inode));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: LEASE BREAKING READ <pid> <major>:<minor>:<inode> 0 EOF"
        if (fields.size() >= 6 && fields[1] == "LEASE" && fields[2] == "BREAKING" &&
            fields[5].endsWith(suffix)) {
            return true;
        }
    }
    return false;
}

ino_t inodeAt(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A shell's `echo <line> >> <path>`, started now; it may have to wait for a
// lease before it writes.
std::unique_ptr<QProcess> startAppending(const QString& path, const QByteArray& line) {
    auto shell = std::make_unique<QProcess>();
    shell->start("/bin/sh", {"-c", R"(printf '%s\n' "$2" >> "$1")", "sh", path, line});
    EXPECT_TRUE(shell->waitForStarted(test::hangGuardMs));
    return shell;
}

bool waitToEnd(QProcess& process) {
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The conflict copies a guard's writes kept, whenever they were kept: at
// once, or later on a background thread.
class KeptCopies {
public:
    void listen(SaveGuard& guard) {
        guard.setSettlement([this](const std::optional<KeptConflictCopy>& copy) {
            const std::lock_guard lock(mutex_);
            if (copy) {
                copies_.append(*copy);
            }
        });
    }
    void addAtOnce(const SaveGuard& guard) {
        const std::lock_guard lock(mutex_);
        copies_.append(guard.conflictCopies());
    }
    QList<KeptConflictCopy> copies() const {
        const std::lock_guard lock(mutex_);
        return copies_;
    }

private:
    mutable std::mutex mutex_;
    QList<KeptConflictCopy> copies_;
};

class SaveWithoutExchange : public testing::TestWithParam<Drive> {
protected:
    void SetUp() override {
        notes_.emplace(GetParam());
        if (!notes_->skipReason().isEmpty()) {
            GTEST_SKIP() << "no exFAT drive: " << notes_->skipReason().toStdString();
        }
        path_ = notes_->filePath("Note.md");
        writeFile(path_, "text\n");
    }

    std::optional<NotesFolder> notes_;
    QString path_;
};

std::string rowName(const testing::TestParamInfo<Drive>& info) {
    return nameOf(info.param);
}

// A program that looked the note's name up just before the save's rename
// replaced it opens the replaced version: it waits for the save's lease,
// then writes into a version that no name leads to. Its line is kept as a
// conflict copy, named to the saver.
TEST_P(SaveWithoutExchange, ALineWrittenJustAsTheRenameReplacesTheNoteIsKept) {
    std::unique_ptr<QProcess> appender;
    const test::BeforeEachRename atTheRename(notes_->path(), [&] {
        if (appender || contentOf(path_) != "text\n") {
            return;
        }
        const ino_t replaced = inodeAt(path_);
        appender = startAppending(path_, "late");
        EXPECT_TRUE(waitUntil([&] {
            return isLeaseBreaking(replaced) || appender->state() == QProcess::NotRunning;
        }));
    });
    KeptCopies kept;
    {
        SaveGuard guard(path_, FileIdentity::of(path_)->withContent("text\n"));
        kept.listen(guard);
        ASSERT_TRUE(writeFileAtomically(path_, "mine\n"));
        EXPECT_TRUE(guard.conflictCopies().isEmpty());
    }
    ASSERT_TRUE(appender);
    ASSERT_TRUE(waitToEnd(*appender));
    // What was written into the replaced version is read in the background.
    dispatch::backgroundPool()->waitForDone();

    EXPECT_EQ(contentOf(path_), "mine\n");
    const QList<KeptConflictCopy> copies = kept.copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(contentOf(copies[0].path), "text\nlate\n");
    EXPECT_EQ(copiesOfNote(notes_->path()), QStringList{QFileInfo(copies[0].path).fileName()});
}

// While a program holds the note open, the save moves the note aside and
// claims the free name with an empty file of its own before its rename: a
// program that opens the name just then writes into the claim, which the
// rename replaces. Its line is kept too.
TEST_P(SaveWithoutExchange, ALineWrittenIntoTheClaimedNameIsKept) {
    if (GetParam() == Drive::limitedButNoReplace) {
        GTEST_SKIP() << "a rename that never replaces takes the free name: nothing is claimed";
    }
    HeldWriter holder(path_);
    ASSERT_TRUE(holder.waitUntilOpen());
    std::unique_ptr<QProcess> appender;
    const test::BeforeEachRename atTheRename(notes_->path(), [&] {
        // The claim is the only empty file that the note's name leads to.
        if (appender || !QFileInfo::exists(path_) || QFileInfo(path_).size() != 0) {
            return;
        }
        const ino_t claim = inodeAt(path_);
        appender = startAppending(path_, "into the claim");
        EXPECT_TRUE(waitUntil(
            [&] { return isLeaseBreaking(claim) || appender->state() == QProcess::NotRunning; }));
    });
    KeptCopies kept;
    {
        SaveGuard guard(path_, FileIdentity::of(path_)->withContent("text\n"));
        kept.listen(guard);
        ASSERT_TRUE(writeFileAtomically(path_, "mine\n"));
        kept.addAtOnce(guard);
    }
    ASSERT_TRUE(appender);
    ASSERT_TRUE(waitToEnd(*appender));
    ASSERT_TRUE(holder.append("held"));
    ASSERT_TRUE(holder.close());
    dispatch::backgroundPool()->waitForDone();

    EXPECT_EQ(contentOf(path_), "mine\n");
    QSet<QByteArray> told;
    for (const KeptConflictCopy& copy : kept.copies()) {
        told.insert(contentOf(copy.path));
    }
    const QSet<QByteArray> expected{"text\nheld\n", "into the claim\n"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(contentsOfCopies(notes_->path()), expected);
}

// Between the save's two renames the note's name is free, and a shell's
// `>> note` makes the note anew there. The save neither fails nor replaces
// that file: it is kept as a conflict copy, and every copy the save made is
// named to the saver, with why it was kept.
TEST_P(SaveWithoutExchange, ANoteMadeAnewWhileTheOldOneIsAsideIsKeptAndTheSaveSucceeds) {
    HeldWriter holder(path_);
    ASSERT_TRUE(holder.waitUntilOpen());
    bool isMadeAnew = false;
    const test::AfterEachRename afterAMove(notes_->path(), [&] {
        if (isMadeAnew || QFileInfo::exists(path_)) {
            return;
        }
        isMadeAnew = true;
        const auto appender = startAppending(path_, "made anew");
        EXPECT_TRUE(waitToEnd(*appender));
    });
    QList<KeptConflictCopy> copies;
    {
        SaveGuard guard(path_, FileIdentity::of(path_)->withContent("text\n"));
        const auto written = writeFileAtomically(path_, "mine\n");
        ASSERT_TRUE(written) << written.error().description.toStdString();
        copies = guard.conflictCopies();
    }
    ASSERT_TRUE(isMadeAnew);
    ASSERT_TRUE(holder.append("held"));
    ASSERT_TRUE(holder.close());

    EXPECT_EQ(contentOf(path_), "mine\n");
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(contentOf(copies[0].path), "text\nheld\n");
    EXPECT_EQ(copies[0].reason, KeptConflictCopy::Reason::heldOpen);
    EXPECT_EQ(contentOf(copies[1].path), "made anew\n");
    EXPECT_EQ(copies[1].reason, KeptConflictCopy::Reason::changed);
    EXPECT_EQ(copiesOfNote(notes_->path()).size(), 2);
}

// What the held save of SaveKilledBetweenItsRenamesChild prints once it has
// moved the note aside.
constexpr char movedAsideMark[] = "the note is aside";

// Run only as a child process by the test below: the application saves the
// note at QUILLMAR_HELD_SAVE, which another program holds open, and holds
// still once it has moved the note aside, until it is killed. With
// QUILLMAR_LIMITED_FOLDER it cannot exchange names there, as on FAT (the
// drive QUILLMAR_LIMITED_DRIVE names).
TEST(SaveKilledBetweenItsRenamesChild, DISABLED_SavesUntilTheNoteIsAside) {
    const QString path = qEnvironmentVariable("QUILLMAR_HELD_SAVE");
    ASSERT_FALSE(path.isEmpty());
    std::optional<test::LimitedFileSystem> limited;
    if (const QString folder = qEnvironmentVariable("QUILLMAR_LIMITED_FOLDER"); !folder.isEmpty()) {
        limited.emplace(folder,
                        limitOf(Drive(qEnvironmentVariableIntValue("QUILLMAR_LIMITED_DRIVE"))));
    }
    const SaveGuard guard(path, FileIdentity::of(path)->withContent("text\n"));
    const test::AfterEachRename held(QFileInfo(path).absolutePath(), [&] {
        if (!QFileInfo::exists(path)) {
            std::printf("\n%s\n", movedAsideMark);
            std::fflush(stdout);
            for (;;) {
                ::pause();
            }
        }
    });
    (void)writeFileAtomically(path, "the newest text\n");
}

// A save killed after it moved the held note aside, before the new version
// took the name: the next listing of the folder finds the newest text and
// makes it the note again, and the program that held the note goes on
// writing into the copy.
TEST_P(SaveWithoutExchange, KilledBetweenItsRenamesLeavesTheNewestTextForTheNextListing) {
    HeldWriter holder(path_);
    ASSERT_TRUE(holder.waitUntilOpen());
    QProcess save;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLMAR_HELD_SAVE", path_);
    if (GetParam() != Drive::exfat) {
        environment.insert("QUILLMAR_LIMITED_FOLDER", notes_->path());
        environment.insert("QUILLMAR_LIMITED_DRIVE", QString::number(int(GetParam())));
    }
    save.setProcessEnvironment(environment);
    save.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=SaveKilledBetweenItsRenamesChild.*"});
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += save.readAllStandardOutput();
        return output.contains(movedAsideMark) || save.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(output.contains(movedAsideMark)) << output.toStdString();
    save.kill();
    ASSERT_TRUE(waitUntil([&] { return save.state() == QProcess::NotRunning; }));
    ASSERT_FALSE(QFileInfo::exists(path_));

    settleStaleWriteTemporaries(QFile::encodeName(notes_->path()));

    EXPECT_EQ(contentOf(path_), "the newest text\n");
    ASSERT_TRUE(holder.append("held"));
    EXPECT_EQ(contentsOfCopies(notes_->path()), QSet<QByteArray>{"text\nheld\n"});
    EXPECT_TRUE(
        QDir(notes_->path()).entryList({".*.write-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Drives, SaveWithoutExchange,
                         testing::Values(Drive::limited, Drive::limitedButNoReplace, Drive::exfat),
                         rowName);

class SavesAlone : public testing::TestWithParam<Drive> {};

// Where no other program touches the note, saving it again and again keeps
// no copy and leaves no temporary behind, whatever the drive can do.
TEST_P(SavesAlone, KeepNoCopy) {
    NotesFolder notes(GetParam());
    if (!notes.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << notes.skipReason().toStdString();
    }
    const QString path = notes.filePath("Note.md");
    writeFile(path, "start\n");
    std::optional<FileIdentity> written = FileIdentity::of(path)->withContent("start\n");
    KeptCopies kept;
    for (int save = 0; save < 500; ++save) {
        SaveGuard guard(path, written);
        kept.listen(guard);
        const QByteArray mine = "mine " + QByteArray::number(save) + '\n';
        ASSERT_TRUE(writeFileAtomically(path, mine)) << "save " << save;
        kept.addAtOnce(guard);
        written = guard.written();
    }
    dispatch::backgroundPool()->waitForDone();

    EXPECT_EQ(contentOf(path), "mine 499\n");
    EXPECT_TRUE(kept.copies().isEmpty());
    EXPECT_EQ(QDir(notes.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Note.md"});
}

INSTANTIATE_TEST_SUITE_P(Drives, SavesAlone,
                         testing::Values(Drive::ordinary, Drive::limited,
                                         Drive::limitedButNoReplace, Drive::exfat),
                         rowName);

// The programs that write the note while it is saved over and over.
struct WriterRow {
    const char* name;
    // A shell script: $1 the note, $2 a file that stops it when it is
    // there, $3 the record of the lines written, to which it adds each
    // line's number once the line is written; at the end it prints how many
    // it tried.
    const char* script;
};

void PrintTo(const WriterRow& row, std::ostream* out) {
    *out << row.name;
}

class SavesUnderAWriter : public testing::TestWithParam<WriterRow> {};

// A thousand saves one after another on an exFAT drive while another
// program writes the note: every line it wrote is in the note or in a
// conflict copy. A line whose open the drive refused was never written, and
// the program knows it.
TEST_P(SavesUnderAWriter, EveryLineWrittenIsInTheNoteOrACopy) {
    NotesFolder notes(Drive::exfat);
    if (!notes.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << notes.skipReason().toStdString();
    }
    const QString path = notes.filePath("Note.md");
    writeFile(path, "start\n");
    const QString stop = notes.asideFilePath("stop");
    const QString record = notes.asideFilePath("written");
    QProcess writer;
    writer.start("/bin/sh", {"-c", GetParam().script, "sh", path, stop, record});
    ASSERT_TRUE(writer.waitForStarted(test::hangGuardMs));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(record).size() > 0; }));

    constexpr int saves = 1000;
    std::optional<FileIdentity> written = FileIdentity::of(path)->withContent("start\n");
    for (int save = 0; save < saves; ++save) {
        const QByteArray mine = "mine " + QByteArray::number(save) + '\n';
        SaveGuard guard(path, written);
        const auto saved = writeFileAtomically(path, mine);
        ASSERT_TRUE(saved) << "save " << save << ": " << saved.error().description.toStdString();
        written = guard.written();
    }
    writeFile(stop, {});
    ASSERT_TRUE(waitUntil([&] { return writer.state() == QProcess::NotRunning; }));
    const int tried = writer.readAllStandardOutput().trimmed().toInt();
    // What was written into a replaced version is read in the background.
    dispatch::backgroundPool()->waitForDone();

    QByteArray everything = contentOf(path);
    for (const QString& copy : copiesOfNote(notes.path())) {
        everything += contentOf(notes.filePath(copy));
    }
    const QList<QByteArray> lines = contentOf(record).split('\n');
    int kept = 0;
    QList<QByteArray> lost;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        if (everything.contains("(L" + line + ")\n")) {
            ++kept;
        } else {
            lost.append(line);
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << kept + lost.size()
                                << " lines written are in no file, the first "
                                << lost.first().toStdString() << "; " << tried << " tried";
}

INSTANTIATE_TEST_SUITE_P(Writers, SavesUnderAWriter,
                         testing::Values(
                             // A logger that keeps its redirection open.
                             WriterRow{"AHeldRedirection", R"SH(exec 3>>"$1" || exit 1
n=0
while [ ! -e "$2" ]; do
  n=$((n+1))
  printf '(L%d)\n' $n >&3 && echo $n >> "$3"
  sleep 0.001
done
echo $n)SH"},
                             // Commands whose shell opened the note a moment before they write.
                             WriterRow{"CommandsWritingAfterTheirShellOpenedTheNote", R"SH(n=0
while [ ! -e "$2" ]; do
  n=$((n+1))
  { sleep 0.002; printf '(L%d)\n' $n; } >> "$1" && echo $n >> "$3"
done
echo $n)SH"},
                             // A program that opens, writes and closes the note every 2 ms.
                             WriterRow{"ASteadyAppender", R"SH(n=0
while [ ! -e "$2" ]; do
  n=$((n+1))
  printf '(L%d)\n' $n >> "$1" && echo $n >> "$3"
  sleep 0.002
done
echo $n)SH"}),
                         [](const testing::TestParamInfo<WriterRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillmar
