#include "platform/core/AtomicWrite.h"

#include "platform/core/ConflictCopy.h"
#include "platform/core/Dispatch.h"
#include "platform/core/DisplacedVersion.h"
#include "platform/core/PosixFile.h"
#include "platform/core/ReadLease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <dirent.h>
#include <expected>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillmar {

// The writer's access to the guard of a write.
struct SaveGuardAccess {
    static bool checksVersion(const SaveGuard& guard) { return guard.checksVersion_; }
    static bool replacesOnly(const SaveGuard& guard) { return guard.replacesOnly_; }
    static const std::optional<FileIdentity>& expected(const SaveGuard& guard) {
        return guard.expected_;
    }
    static const std::optional<FileIdentity>& versionOnDisk(const SaveGuard& guard) {
        return guard.versionOnDisk_;
    }
    static const SaveGuard::Settlement& settlement(const SaveGuard& guard) {
        return guard.settlement_;
    }
    static void recordConflictCopy(SaveGuard& guard, const QByteArray& copy,
                                   KeptConflictCopy::Reason reason) {
        guard.conflictCopies_.append({QFile::decodeName(copy), reason});
    }
    static void recordJudgedBeforeRename(SaveGuard& guard) { guard.judgedBeforeRename_ = true; }
    // A later write in the same guard expects what this one wrote.
    static void recordWrite(SaveGuard& guard, const FileIdentity& written) {
        guard.written_ = written;
        guard.expected_ = written;
    }
    // And what this one left in the file when it failed part way.
    static void recordPartlyWritten(SaveGuard& guard, const FileIdentity& left) {
        guard.partlyWritten_ = left;
        guard.expected_ = left;
    }
};

namespace {

thread_local SaveGuard* innermostGuard = nullptr;

QString writeFailedMessage() {
    //: Error description when saving a file failed; %1 is the file's path
    return QCoreApplication::translate("FileError", "Could not save the file “%1”.");
}

QString existsMessage() {
    //: Error description when a new file could not be created because an item took its
    //: place; %1 is the file's path
    return QCoreApplication::translate("FileError",
                                       "Could not create the file “%1”: something else is there.");
}

FileError notRegularFileToSaveError(const QString& path) {
    return {
        EINVAL, path,
        //: Error description when the file to save is a pipe, a device, a folder or
        //: another special file, which is left as it is; %1 is the file's path
        QCoreApplication::translate("FileError", "Could not save “%1”: it is not a regular file.")
            .arg(path)};
}

// The permissions open() gives a new file: 0666 less the process's umask,
// which only /proc tells without changing it (umask() sets it, and another
// thread creating a file in between would get the wrong one).
mode_t newFileMode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint parsed = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok) {
                        mask = mode_t(parsed);
                    }
                }
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The name of a temporary file this process writes, from before the file
// exists until the write has settled. A listing that meets a temporary file
// of a write under way leaves it alone whatever its age: after the exchange
// of names it holds the version it displaced, with that version's own older
// time. Names carry 64 random bits, so the name alone tells them apart.
//
// It also keeps open a descriptor of the written file that carries the mark
// for other processes (markInUse()), so that a displaced version still being
// checked in the background stays marked until it is settled.
class TemporaryInUse {
public:
    TemporaryInUse() = default;
    TemporaryInUse(TemporaryInUse&& other) noexcept
        : name_(std::exchange(other.name_, QByteArray()))
        , marked_(std::exchange(other.marked_, {})) {}
    TemporaryInUse& operator=(TemporaryInUse&&) = delete;
    TemporaryInUse(const TemporaryInUse&) = delete;
    TemporaryInUse& operator=(const TemporaryInUse&) = delete;
    ~TemporaryInUse() { release(); }

    void hold(const QByteArray& path) {
        release();
        name_ = path.mid(path.lastIndexOf('/') + 1);
        const std::lock_guard lock(mutex());
        names().insert(name_);
    }

    // Keeps the mark of the open file description behind fd until the
    // write has settled.
    void keepMarked(int fd) {
        if (fd >= 0) {
            if (const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); kept >= 0) {
                marked_.append(kept);
            }
        }
    }

    static bool isHeld(QByteArrayView name) {
        const std::lock_guard lock(mutex());
        return names().contains(name.toByteArray());
    }

private:
    void release() {
        for (const int fd : std::exchange(marked_, {})) {
            ::close(fd);
        }
        if (!name_.isEmpty()) {
            const std::lock_guard lock(mutex());
            names().remove(name_);
            name_.clear();
        }
    }
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static QSet<QByteArray>& names() {
        static QSet<QByteArray> held;
        return held;
    }

    QByteArray name_;
    QList<int> marked_;
};

