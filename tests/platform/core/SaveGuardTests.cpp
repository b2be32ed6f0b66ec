#include "UnprivilegedFileAccess.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/ConflictCopy.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileIdentity.h"
#include "support/ExfatDrive.h"
#include "support/LimitedFileSystem.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <cstdio>
#include <expected>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmar {
namespace {

using test::AfterEachExchange;
using test::BeforeEachExchange;
using test::giveNewInode;
using test::LimitedFileSystem;
using test::replaceByRename;
using test::rewriteWithinOneTick;
using test::TemporaryFolder;
using test::waitForSavesToSettle;

// The file systems a guarded save meets: one that exchanges two names and has
// hard links (ext4, btrfs, tmpfs), and one that has neither (FAT, exFAT and
// others, made so for the folder).
enum class FileSystem { ordinary, withoutExchangeOrHardLinks };
constexpr FileSystem fileSystems[] = {FileSystem::ordinary, FileSystem::withoutExchangeOrHardLinks};

const char* nameOf(FileSystem fileSystem) {
    return fileSystem == FileSystem::ordinary ? "ordinary" : "without exchange or hard links";
}

// Makes the folder behave as the file system does, while the result lives.
void limit(std::optional<LimitedFileSystem>& limited, FileSystem fileSystem,
           const TemporaryFolder& folder) {
    if (fileSystem == FileSystem::withoutExchangeOrHardLinks) {
        limited.emplace(folder.path());
    }
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void appendInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void setAge(const QString& path, int seconds) {
    struct timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

TEST(SaveGuard, TheVersionTheCallerSawIsReplacedWithoutACopy) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "read earlier");
    const SaveGuard guard(path, FileIdentity::of(path));
    ASSERT_TRUE(writeFileAtomically(path, "mine"));
    EXPECT_EQ(folder.read("Note.md"), "mine");
    EXPECT_TRUE(guard.conflictCopies().isEmpty());
    EXPECT_EQ(guard.written(), FileIdentity::of(path));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
}

// Whatever another program did since the caller read the note, its version
// survives, byte for byte, beside the note; the caller's text is saved. Where
// hard links are refused the version is copied.
TEST(SaveGuard, AVersionTheCallerDidNotSeeIsKeptAsAConflictCopy) {
    struct Row {
        const char* name;
        bool callerSawAFile;
        std::function<void(const QString& path)> outsideChange;
        QByteArray outsideVersion;
    };
    const QByteArray sealed("QuillmarSecretContent:v1:\x01\x02", 27);
    const Row rows[] = {
        {"appended in place", true, [](const QString& path) { appendInPlace(path, " and more"); },
         "read earlier and more"},
        {"saved by another editor", true,
         [&](const QString& path) { replaceByRename(path, sealed); }, sealed},
        {"created where there was none", false,
         [](const QString& path) { replaceByRename(path, "theirs"); }, "theirs"},
    };
    for (const FileSystem fileSystem : fileSystems) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(nameOf(fileSystem)) + ", " + row.name);
            TemporaryFolder folder;
            std::optional<LimitedFileSystem> limited;
            limit(limited, fileSystem, folder);
            const QString path = folder.filePath("Note.md");
            if (row.callerSawAFile) {
                folder.write("Note.md", "read earlier");
            }
            const auto seen = FileIdentity::of(path);
            row.outsideChange(path);

            const SaveGuard guard(path, seen);
            ASSERT_TRUE(writeFileAtomically(path, "mine"));
            EXPECT_EQ(folder.read("Note.md"), "mine");
            ASSERT_EQ(guard.conflictCopies().size(), 1);
            const QString copy = QFileInfo(guard.conflictCopies().front().path).fileName();
            EXPECT_TRUE(QRegularExpression(R"(^Note \(conflict \d{4}-\d\d-\d\d \d{6}\)\.md$)")
                            .match(copy)
                            .hasMatch())
                << copy.toStdString();
            EXPECT_EQ(folder.read(copy), row.outsideVersion);
            EXPECT_EQ(entriesOf(folder.path()), (QStringList{copy, "Note.md"}));
            EXPECT_EQ(guard.written(), FileIdentity::of(path));
        }
    }
}

