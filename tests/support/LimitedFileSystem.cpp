/*
 * Defines renameat2(), rename(), link() and write() for the whole test program, so calls to them
 * land here before they reach the kernel. The test objects only fill in shared records on
 * construction and switch them off on destruction; the replacements read those records. Renames
 * and links are matched by the text of their target path, writes by the device and inode behind
 * the descriptor. A matching call runs a step, is refused with an errno value or is cut short, and
 * what remains goes on through syscall(), which keeps the replacements from calling themselves.
 */
#include "support/LimitedFileSystem.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace quillmar::test {

namespace {

struct Limits {
    std::mutex mutex;
    std::string folder; // with a trailing slash; empty while none applies
    LimitedFileSystem::Kind kind = LimitedFileSystem::Kind::withoutExchangeOrHardLinks;
};

// The record is built on first use, so it is ready even if a replaced function is called while
// other files' statics are still being initialised. The accessors below rely on the same.
Limits& fileSystemLimits() {
    static Limits shared;
    return shared;
}

// A step to run before or after a kind of rename below a folder.
struct RenameStep {
    std::mutex mutex;
    std::string folder; // with a trailing slash; empty while none applies
    std::function<void()> step;
};

RenameStep& exchangeStep() {
    static RenameStep shared;
    return shared;
}

RenameStep& placingStep() {
    static RenameStep shared;
    return shared;
}

RenameStep& beforeExchangeStep() {
    static RenameStep shared;
    return shared;
}

RenameStep& beforePlacingStep() {
    static RenameStep shared;
    return shared;
}

void setStep(RenameStep& shared, const QString& folder, std::function<void()> step) {
    const std::lock_guard lock(shared.mutex);
    // The slash keeps the prefix test to whole names: "/tmp/a" is stored as "/tmp/a/", which
    // matches "/tmp/a/note" but neither "/tmp/ab/note" nor "/tmp/a" itself.
    shared.folder = QFile::encodeName(folder).toStdString() + '/';
    shared.step = std::move(step);
}

void clearStep(RenameStep& shared) {
    const std::lock_guard lock(shared.mutex);
    shared.folder.clear();
    shared.step = {};
}

// The step to run about a rename whose target is path; none outside the
// folder.
std::function<void()> stepFor(RenameStep& shared, const char* path) {
    const std::lock_guard lock(shared.mutex);
    if (shared.folder.empty() || path == nullptr ||
        std::string_view(path).substr(0, shared.folder.size()) != shared.folder) {
        return {};
    }
    // Returns a copy, so the caller runs the step after the mutex is let go and the step may
    // rename files itself. Such a rename below the folder runs the step again, so the step has to
    // end that recursion.
    return shared.step;
}

// The kind of limit that applies to an absolute path; none outside the folder.
std::optional<LimitedFileSystem::Kind> limitOfPath(const char* path) {
    Limits& shared = fileSystemLimits();
    const std::lock_guard lock(shared.mutex);
    // The comparison is on text alone: a relative path, or another spelling of the folder such as
    // one through a symbolic link, is not limited.
    if (shared.folder.empty() || path == nullptr ||
        std::string_view(path).substr(0, shared.folder.size()) != shared.folder) {
        return std::nullopt;
    }
    return shared.kind;
}

// The file whose writes fail, or are held, part way, by its device and
// inode.
struct WriteFailure {
    std::mutex mutex;
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 bytesLeft = 0;
    bool failed = false;
    std::function<void()> hold; // in place of the failure
};

WriteFailure& writeFailure() {
    static WriteFailure shared;
    return shared;
}

// The file must exist already, since its device and inode are noted here; after that it is
// followed through renames. bytesBefore counts from this call on, not from the start of the file.
void stopWritesPartWayAt(const QString& path, qint64 bytesBefore, std::function<void()> hold) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    WriteFailure& shared = writeFailure();
    const std::lock_guard lock(shared.mutex);
    shared.active = true;
    shared.failed = false;
    shared.device = status.st_dev;
    shared.inode = status.st_ino;
    shared.bytesLeft = bytesBefore;
    shared.hold = std::move(hold);
}