// Marks the open file as part of a save under way for other processes too
// (another running copy of the application, on this computer or, in a
// shared folder, on another): an open file description lock, which lasts
// while the descriptor is open and ends with it, also when the process is
// killed, and which network file systems pass on to the server. A file
// system without locks leaves the file unmarked; the listing then goes by
// its age alone.
void markInUse(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether a save under way, of this process or another, marked the file at
// path (markInUse()); none where that cannot be told (the file system keeps
// no locks). Looks without taking a lock, so that nothing else that locks
// the file is kept waiting.
std::optional<bool> markOf(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool canTell = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
    ::close(fd);
    return canTell ? std::optional(probe.l_type != F_UNLCK) : std::nullopt;
}

bool isMarkedInUse(const QByteArray& path) {
    return markOf(path).value_or(false);
}

// Creates a new hidden file beside target that only its owner may read; returns its
// descriptor, or -1 with errno set. inUse holds its name.
int createTemporarySibling(const QByteArray& target, QByteArray& temporaryName,
                           TemporaryInUse& inUse) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = posix::hiddenSiblingPath(target, "write");
        inUse.hold(temporaryName);
        const int fd =
            ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Removes the temporary file of a write that failed, but only while it is
// the file written: a placement that exchanged it with the version on disk
// and could not put that back leaves the other program's text there, which
// must not go.
void removeIfWritten(const QByteArray& temporaryName, const struct stat& written) {
    struct stat current {};
    if (written.st_ino == 0 ||
        (::lstat(temporaryName.constData(), &current) == 0 && current.st_ino == written.st_ino &&
         current.st_dev == written.st_dev)) {
        ::unlink(temporaryName.constData());
    }
}

// Puts the written temporary file in place of target; 0 or an errno. A
// placement that leaves something under the temporary name for later takes
// over inUse.
using Placement = std::function<int(const QByteArray& temporary, const QByteArray& target,
                                    TemporaryInUse& inUse)>;

// Why a file could not be made beside the one to write: the folder refuses
// new entries to this process (its permissions, an immutable folder), though
// the file itself may still be writable.
bool folderRefusesNewFiles(int error) {
    return error == EACCES || error == EPERM;
}

// Another way to write the file, for when the folder refuses the temporary
// file (folderRefusesNewFiles()).
using WriteWithoutTemporary = std::function<std::expected<FileIdentity, FileError>()>;

// Writes bytes, flushed to disk, to a new hidden file beside target and puts
// it in place with place; only then does it get the given permissions, so
// that while it is a temporary file no one else may read it (it may hold a
// secret note's text before the note was sealed). No temporary file remains
// either way. Where the folder refuses the temporary file, withoutTemporary
// (when given) writes instead. Returns the identity of the written file.
std::expected<FileIdentity, FileError> writeBeside(const QString& path, const QByteArray& target,
                                                   QByteArrayView bytes, mode_t mode,
                                                   const Placement& place,
                                                   const WriteWithoutTemporary& withoutTemporary) {
    QByteArray temporaryName;
    TemporaryInUse inUse;
    const int fd = createTemporarySibling(target, temporaryName, inUse);
    if (fd < 0) {
        const int error = errno;
        if (withoutTemporary && folderRefusesNewFiles(error)) {
            return withoutTemporary();
        }
        return std::unexpected(FileError::fromErrno(error, path, writeFailedMessage()));
    }
    // A read-only descriptor marks the new file as in use until the save has
    // settled: before the exchange of names it is the temporary file, after
    // it the file at target, beside the displaced version. It also gives the
    // file its permissions once it is in place; closing it is no write, so
    // watchers of the folder see the write end under the hidden name and
    // then the rename, as before.
    const int keeper = ::open(temporaryName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (keeper >= 0) {
        markInUse(keeper);
        inUse.keepMarked(keeper);
    }
    struct stat written {};
    const bool complete =
        keeper >= 0 && posix::writeAll(fd, bytes) && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    int error = complete ? 0 : errno;
    // fsync() has reported any error of the content already.
    ::close(fd);
    if (error == 0) {
        error = place(temporaryName, target, inUse);
    }
    if (error == 0) {
        // The content is in place; a file left private by a failure here
        // loses nothing.
        (void)::fchmod(keeper, mode);
    }
    if (keeper >= 0) {
        ::close(keeper);
    }
    if (error != 0) {
        removeIfWritten(temporaryName, written);
        if (error == EEXIST) {
            return std::unexpected(FileError::fromErrno(error, path, existsMessage()));
        }
        return std::unexpected(FileError::fromErrno(error, path, writeFailedMessage()));
    }
    posix::syncParentFolder(target);
    return FileIdentity::fromStatus(written).withContent(bytes);
}

int replace(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int placeWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    return posix::renameWithoutReplacing(from, to, /*isFolder=*/false);
}

// Whether the file at path is the version the guard's caller last read or
// wrote (FileIdentity::sameVersionAs()).
bool isExpected(const SaveGuard& guard, const QByteArray& path, const struct stat& status) {
    const auto& expected = SaveGuardAccess::expected(guard);
    return expected && expected->sameVersionAs(path, status);
}

// Whether the version at path is the one the guard's caller last read or
// wrote, looked at when called, with that version taken along (the guard may
// be gone by then).
displaced::IsExpected judgeAgainst(const std::optional<FileIdentity>& expected,
                                   const QByteArray& path) {
    return [expected, path] {
        struct stat status {};
        return expected && ::lstat(path.constData(), &status) == 0 &&
               expected->sameVersionAs(path, status);
    };
}

// Settles, off the saving thread, a displaced version that cannot be settled
// at once (displaced::removeOnceSettled()): removed when it is the expected
// one and nobody writes into it any more, else kept as the conflict copy
// beside seen. One that cannot be moved stays under its temporary name,
// which the next listing of the folder keeps as a conflict copy, since its
// bytes are not the file's.
void settleInBackground(const QByteArray& temporary, const QByteArray& seen,
                        displaced::IsExpected isExpected, TemporaryInUse& inUse,
                        SaveGuard::Settlement settlement) {
    // The name stays the save's until the work is done: a listing of the
    // folder meanwhile leaves it alone, also in another process, which the
    // displaced version's own mark tells.
    if (const int displacedVersion =
            ::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        displacedVersion >= 0) {
        markInUse(displacedVersion);
        inUse.keepMarked(displacedVersion);
        ::close(displacedVersion);
    }
    auto held = std::make_shared<TemporaryInUse>(std::move(inUse));
    dispatch::runInBackground([temporary, seen, isExpected = std::move(isExpected), held,
                               settlement = std::move(settlement)] {
        std::optional<KeptConflictCopy> copy;
        const displaced::Settled settled = displaced::removeOnceSettled(temporary, isExpected);
        if (settled != displaced::Settled::removed) {
            if (const auto moved =
                    ConflictCopy::moveBeside(temporary, seen, QDateTime::currentDateTime())) {
                copy = KeptConflictCopy{QFile::decodeName(*moved),
                                        settled == displaced::Settled::stillWritten
                                            ? KeptConflictCopy::Reason::heldOpen
                                            : KeptConflictCopy::Reason::changed};
            }
        }
        if (settlement) {
            settlement(copy);
        }
    });
}

int exchange(const QByteArray& first, const QByteArray& second) {
    return ::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(),
                       RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

// After the exchange the temporary name holds what was at target: removed
// when it is the version the caller saw and nobody writes into it any more,
// else kept as the conflict copy beside seen, the path the caller wrote to.
// Where its bytes tell, or its writers must be waited for, that is decided
// in the background. What cannot be kept (not a regular file, or no free
// name) is swapped back.
int settleDisplaced(const QByteArray& temporary, const QByteArray& target, const QByteArray& seen,
                    SaveGuard& guard, TemporaryInUse& inUse) {
    struct stat displacedStatus {};
    if (::lstat(temporary.constData(), &displacedStatus) != 0) {
        return 0; // gone already: nothing to keep
    }
    // A guard that only keeps the file from being made anew replaces the file
    // that is there.
    if (!SaveGuardAccess::checksVersion(guard) && S_ISREG(displacedStatus.st_mode)) {
        ::unlink(temporary.constData());
        return 0;
    }
    const auto& expected = SaveGuardAccess::expected(guard);
    const auto& settlement = SaveGuardAccess::settlement(guard);
    auto reason = KeptConflictCopy::Reason::changed;
    if (S_ISREG(displacedStatus.st_mode)) {
        const displaced::IsExpected isExpectedNow = judgeAgainst(expected, temporary);
        if (expected && expected->contentDigest) {
            settleInBackground(temporary, seen, isExpectedNow, inUse, settlement);
            return 0;
        }
        const displaced::Verdict verdict = displaced::settleAtOnce(temporary, isExpectedNow);
        if (verdict == displaced::Verdict::removed) {
            return 0;
        }
        if (verdict != displaced::Verdict::notExpected) {
            if (settlement) {
                settleInBackground(temporary, seen, isExpectedNow, inUse, settlement);
                return 0;
            }
            // Nobody hears of an outcome later: the identity decides now
            // where writers cannot be told, as it always could, and a
            // version someone still writes into is kept.
            if (verdict == displaced::Verdict::writersUnknown && isExpectedNow()) {
                ::unlink(temporary.constData());
                return 0;
            }
            if (verdict == displaced::Verdict::othersAreWriting) {
                reason = KeptConflictCopy::Reason::heldOpen;
            }
        }
    }
    int error = EEXIST;
    if (S_ISREG(displacedStatus.st_mode)) {
        const auto copy = ConflictCopy::moveBeside(temporary, seen, QDateTime::currentDateTime());
        if (copy) {
            SaveGuardAccess::recordConflictCopy(guard, *copy, reason);
            return 0;
        }
        error = copy.error();
    }
    const int restored = exchange(temporary, target);
    return restored == 0 ? error : restored;
}

// Whether the file at target, whose status is given, is the expected version,
// judged before it is replaced: by the bytes the caller read moments ago
// while its identity is still the one they were read under, else as
// isExpected() judges.
bool isExpectedBeforeRename(const SaveGuard& guard, const QByteArray& target,
                            const struct stat& status) {
    const auto& expected = SaveGuardAccess::expected(guard);
    const auto& onDisk = SaveGuardAccess::versionOnDisk(guard);
    if (expected && expected->contentDigest && onDisk && onDisk->contentDigest &&
        S_ISREG(status.st_mode) && FileIdentity::fromStatus(status) == *onDisk) {
        return onDisk->contentDigest == expected->contentDigest;
    }
    return isExpected(guard, target, status);
}

// After a rename replaced the version on disk that lease is held on: a
// process that began to open that version for writing just before (a
// shell's `>> note` that looked the name up a moment earlier) waits for the
// lease and then writes into it, though no name leads to it any more. Its
// lines are not lost: the replaced version is watched for such a process
// for a while (displaced::watchReplacedVersion()), and what it wrote is read
// in the background, through the lease's descriptor, and kept as a conflict
// copy beside seen.
void keepWhatIsWrittenIntoReplaced(std::shared_ptr<ReadLease> lease, const QByteArray& seen,
                                   SaveGuard::Settlement settlement) {
    displaced::watchReplacedVersion(
        std::move(lease), [seen, settlement = std::move(settlement)](
                              const std::optional<displaced::WrittenAfterReplacement>& written) {
            std::optional<KeptConflictCopy> copy;
            if (written) {
                if (const auto created = ConflictCopy::createConflict(
                        seen, written->bytes, QDateTime::currentDateTime())) {
                    copy = KeptConflictCopy{QFile::decodeName(*created),
                                            written->isStillWritten
                                                ? KeptConflictCopy::Reason::heldOpen
                                                : KeptConflictCopy::Reason::changed};
                }
            }
            if (settlement) {
                settlement(copy);
            }
        });
}

// Puts the new file at target, where nothing was a moment ago, without ever
// replacing a file another program makes there meanwhile (a shell's
// `>> note` creates it anew): 0, or EEXIST when one is there, which the
// caller then judges as the version on disk. Where the file system can tell
// that atomically (RENAME_NOREPLACE, hard links) it does; elsewhere (FAT,
// exFAT through FUSE) the name is first claimed with a new empty file,
// leased, which the rename then replaces: a process that opened the claim
// in between is seen, by the refused lease (the claim is its file then), or
// by the broken one (what it wrote after the rename is kept).
int placeWhereNothingIs(const QByteArray& temporary, const QByteArray& target,
                        const QByteArray& seen, SaveGuard& guard) {
    if (const auto renamed =
            posix::renameAtomicallyWithoutReplacing(temporary, target, /*isFolder=*/false)) {
        return *renamed;
    }
    const int claim =
        ::open(target.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) {
        return errno;
    }
    std::shared_ptr<ReadLease> lease = ReadLease::ofDescriptor(claim);
    // A process that opened the claim before the lease, and still holds it
    // or wrote into it, made it its own file.
    struct stat status {};
    if (lease->outcome() == ReadLease::Outcome::othersAreWriting || ::fstat(claim, &status) != 0 ||
        status.st_size != 0) {
        return EEXIST;
    }
    if (const int renamed = replace(temporary, target); renamed != 0) {
        // The claim goes unless someone wrote into it meanwhile.
        if (!lease->isBroken() && ::fstat(claim, &status) == 0 && status.st_size == 0) {
            ::unlink(target.constData());
        }
        return renamed;
    }
    keepWhatIsWrittenIntoReplaced(std::move(lease), seen, SaveGuardAccess::settlement(guard));
    return 0;
}

// Moves the version at target aside as the conflict copy, whole and with its
// inode, so that what a process holding it open writes later lands in the
// copy, and puts the new file in its place (placeWhereNothingIs()). Should that
// fail otherwise than by another file taking the name, the version goes back.
int moveAsideAndPlace(const QByteArray& temporary, const QByteArray& target, const QByteArray& seen,
                      SaveGuard& guard, KeptConflictCopy::Reason reason) {
    const auto copy = ConflictCopy::moveBeside(target, seen, QDateTime::currentDateTime());
    if (!copy) {
        return copy.error();
    }
    const int placed = placeWhereNothingIs(temporary, target, seen, guard);
    if (placed == 0 || placed == EEXIST ||
        posix::renameWithoutReplacing(*copy, target, /*isFolder=*/false) != 0) {
        SaveGuardAccess::recordConflictCopy(guard, *copy, reason);
    }
    return placed;
}

// Where names cannot be exchanged (FAT, exFAT, many FUSE file systems): the
// version on disk is judged just before the rename, under a read lease held
// until after it where one is to be had. One that another process holds
// open for writing, or starts to open for writing before the rename, is
// moved aside whole as the conflict copy (moveAsideAndPlace()). One that is
// not the expected version is linked (or copied) to its conflict copy
// first, which leaves the path a file at every moment. A process that
// starts to open it just as the rename replaces it writes into a version no
// name leads to; that is read and kept in the background
// (keepWhatIsWrittenIntoReplaced()). A file another program makes at a
// free name meanwhile fails the placement with EEXIST, for the caller to
// judge in the next round. A guard that only replaces finds the file gone
// there.
int placeCheckingFirst(const QByteArray& temporary, const QByteArray& target,
                       const QByteArray& seen, SaveGuard& guard) {
    SaveGuardAccess::recordJudgedBeforeRename(guard);
    struct stat current {};
    if (::stat(target.constData(), &current) != 0) {
        if (errno == ENOENT && SaveGuardAccess::replacesOnly(guard)) {
            return ENOENT;
        }
        return placeWhereNothingIs(temporary, target, seen, guard);
    }
    if (!SaveGuardAccess::checksVersion(guard)) {
        return replace(temporary, target);
    }
    std::shared_ptr<ReadLease> lease = std::make_shared<ReadLease>(target);
    if (lease->outcome() == ReadLease::Outcome::othersAreWriting) {
        return moveAsideAndPlace(temporary, target, seen, guard,
                                 KeptConflictCopy::Reason::heldOpen);
    }
    const bool isExpectedVersion = isExpectedBeforeRename(guard, target, current);
    if (lease->isBroken()) {
        return moveAsideAndPlace(temporary, target, seen, guard,
                                 KeptConflictCopy::Reason::heldOpen);
    }
    if (!isExpectedVersion) {
        const auto copy = ConflictCopy::linkBeside(target, seen, QDateTime::currentDateTime());
        if (!copy) {
            return copy.error();
        }
        // A process began to open it while it was copied: it writes into
        // this version next, which must keep a name.
        if (lease->isBroken()) {
            ::unlink(copy->constData());
            return moveAsideAndPlace(temporary, target, seen, guard,
                                     KeptConflictCopy::Reason::heldOpen);
        }
        SaveGuardAccess::recordConflictCopy(guard, *copy, KeptConflictCopy::Reason::changed);
    }
    const int replaced = replace(temporary, target);
    if (replaced == 0) {
        keepWhatIsWrittenIntoReplaced(std::move(lease), seen, SaveGuardAccess::settlement(guard));
    }
    return replaced;
}

int placeGuarded(const QByteArray& temporary, const QByteArray& target, const QByteArray& seen,
                 SaveGuard& guard, TemporaryInUse& inUse) {
    // Each round loses a race to another writer; give up after many.
    constexpr int mostRounds = 100;
    for (int round = 0; round < mostRounds; ++round) {
        const int exchanged = exchange(temporary, target);
        if (exchanged == 0) {
            return settleDisplaced(temporary, target, seen, guard, inUse);
        }
        int placed = 0;
        if (exchanged == EINVAL || exchanged == ENOSYS || exchanged == ENOTSUP) {
            placed = placeCheckingFirst(temporary, target, seen, guard);
        } else if (exchanged != ENOENT || SaveGuardAccess::replacesOnly(guard)) {
            return exchanged;
        } else {
            // Nothing at target (never was, or removed meanwhile): a new
            // file, unless something takes the name first.
            placed = placeWithoutReplacing(temporary, target);
        }
        // Another program made the file anew meanwhile: the next round judges
        // it as the version on disk.
        if (placed != EEXIST) {
            return placed;
        }
    }
    return EAGAIN;
}

FileError changedWhereNoCopyCanBeKeptError(const QString& path) {
    return FileError::fromErrno(
        EACCES, path,
        //: Error description when a note in a folder that allows no new files was changed by
        //: another program since it was read: saving would overwrite that version, and no copy of
        //: it can be kept beside the note; %1 is the file's path
        QCoreApplication::translate("FileError",
                                    "Could not save “%1”: another program changed it, and its "
                                    "folder allows no copy of that version to be kept."));
}

// Makes sure of the room for bytes in the open regular file, oldSize bytes
// long, before any of its bytes is overwritten, so that a full drive fails
// the write with the old bytes whole: the room is claimed where the file
// system can (fallocate), else the new bytes that go past the old end are
// written first and flushed, which is where a full drive tells. Returns how
// many of the new bytes are in place already, or an errno with the file at
// its old length.
std::expected<qsizetype, int> makeRoom(int fd, QByteArrayView bytes, off_t oldSize) {
    if (bytes.size() <= oldSize) {
        return 0;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes.size()) == 0) {
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return std::unexpected(errno);
    }
    const QByteArrayView pastOldEnd = bytes.sliced(oldSize);
    if (::lseek(fd, oldSize, SEEK_SET) < 0 || !posix::writeAll(fd, pastOldEnd) ||
        ::fdatasync(fd) != 0) {
        const int error = errno;
        (void)::ftruncate(fd, oldSize);
        return std::unexpected(error);
    }
    return pastOldEnd.size();
}

// Replaces the content of the open regular file, oldSize bytes long, by
// bytes, flushed to disk: 0 or an errno. Room for the new bytes is made sure
// of first (makeRoom()). The application's end does not cut it between its
// first changed byte and the file's new length, which would leave part old
// and part new bytes; once the end has cut the background work, it fails
// with ECANCELED before it changes a byte.
int overwrite(int fd, QByteArrayView bytes, off_t oldSize) {
    {
        const dispatch::UncutStretch uncut;
        if (!uncut.mayRun()) {
            return ECANCELED;
        }
        const auto placed = makeRoom(fd, bytes, oldSize);
        if (!placed) {
            return placed.error();
        }
        if (::lseek(fd, 0, SEEK_SET) < 0 ||
            !posix::writeAll(fd, bytes.first(bytes.size() - *placed)) ||
            ::ftruncate(fd, bytes.size()) != 0) {
            return errno;
        }
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// What a write in place that failed left in the file open as fd, at
// target: its identity with the digest of its bytes, read back while the
// file is unchanged since, else its identity alone. None when another file
// took the path meanwhile.
std::optional<FileIdentity> leftInFile(int fd, const QByteArray& target) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    const FileIdentity left = FileIdentity::fromStatus(status);
    const auto read = FileIdentity::ofContentAt(target);
    if (read && (read->device != left.device || read->inode != left.inode)) {
        return std::nullopt;
    }
    return read && *read == left ? *read : left;
}

// Writes a guarded file in place, for a folder that allows no temporary file
// beside it. The guard's check comes first, on the version in the file
// opened for the write: one the caller has not seen fails the write and
// stays as it is, since no conflict copy can be made in the folder. The file
// keeps its inode and permissions. What this cannot promise, unlike a write
// beside: a reader, or a crash, in the middle may see part old and part new
// bytes, and a write that fails part way (an I/O error) leaves the file
// partly rewritten. The guard then records what the failed write left, its
// own bytes in part, so that a save expecting it writes the whole text again
// instead of taking it for another program's version. Should another program
// have put a new file at the path meanwhile, the bytes went to the one it
// replaced, and the write fails.
std::expected<FileIdentity, FileError> writeInPlace(const QString& path, const QByteArray& target,
                                                    QByteArrayView bytes, SaveGuard& guard) {
    const int fd = ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(FileError::fromErrno(errno, path, writeFailedMessage()));
    }
    const auto result = [&]() -> std::expected<FileIdentity, FileError> {
        const auto failed = [&path](int error) {
            return std::unexpected(FileError::fromErrno(error, path, writeFailedMessage()));
        };
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            return failed(errno);
        }
        if (!S_ISREG(status.st_mode)) {
            return std::unexpected(notRegularFileToSaveError(path));
        }
        if (SaveGuardAccess::checksVersion(guard) && !isExpected(guard, target, status)) {
            return std::unexpected(changedWhereNoCopyCanBeKeptError(path));
        }
        if (const int error = overwrite(fd, bytes, status.st_size); error != 0) {
            if (const auto left = leftInFile(fd, target)) {
                SaveGuardAccess::recordPartlyWritten(guard, *left);
            }
            return failed(error);
        }
        struct stat atPath {};
        if (::fstat(fd, &status) != 0) {
            return failed(errno);
        }
        if (::lstat(target.constData(), &atPath) != 0 || atPath.st_ino != status.st_ino ||
            atPath.st_dev != status.st_dev) {
            return failed(EAGAIN);
        }
        return FileIdentity::fromStatus(status).withContent(bytes);
    }();
    ::close(fd);
    return result;
}

} // namespace