// Gives the bytes at path another identity, as the clock, a sync tool or a
// re-mount does; the bytes stay.
void touchLater(const QString& path) {
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    const struct timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void rewriteInPlace(const QString& path) {
    const QByteArray bytes = readAll(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    touchLater(path);
}

// `touch`, a sync tool writing the file back unchanged and a re-mount change
// the identity of a version but not its bytes: it is still the one the caller
// read, or last wrote, and is replaced without a copy.
TEST(SaveGuard, TheSameBytesUnderANewIdentityAreNoConflict) {
    struct Row {
        const char* name;
        std::function<void(const QString& path)> change;
    };
    const Row rows[] = {
        {"touched", touchLater},
        {"rewritten unchanged", rewriteInPlace},
        {"given a new inode", giveNewInode},
    };
    for (const FileSystem fileSystem : fileSystems) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(nameOf(fileSystem)) + ", " + row.name);
            TemporaryFolder folder;
            std::optional<LimitedFileSystem> limited;
            limit(limited, fileSystem, folder);
            const QString path = folder.write("Note.md", "as read");
            std::optional<FileIdentity> seen = FileIdentity::of(path)->withContent("as read");

            row.change(path);
            {
                const SaveGuard guard(path, seen);
                ASSERT_TRUE(writeFileAtomically(path, "first save"));
                EXPECT_TRUE(guard.conflictCopies().isEmpty());
                seen = guard.written();
            }
            ASSERT_TRUE(waitForSavesToSettle(folder.path()));
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
            row.change(path);
            const SaveGuard guard(path, seen);
            ASSERT_TRUE(writeFileAtomically(path, "second save"));
            EXPECT_TRUE(guard.conflictCopies().isEmpty());
            ASSERT_TRUE(waitForSavesToSettle(folder.path()));
            EXPECT_EQ(folder.read("Note.md"), "second save");
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
        }
    }
}

// Two writes within one tick of the clock at one length leave the identity
// the caller saw: the time, size and inode of the note are the same, its
// bytes are not. They are kept as a conflict copy, not taken for the version
// the caller read.
TEST(SaveGuard, OtherBytesUnderTheSameIdentityAreKeptAsAConflictCopy) {
    for (const FileSystem fileSystem : fileSystems) {
        SCOPED_TRACE(nameOf(fileSystem));
        TemporaryFolder folder;
        std::optional<LimitedFileSystem> limited;
        limit(limited, fileSystem, folder);
        const QString path = folder.write("Note.md", "read earlier");
        const auto seen = FileIdentity::of(path)->withContent("read earlier");
        rewriteWithinOneTick(path, "their change");

        const SaveGuard guard(path, seen);
        ASSERT_TRUE(writeFileAtomically(path, "mine"));
        ASSERT_TRUE(waitForSavesToSettle(folder.path()));
        const QStringList copies = entriesOf(folder.path()).filter(" (conflict ");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(folder.read(copies[0]), "their change");
        EXPECT_EQ(folder.read("Note.md"), "mine");
        EXPECT_EQ(entriesOf(folder.path()), (QStringList{copies[0], "Note.md"}));
    }
}

// Keeps the application's background pool busy until opened: more work
// waits in front of anything queued meanwhile than the pool has threads.
class BackgroundPoolHold {
public:
    BackgroundPoolHold() {
        for (int work = 0; work < heldWork; ++work) {
            dispatch::runInBackground([gate = gate_] { gate->acquire(); });
        }
    }
    ~BackgroundPoolHold() { gate_->release(heldWork); }

private:
    static constexpr int heldWork = 1024;
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
};

// However long the note, the saving thread does not read the version its
// save displaced: the write returns while the background pool is held, with
// that version waiting under the write's temporary name, where a listing of
// the folder leaves it alone, and it goes once the pool runs.
TEST(SaveGuard, TheDisplacedBytesAreReadInTheBackground) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "read earlier");
    {
        const BackgroundPoolHold hold;
        const SaveGuard guard(path, FileIdentity::of(path)->withContent("read earlier"));
        ASSERT_TRUE(writeFileAtomically(path, "mine"));
        EXPECT_EQ(folder.read("Note.md"), "mine");
        const QStringList waiting = entriesOf(folder.path()).filter(".write-");
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_EQ(folder.read(waiting[0]), "read earlier");
        setAge(folder.filePath(waiting[0]), 2 * int(staleWriteTemporaryAge.count()));
        settleStaleWriteTemporaries(QFile::encodeName(folder.path()));
        EXPECT_EQ(entriesOf(folder.path()), (QStringList{waiting[0], "Note.md"}));
    }
    ASSERT_TRUE(waitForSavesToSettle(folder.path()));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
}