void letWritesGoOn() {
    WriteFailure& shared = writeFailure();
    const std::lock_guard lock(shared.mutex);
    shared.active = false;
    shared.hold = {};
}

} // namespace

FailingWrite::FailingWrite(const QString& path, qint64 bytesBeforeFailure) {
    // The empty function selects failure: write() reports EIO when the bytes are used up and there
    // is nothing to run instead.
    stopWritesPartWayAt(path, bytesBeforeFailure, {});
}

FailingWrite::~FailingWrite() {
    letWritesGoOn();
}

bool FailingWrite::hasFailed() const {
    WriteFailure& shared = writeFailure();
    const std::lock_guard lock(shared.mutex);
    return shared.failed;
}

WriteHeldPartWay::WriteHeldPartWay(const QString& path, qint64 bytesBeforeHold,
                                   std::function<void()> step) {
    stopWritesPartWayAt(path, bytesBeforeHold, std::move(step));
}

WriteHeldPartWay::~WriteHeldPartWay() {
    letWritesGoOn();
}

LimitedFileSystem::LimitedFileSystem(const QString& folder, Kind kind) {
    Limits& shared = fileSystemLimits();
    const std::lock_guard lock(shared.mutex);
    shared.folder = QFile::encodeName(folder).toStdString() + '/';
    shared.kind = kind;
}

LimitedFileSystem::~LimitedFileSystem() {
    Limits& shared = fileSystemLimits();
    const std::lock_guard lock(shared.mutex);
    // An empty folder alone turns the limit off; the kind left behind is not read until a new
    // object sets both.
    shared.folder.clear();
}

AfterEachExchange::AfterEachExchange(const QString& folder, std::function<void()> step) {
    setStep(exchangeStep(), folder, std::move(step));
}

AfterEachExchange::~AfterEachExchange() {
    clearStep(exchangeStep());
}

BeforeEachExchange::BeforeEachExchange(const QString& folder, std::function<void()> step) {
    setStep(beforeExchangeStep(), folder, std::move(step));
}

BeforeEachExchange::~BeforeEachExchange() {
    clearStep(beforeExchangeStep());
}

BeforeEachRename::BeforeEachRename(const QString& folder, std::function<void()> step) {
    setStep(beforePlacingStep(), folder, std::move(step));
}

BeforeEachRename::~BeforeEachRename() {
    clearStep(beforePlacingStep());
}

AfterEachRename::AfterEachRename(const QString& folder, std::function<void()> step) {
    setStep(placingStep(), folder, std::move(step));
}

AfterEachRename::~AfterEachRename() {
    clearStep(placingStep());
}

void giveNewInode(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    ASSERT_EQ(::stat(native.constData(), &status), 0);
    // The copy is made while the original still exists, so the two cannot share an inode number.
    // Its times are set before the rename, so the file never appears under its name with a new
    // modification time.
    const QByteArray twin = native + ".twin";
    ASSERT_TRUE(QFile::copy(path, QFile::decodeName(twin)));
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, twin.constData(), times, 0), 0);
    // This call goes through the replacement below too, so a read-only limit on the folder refuses
    // it and rename steps set there run for it.
    ASSERT_EQ(::rename(twin.constData(), native.constData()), 0);
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    ASSERT_NE(after.st_ino, status.st_ino);
}

void replaceByRename(const QString& path, const QByteArray& bytes) {
    const QString other = path + QStringLiteral(".other-editor");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
}

void rewriteWithinOneTick(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    QFile file(path);
    // Opening for writing only would truncate the file, and the size check on the next line would
    // then see 0.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.size(), bytes.size());
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Closing flushes QFile's buffer. The times are put back only after that, because a later
    // write would set a new modification time. The change time (ctime) still moves on.
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

} // namespace quillmar::test