SaveGuard::SaveGuard(const QString& path, std::optional<FileIdentity> expected)
    : path_(QDir::cleanPath(path))
    , checksVersion_(true)
    , expected_(std::move(expected))
    , outer_(innermostGuard) {
    innermostGuard = this;
}

SaveGuard::SaveGuard(const QString& path)
    : SaveGuard(path, std::nullopt) {
    checksVersion_ = false;
}

SaveGuard::~SaveGuard() {
    innermostGuard = outer_;
}

SaveGuard* SaveGuard::active(const QString& path) {
    const QString cleaned = QDir::cleanPath(path);
    for (SaveGuard* guard = innermostGuard; guard; guard = guard->outer_) {
        if (guard->path_ == cleaned) {
            return guard;
        }
    }
    return nullptr;
}

std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes) {
    const auto resolved = posix::finalTarget(QFile::encodeName(path));
    if (!resolved) {
        return std::unexpected(FileError::fromErrno(resolved.error(), path, writeFailedMessage()));
    }
    SaveGuard* guard = SaveGuard::active(path);
    const bool checks = guard && SaveGuardAccess::checksVersion(*guard);
    const bool replacesOnly = guard && SaveGuardAccess::replacesOnly(*guard);
    std::optional<mode_t> mode;
    struct stat existing {};
    if (::stat(resolved->constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            return std::unexpected(notRegularFileToSaveError(path));
        }
        mode = existing.st_mode & 07777;
    } else if (errno == ENOENT && replacesOnly) {
        return std::unexpected(FileError::fromErrno(ENOENT, path, writeFailedMessage()));
    }
    const QByteArray seen = QFile::encodeName(path);
    const Placement place =
        checks || replacesOnly
            ? Placement([guard, &seen](const QByteArray& from, const QByteArray& to,
                                       TemporaryInUse& inUse) {
                  return placeGuarded(from, to, seen, *guard, inUse);
              })
            : Placement([](const QByteArray& from, const QByteArray& to, TemporaryInUse&) {
                  return replace(from, to);
              });
    // A document, whose save checks the version on disk, that is there
    // already but has a folder allowing no file beside it is written in place.
    const WriteWithoutTemporary inPlace =
        checks && mode ? WriteWithoutTemporary([&path, &resolved, bytes, guard] {
            return writeInPlace(path, *resolved, bytes, *guard);
        })
                       : WriteWithoutTemporary();
    const auto written =
        writeBeside(path, *resolved, bytes, mode.value_or(newFileMode()), place, inPlace);
    if (!written) {
        return std::unexpected(written.error());
    }
    if (guard) {
        SaveGuardAccess::recordWrite(*guard, *written);
    }
    return {};
}