// The copy of a note reached through a symbolic link goes into the folder the
// person sees, beside the link and named after it, not beside the file the
// link names (which may lie outside every source).
TEST(SaveGuard, ALinkedNotesConflictCopyGoesBesideTheLink) {
    for (const FileSystem fileSystem : fileSystems) {
        SCOPED_TRACE(nameOf(fileSystem));
        TemporaryFolder folder;
        std::optional<LimitedFileSystem> limited;
        limit(limited, fileSystem, folder);
        const QString real = folder.write("elsewhere/Note.md", "read earlier");
        ASSERT_TRUE(QDir().mkpath(folder.filePath("notes")));
        const QString link = folder.filePath("notes/Plan.md");
        ASSERT_EQ(::symlink("../elsewhere/Note.md", QFile::encodeName(link).constData()), 0);
        const auto seen = FileIdentity::of(link);
        replaceByRename(real, "theirs");

        const SaveGuard guard(link, seen);
        ASSERT_TRUE(writeFileAtomically(link, "mine"));
        EXPECT_EQ(folder.read("elsewhere/Note.md"), "mine");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        ASSERT_EQ(guard.conflictCopies().size(), 1);
        EXPECT_EQ(QFileInfo(guard.conflictCopies().front().path).absolutePath(),
                  folder.filePath("notes"));
        EXPECT_TRUE(QFileInfo(guard.conflictCopies().front().path)
                        .fileName()
                        .startsWith("Plan (conflict "));
        EXPECT_EQ(readAll(guard.conflictCopies().front().path), "theirs");
        EXPECT_EQ(entriesOf(folder.filePath("elsewhere")), QStringList{"Note.md"});
    }
}

// A link into another file system: the copy cannot be a rename there, so the
// version's bytes are copied beside the link.
TEST(SaveGuard, ALinkedNotesConflictCopyCrossesFileSystems) {
    TemporaryFolder folder;
    QTemporaryDir other(QStringLiteral("/dev/shm/quillmar-test-XXXXXX"));
    struct stat here {};
    struct stat there {};
    if (!other.isValid() || ::stat(QFile::encodeName(folder.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the same one as "
                     << folder.path().toStdString();
    }
    const QString real = other.filePath("Note.md");
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("read earlier");
    file.close();
    const QString link = folder.filePath("Plan.md");
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()),
              0);
    const auto seen = FileIdentity::of(link);
    replaceByRename(real, "theirs");

    const SaveGuard guard(link, seen);
    ASSERT_TRUE(writeFileAtomically(link, "mine"));
    EXPECT_EQ(readAll(real), "mine");
    ASSERT_EQ(guard.conflictCopies().size(), 1);
    EXPECT_EQ(QFileInfo(guard.conflictCopies().front().path).absolutePath(), folder.path());
    EXPECT_EQ(readAll(guard.conflictCopies().front().path), "theirs");
    EXPECT_EQ(entriesOf(other.path()), QStringList{"Note.md"});
}