using quillmar::test::beforeExchangeStep;
using quillmar::test::beforePlacingStep;
using quillmar::test::exchangeStep;
using quillmar::test::LimitedFileSystem;
using quillmar::test::limitOfPath;
using quillmar::test::placingStep;
using quillmar::test::stepFor;
using quillmar::test::writeFailure;

// The replacements of the C library's functions; the system calls themselves
// do the rest.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    const bool exchanges = (flags & RENAME_EXCHANGE) != 0;
    // The step runs before the limit is looked up, so it also runs for a call that is then
    // refused. These functions are noexcept, so an exception that leaves a step ends the program.
    if (const auto step = stepFor(exchanges ? beforeExchangeStep() : beforePlacingStep(), to)) {
        step();
    }
    if (const auto limit = limitOfPath(to)) {
        if (*limit == LimitedFileSystem::Kind::readOnly) {
            errno = EROFS;
            return -1;
        }
        // With the NoReplace kind, RENAME_NOREPLACE alone is masked to 0 and passes, while
        // RENAME_EXCHANGE stays set and is refused. With the other kind both are refused. Flags of
        // 0, a plain rename, pass in either case.
        const bool isRefused =
            *limit == LimitedFileSystem::Kind::withoutExchangeOrHardLinksButNoReplace
                ? (flags & ~unsigned(RENAME_NOREPLACE)) != 0
                : flags != 0;
        if (isRefused) {
            errno = EINVAL;
            return -1;
        }
    }
    const int result = int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    if (result == 0) {
        if (const auto step = stepFor(exchanges ? exchangeStep() : placingStep(), to)) {
            step();
        }
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    // Only the read-only kind matters here, as a plain rename carries no flags that the other
    // kinds could refuse.
    if (const auto limit = limitOfPath(to); limit == LimitedFileSystem::Kind::readOnly) {
        errno = EROFS;
        return -1;
    }
    if (const auto step = stepFor(beforePlacingStep(), to)) {
        step();
    }
    // With flags of 0 the kernel's renameat2 acts as rename() does, replacing an existing target.
    const int result = int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
    if (result == 0) {
        if (const auto step = stepFor(placingStep(), to)) {
            step();
        }
    }
    return result;
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (const auto limit = limitOfPath(to)) {
        errno = *limit == LimitedFileSystem::Kind::readOnly ? EROFS : EPERM;
        return -1;
    }
    return int(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    auto& shared = writeFailure();
    std::unique_lock lock(shared.mutex);
    struct stat status {};
    // Writes to other files, and those after the one failure, leave here untouched. The mutex is
    // released first so that they do not wait for one another.
    if (!shared.active || shared.failed || ::fstat(fd, &status) != 0 ||
        status.st_dev != shared.device || status.st_ino != shared.inode) {
        lock.unlock();
        return ::syscall(SYS_write, fd, bytes, count);
    }
    if (shared.bytesLeft == 0 && shared.hold) {
        // The step is taken out and the record switched off before the mutex is released, so the
        // step's own writes, and those of other threads meanwhile, pass straight through instead
        // of running it again or deadlocking.
        const auto hold = std::exchange(shared.hold, {});
        shared.active = false;
        lock.unlock();
        hold();
        return ::syscall(SYS_write, fd, bytes, count);
    }
    if (shared.bytesLeft == 0) {
        shared.failed = true;
        errno = EIO;
        return -1;
    }
    // Cuts the write at the limit: with 10 bytes left, a write of 25 puts down 10 and returns 10.
    // The caller's next write, for the other 15, finds 0 left and is the one that fails or is
    // held. The mutex stays locked during the call so that two threads cannot spend the same
    // bytes.
    const ssize_t written =
        ::syscall(SYS_write, fd, bytes, std::min(count, size_t(shared.bytesLeft)));
    if (written > 0) {
        shared.bytesLeft -= written;
    }
    return written;
}