std::expected<void, FileError> createFileAtomically(const QString& path, QByteArrayView bytes) {
    const auto written =
        writeBeside(path, QFile::encodeName(path), bytes, newFileMode(),
                    [](const QByteArray& from, const QByteArray& to, TemporaryInUse&) {
                        return placeWithoutReplacing(from, to);
                    },
                    {});
    if (!written) {
        return std::unexpected(written.error());
    }
    if (SaveGuard* guard = SaveGuard::active(path)) {
        SaveGuardAccess::recordWrite(*guard, *written);
    }
    return {};
}

namespace {

// The name of the file a temporary of writeFileAtomically() stands beside:
// ".<name>.write-<16 hex digits>", as posix::hiddenSiblingPath() makes it for
// "write", with the name cut to its limit. Empty for any other name.
QByteArrayView writeTemporaryBase(QByteArrayView name) {
    static constexpr QByteArrayView marker = ".write-";
    const qsizetype baseLength = name.size() - 1 - marker.size() - posix::hiddenSiblingDigits;
    if (baseLength < 1 || baseLength > posix::hiddenSiblingNameLimit || name.front() != '.' ||
        name.sliced(1 + baseLength, marker.size()) != marker) {
        return {};
    }
    for (const char digit : name.last(posix::hiddenSiblingDigits)) {
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) {
            return {};
        }
    }
    return name.sliced(1, baseLength);
}

} // namespace