// A shared folder, or another user's, that the person may not write, holding
// a note they may: no file can be made beside the note, so the save writes
// the note in place, after the same look at the version on disk. A version
// the caller has not seen cannot be kept as a copy in that folder: it is left
// as it is, and the save fails.
TEST(SaveGuard, ANoteInAFolderThatCannotBeWrittenIsWrittenInPlace) {
    TemporaryFolder folder;
    const QString path = folder.write("shared/Note.md", "a longer text, read earlier");
    const QByteArray shared = QFile::encodeName(folder.filePath("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0555), 0);
    std::optional<FileIdentity> written;
    std::expected<void, FileError> first;
    std::expected<void, FileError> afterTheirs;
    {
        test::UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        {
            const SaveGuard guard(path, FileIdentity::of(path));
            first = writeFileAtomically(path, "mine");
            written = guard.written();
        }
        ASSERT_TRUE(first) << first.error().description.toStdString();
        EXPECT_EQ(folder.read("shared/Note.md"), "mine");
        EXPECT_EQ(written, FileIdentity::of(path));

        appendInPlace(path, ", and theirs");
        const SaveGuard guard(path, written);
        afterTheirs = writeFileAtomically(path, "mine, later");
        EXPECT_TRUE(guard.conflictCopies().isEmpty());
    }
    ASSERT_EQ(::chmod(shared.constData(), 0755), 0);

    ASSERT_FALSE(afterTheirs);
    EXPECT_EQ(afterTheirs.error().path, path);
    EXPECT_TRUE(afterTheirs.error().description.contains(path))
        << afterTheirs.error().description.toStdString();
    EXPECT_EQ(folder.read("shared/Note.md"), "mine, and theirs");
    EXPECT_EQ(entriesOf(folder.filePath("shared")), QStringList{"Note.md"});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
}

// A write that only replaces its file, whose file the program renames away
// just before the new file would take its place, fails with ENOENT and makes
// nothing at the old path: the renamed file keeps its bytes, and no
// temporary file stays. Where names cannot be exchanged the file is looked
// for just before the rename. At the new path it replaces the file as any
// write does.
TEST(SaveGuard, AWriteThatOnlyReplacesMakesNoFileWhereItsFileWasRenamedAway) {
    for (const FileSystem fileSystem : fileSystems) {
        for (const bool checksVersion : {true, false}) {
            SCOPED_TRACE(nameOf(fileSystem));
            SCOPED_TRACE(checksVersion ? "checks the version" : "expects nothing");
            TemporaryFolder folder;
            const QString path = folder.write("Chat.llm", "read earlier");
            const QString renamed = folder.filePath("Titled.llm");
            std::optional<LimitedFileSystem> limited;
            limit(limited, fileSystem, folder);
            const auto write = [&](const QString& at) {
                std::optional<SaveGuard> guard;
                if (checksVersion) {
                    guard.emplace(at, FileIdentity::of(at));
                } else {
                    guard.emplace(at);
                }
                guard->setReplacesOnly();
                return writeFileAtomically(at, "mine");
            };
            {
                bool moved = false;
                const BeforeEachExchange renameAway(folder.path(), [&] {
                    if (!std::exchange(moved, true)) {
                        QFile::rename(path, renamed);
                    }
                });
                const auto written = write(path);
                ASSERT_TRUE(moved);
                ASSERT_FALSE(written);
                EXPECT_EQ(written.error().code, ENOENT);
            }
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"Titled.llm"});
            EXPECT_EQ(folder.read("Titled.llm"), "read earlier");

            ASSERT_TRUE(write(renamed));
            EXPECT_EQ(entriesOf(folder.path()), QStringList{"Titled.llm"});
            EXPECT_EQ(folder.read("Titled.llm"), "mine");
        }
    }
}

// Lines of a note, as many as fill length bytes exactly.
QByteArray noteOfLength(const char* word, qsizetype length) {
    QByteArray bytes;
    for (int line = 0; bytes.size() < length; ++line) {
        bytes += word + QByteArray(" line ") + QByteArray::number(line) + '\n';
    }
    bytes.truncate(length);
    return bytes;
}

// A note the person may write, in a folder of the drive that they may not:
// saves are written in place. The drive is full and cannot claim room ahead
// of a write (exFAT through FUSE has no fallocate): the save fails before an
// old byte is overwritten, and once room is freed the next save, expecting
// the version read as before, writes the whole text.
TEST(SaveGuard, AFullDriveFailsAWriteInPlaceBeforeTheNoteIsTouched) {
    {
        const test::UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
    }
    TemporaryFolder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString mountPoint = folder.filePath("drive");
    // Folders the person may not write, files they may.
    const test::ExfatDrive drive(folder.filePath("drive.img"), mountPoint,
                                 {8 << 20, "dmask=0222,fmask=0000"});
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    const QString path = mountPoint + "/Note.md";
    // Whole clusters of the drive, so that one byte more needs another, and
    // more than one write request of FUSE, so that the file system takes the
    // first ones, which need no room, before one fails.
    const QByteArray old = noteOfLength("old", 512 << 10);
    const QByteArray mine = noteOfLength("mine", 3 * old.size());
    folder.write("drive/Note.md", old);
    const auto seen = FileIdentity::of(path)->withContent(old);
    const auto filler = test::fillDrive(mountPoint);
    ASSERT_TRUE(filler) << filler.error().toStdString();

    const auto save = [&] {
        const test::UnprivilegedFileAccess unprivileged;
        const SaveGuard guard(path, seen);
        return writeFileAtomically(path, mine);
    };
    const auto whenFull = save();
    ASSERT_FALSE(whenFull);
    EXPECT_EQ(whenFull.error().code, ENOSPC);
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(entriesOf(mountPoint), (QStringList{".filler", "Note.md"}));

    ASSERT_TRUE(QFile::remove(*filler));
    const auto afterRoomFreed = save();
    ASSERT_TRUE(afterRoomFreed) << afterRoomFreed.error().description.toStdString();
    EXPECT_EQ(readAll(path), mine);
    EXPECT_EQ(entriesOf(mountPoint), QStringList{"Note.md"});
}

// A write in place that fails part way (an I/O error) leaves the note partly
// rewritten. The guard tells what it left, so that a save expecting that
// writes the whole text again; a version another program writes over it
// later is still not overwritten.
TEST(SaveGuard, AWriteInPlaceThatFailsPartWayTellsWhatItLeft) {
    TemporaryFolder folder;
    const QByteArray old = noteOfLength("old", 4000);
    // As long as the old text, so that no room is claimed: the write
    // overwrites from the first byte on.
    const QByteArray mine = noteOfLength("mine", old.size());
    const QString path = folder.write("shared/Note.md", old);
    const QByteArray shared = QFile::encodeName(folder.filePath("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0555), 0);
    // Saves text over the version expected, failing after 1000 bytes.
    const auto failPartWay = [&](const QByteArray& text,
                                 const std::optional<FileIdentity>& expected,
                                 std::optional<FileIdentity>& left) {
        const test::FailingWrite failing(path, 1000);
        const SaveGuard guard(path, expected);
        const auto written = writeFileAtomically(path, text);
        ASSERT_TRUE(failing.hasFailed());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, EIO);
        left = guard.partlyWritten();
    };
    {
        test::UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        std::optional<FileIdentity> left;
        failPartWay(mine, FileIdentity::of(path)->withContent(old), left);
        const QByteArray mixed = mine.first(1000) + old.sliced(1000);
        ASSERT_EQ(readAll(path), mixed);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->contentDigest, FileIdentity::digestOf(mixed));

        {
            const SaveGuard guard(path, left);
            const auto again = writeFileAtomically(path, mine);
            ASSERT_TRUE(again) << again.error().description.toStdString();
        }
        EXPECT_EQ(readAll(path), mine);

        failPartWay(old, FileIdentity::of(path)->withContent(mine), left);
        appendInPlace(path, ", and theirs");
        const SaveGuard guard(path, left);
        EXPECT_FALSE(writeFileAtomically(path, mine));
    }
    ASSERT_EQ(::chmod(shared.constData(), 0755), 0);
    EXPECT_EQ(readAll(path), old.first(1000) + mine.sliced(1000) + ", and theirs");
    EXPECT_EQ(entriesOf(folder.filePath("shared")), QStringList{"Note.md"});
}

TEST(SaveGuard, GuardsOnlyItsOwnFile) {
    TemporaryFolder folder;
    const QString guarded = folder.write("Guarded.md", "a");
    const QString other = folder.write("Other.md", "b");
    const SaveGuard guard(guarded, std::nullopt);
    ASSERT_TRUE(writeFileAtomically(other, "c"));
    EXPECT_TRUE(guard.conflictCopies().isEmpty());
    EXPECT_FALSE(guard.written());
    EXPECT_EQ(entriesOf(folder.path()), (QStringList{"Guarded.md", "Other.md"}));
}

TEST(ConflictCopy, NamesTheCopyAfterTheFileAndTheTime) {
    const QDateTime time(QDate(2026, 1, 5), QTime(14, 22, 33));
    EXPECT_EQ(ConflictCopy::fileName("Plan.md", time), "Plan (conflict 2026-01-05 142233).md");
    EXPECT_EQ(ConflictCopy::fileName("Plan.md", time, 2), "Plan (conflict 2026-01-05 142233).2.md");
    EXPECT_EQ(ConflictCopy::fileName("README", time), "README (conflict 2026-01-05 142233)");
    EXPECT_EQ(ConflictCopy::fileName("a.tar.gz", time), "a.tar (conflict 2026-01-05 142233).gz");
    EXPECT_EQ(ConflictCopy::fileName(".hidden", time), ".hidden (conflict 2026-01-05 142233)");
    EXPECT_EQ(ConflictCopy::fileName("Plan.md", time, 0, ConflictCopy::Reason::unsaved),
              "Plan (unsaved 2026-01-05 142233).md");
    EXPECT_LE(QFile::encodeName(ConflictCopy::fileName(QString(300, u'é') + ".md", time)).size(),
              255);
}