bool isWriteTemporaryName(QByteArrayView name) {
    return !writeTemporaryBase(name).isEmpty();
}

namespace {

// A temporary file of a save that was cut short with no file beside it: the
// save had moved the file aside (a program held it open) and was killed
// before it put the new one in place, so the temporary holds the newest
// text, which becomes the file again. A save under way in another process
// marks its temporary from a moment after it is made, and writes into it
// only once it is marked: one that is unmarked where marks are kept, and
// not empty, is a killed save's, whatever its age; elsewhere its age tells.
// One whose name was cut to fit may belong to a longer name, and stays.
StaleTemporary restoreAsFile(const QByteArray& path, const QByteArray& file, QByteArrayView base,
                             const struct stat& status, std::chrono::system_clock::duration age) {
    if (base.size() >= posix::hiddenSiblingNameLimit) {
        return StaleTemporary::leftAlone;
    }
    const std::optional<bool> marked = markOf(path);
    const bool isOld = age >= staleWriteTemporaryAge;
    if (marked.value_or(false) || !(isOld || (marked && status.st_size > 0))) {
        return StaleTemporary::leftAlone;
    }
    return posix::renameWithoutReplacing(path, file, /*isFolder=*/false) == 0
               ? StaleTemporary::restored
               : StaleTemporary::leftAlone;
}

} // namespace