TEST(ConflictCopy, NeverReplacesAnExistingCopy) {
    TemporaryFolder folder;
    const QDateTime time(QDate(2026, 1, 5), QTime(14, 22, 33));
    const QString note = folder.write("Plan.md", "current");
    folder.write("Plan (conflict 2026-01-05 142233).md", "first conflict");
    const QString displaced = folder.write(".displaced", "second conflict");

    const auto copy =
        ConflictCopy::moveBeside(QFile::encodeName(displaced), QFile::encodeName(note), time);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(QFile::decodeName(*copy)).fileName(),
              "Plan (conflict 2026-01-05 142233).1.md");
    EXPECT_EQ(folder.read("Plan (conflict 2026-01-05 142233).md"), "first conflict");
    EXPECT_EQ(folder.read("Plan (conflict 2026-01-05 142233).1.md"), "second conflict");
}

// Text that could not be saved is kept in a new file, never over another.
TEST(ConflictCopy, AnUnsavedCopyIsANewFile) {
    TemporaryFolder folder;
    const QDateTime time(QDate(2026, 1, 5), QTime(14, 22, 33));
    folder.write("Plan (unsaved 2026-01-05 142233).md", "kept earlier");

    const auto copy = ConflictCopy::createUnsaved(QFile::encodeName(folder.filePath("Plan.md")),
                                                  "kept now", time);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(QFile::decodeName(*copy)).fileName(),
              "Plan (unsaved 2026-01-05 142233).1.md");
    EXPECT_EQ(folder.read("Plan (unsaved 2026-01-05 142233).md"), "kept earlier");
    EXPECT_EQ(folder.read("Plan (unsaved 2026-01-05 142233).1.md"), "kept now");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Plan.md")));
}

// What a killed save left behind is settled once it is old enough to belong
// to no save under way: removed when it holds the note's own bytes, kept as
// the note's conflict copy when it holds anything else (a version the save
// had displaced keeps its own old time), and the note again when nothing is
// beside it (the save had moved the note aside). Names that are not exactly
// ours stay.
TEST(StaleWriteTemporaries, AreRemovedOnlyWhenTheyHoldTheNotesBytes) {
    TemporaryFolder folder;
    folder.write("Note.md", "the note");
    const int old = 2 * int(staleWriteTemporaryAge.count());
    enum class Outcome { removed, keptAsCopy, restored, stays };
    struct Row {
        QString name;
        int age;
        QByteArray bytes;
        Outcome outcome;
    };
    const QList<Row> rows = {
        {".Note.md.write-0123456789abcdef", old, "the note", Outcome::removed},
        {".Note.md.write-00000000000000a1", old, "a displaced version", Outcome::keptAsCopy},
        {".Note.md.write-00000000000000a2", 0, "a save under way", Outcome::stays},
        {".Gone.md.write-00000000000000a3", old, "nothing beside it", Outcome::restored},
        // Not exactly how our names look: the person's own files.
        {".Note.md.write-1f2e3d", old, "the note", Outcome::stays},
        {".Note.md.write-0123456789ABCDEF", old, "the note", Outcome::stays},
        {".Note.md.write-0123456789abcdef0", old, "the note", Outcome::stays},
        {".Note.md.rename-0123456789abcdef", old, "the note", Outcome::stays},
        {"Note.md.write-0123456789abcdef", old, "the note", Outcome::stays},
        {".write-0123456789abcdef", old, "the note", Outcome::stays},
    };
    for (const Row& row : rows) {
        setAge(folder.write(row.name, row.bytes), row.age);
    }
    const QString folderName = ".Folder.write-0123456789abcde0";
    ASSERT_TRUE(QDir(folder.path()).mkdir(folderName));
    setAge(folder.filePath(folderName), old);
    const QString linkName = ".Note.md.write-0123456789abcde1";
    ASSERT_TRUE(QFile::link(folder.filePath("Note.md"), folder.filePath(linkName)));
    setAge(folder.filePath(linkName), old);

    settleStaleWriteTemporaries(QFile::encodeName(folder.path()));

    QStringList copies = entriesOf(folder.path()).filter(QStringLiteral("(conflict "));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(folder.filePath(row.name)), row.outcome == Outcome::stays);
        if (row.outcome == Outcome::keptAsCopy) {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_TRUE(copies[0].startsWith("Note (conflict "));
            EXPECT_EQ(folder.read(copies.takeFirst()), row.bytes);
        }
    }
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(folder.read("Note.md"), "the note");
    EXPECT_EQ(folder.read("Gone.md"), "nothing beside it");
    EXPECT_TRUE(QFileInfo(folder.filePath(folderName)).isDir());
    EXPECT_TRUE(QFileInfo(folder.filePath(linkName)).isSymLink());
}

// A listing of the folder may come while a save has exchanged the names
// and not yet settled: the temporary name then holds the version the save
// displaced, with that version's own time, long past. It is the save's to
// settle, not an old temporary to clear away or keep as a copy.
TEST(StaleWriteTemporaries, ASaveUnderWayIsLeftToItself) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "last week's text");
    setAge(path, 7 * 24 * 3600);
    const SaveGuard guard(path, FileIdentity::of(path));
    QStringList seenBetween;
    const AfterEachExchange listing(folder.path(), [&] {
        seenBetween = entriesOf(folder.path());
        settleStaleWriteTemporaries(QFile::encodeName(folder.path()));
    });

    ASSERT_TRUE(writeFileAtomically(path, "today's text"));

    EXPECT_EQ(seenBetween.filter(QStringLiteral(".write-")).size(), 1);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
    EXPECT_EQ(folder.read("Note.md"), "today's text");
    EXPECT_TRUE(guard.conflictCopies().isEmpty());
}

// What the held save of StaleWriteTemporariesChild writes when it has
// exchanged the names.
constexpr char exchangedMark[] = "held after the exchange";

// Run only as a child process by the test below: another running copy of the
// application saves the note at QUILLMAR_HELD_SAVE, and holds still after the
// exchange of names until a line comes on its standard input.
TEST(StaleWriteTemporariesChild, DISABLED_SavesHeldAfterTheExchange) {
    const QString path = qEnvironmentVariable("QUILLMAR_HELD_SAVE");
    ASSERT_FALSE(path.isEmpty());
    const SaveGuard guard(path, FileIdentity::of(path));
    const AfterEachExchange held(QFileInfo(path).absolutePath(), [] {
        std::printf("\n%s\n", exchangedMark);
        std::fflush(stdout);
        char line[2];
        (void)std::fgets(line, sizeof line, stdin);
    });
    ASSERT_TRUE(writeFileAtomically(path, "today's text"));
    EXPECT_TRUE(guard.conflictCopies().isEmpty());
}

// The same with the save in another process: a second window of the
// application, or the person's second login, lists the folder meanwhile.
TEST(StaleWriteTemporaries, ASaveUnderWayInAnotherProcessIsLeftToItself) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "last week's text");
    setAge(path, 7 * 24 * 3600);
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMAR_HELD_SAVE"), path);
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=StaleWriteTemporariesChild.*")});
    QByteArray output;
    ASSERT_TRUE(test::waitUntil([&] {
        output += other.readAllStandardOutput();
        return output.contains(exchangedMark) || other.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(output.contains(exchangedMark)) << output.toStdString();

    const QStringList seenBetween = entriesOf(folder.path());
    settleStaleWriteTemporaries(QFile::encodeName(folder.path()));
    const QStringList afterListing = entriesOf(folder.path());
    other.write("\n");
    ASSERT_TRUE(test::waitUntil([&] { return other.state() == QProcess::NotRunning; }));
    output += other.readAll();

    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(seenBetween.filter(QStringLiteral(".write-")).size(), 1);
    EXPECT_EQ(afterListing, seenBetween);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
    EXPECT_EQ(folder.read("Note.md"), "today's text");
}

TEST(StaleWriteTemporaries, AFailedSaveLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "there first");
    EXPECT_FALSE(createFileAtomically(path, "new"));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
    EXPECT_EQ(folder.read("Note.md"), "there first");
}

} // namespace
} // namespace quillmar