StaleTemporary settleStaleWriteTemporary(const QByteArray& folder, QByteArrayView name) {
    const QByteArrayView base = writeTemporaryBase(name);
    if (base.isEmpty() || TemporaryInUse::isHeld(name)) {
        return StaleTemporary::leftAlone;
    }
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    const QByteArray path = prefix + name.toByteArray();
    const QByteArray file = prefix + base.toByteArray();
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return StaleTemporary::leftAlone;
    }
    const auto age =
        std::chrono::system_clock::now() -
        std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
    struct stat fileStatus {};
    if (::lstat(file.constData(), &fileStatus) != 0) {
        return errno == ENOENT ? restoreAsFile(path, file, base, status, age)
                               : StaleTemporary::leftAlone;
    }
    // A save under way in another process: the temporary file it writes,
    // or, after its exchange of names, the new file beside the version it
    // displaced, is marked.
    if (!S_ISREG(fileStatus.st_mode) || age < staleWriteTemporaryAge || isMarkedInUse(path) ||
        isMarkedInUse(file)) {
        return StaleTemporary::leftAlone;
    }
    // One that cannot be read is left alone: what it holds cannot be told. A
    // lease is granted or refused only on a file opened for reading.
    bool isReadable = true;
    const displaced::IsExpected holdsTheFilesBytes = [&path, &file, &isReadable] {
        const auto digest = FileIdentity::digestOfFile(path);
        isReadable = digest.has_value();
        return digest && digest == FileIdentity::digestOfFile(file);
    };
    switch (displaced::settleAtOnce(path, holdsTheFilesBytes)) {
    case displaced::Verdict::removed:
        return StaleTemporary::removed;
    case displaced::Verdict::writersUnknown:
        // Its age stands for the settling pause.
        if (holdsTheFilesBytes()) {
            return ::unlink(path.constData()) == 0 ? StaleTemporary::removed
                                                   : StaleTemporary::leftAlone;
        }
        break;
    case displaced::Verdict::notExpected:
    case displaced::Verdict::othersAreWriting:
        break;
    }
    if (!isReadable) {
        return StaleTemporary::leftAlone;
    }
    // A program that still writes into it goes on writing into the copy.
    return ConflictCopy::moveBeside(path, file, QDateTime::currentDateTime())
               ? StaleTemporary::keptAsCopy
               : StaleTemporary::leftAlone;
}

void settleStaleWriteTemporaries(const QByteArray& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.constData()), ::closedir);
    if (!directory) {
        return;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        settleStaleWriteTemporary(folder, entry->d_name);
    }
}

} // namespace quillmar
