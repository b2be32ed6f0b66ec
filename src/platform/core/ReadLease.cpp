#include "platform/core/ReadLease.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quillmar {

namespace {

// File systems whose leases come from the server: they refuse one with
// EAGAIN whenever the client holds no delegation of the file, which says
// nothing about who writes it.
bool leasesComeFromServer(int fd) {
    constexpr unsigned long smb2Magic = 0xFE534D42;
    struct statfs fileSystem {};
    if (::fstatfs(fd, &fileSystem) != 0) {
        return true;
    }
    const auto type = static_cast<unsigned long>(fileSystem.f_type);
    return type == NFS_SUPER_MAGIC || type == CIFS_SUPER_MAGIC || type == smb2Magic;
}

// How long one wait for a writer to close lasts at most, after which the
// lease is tried again: a close between the refused lease and the start of
// the watch gives no event, and inotify may be out of instances.
constexpr std::chrono::milliseconds longestStep{50};

// Waits until a process that holds the file at path open for writing closes
// it, within one step at most, and never past deadline.
void waitForCloseOf(const QByteArray& path, std::chrono::steady_clock::time_point deadline,
                    uint32_t linkHandling) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    const int timeout = int(std::clamp(left, milliseconds(0), longestStep).count());
    const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watcher < 0 ||
        ::inotify_add_watch(watcher, path.constData(),
                            IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | linkHandling) < 0) {
        ::poll(nullptr, 0, timeout);
    } else {
        pollfd event{watcher, POLLIN, 0};
        ::poll(&event, 1, timeout);
    }
    if (watcher >= 0) {
        ::close(watcher);
    }
}

} // namespace

ReadLease::ReadLease(const QByteArray& path) {
    fd_ = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    lease();
}

std::unique_ptr<ReadLease> ReadLease::ofDescriptor(int fd) {
    std::unique_ptr<ReadLease> lease(new ReadLease);
    lease->fd_ = fd;
    lease->lease();
    return lease;
}

void ReadLease::lease() {
    if (fd_ < 0 || leasesComeFromServer(fd_)) {
        return;
    }
    // A lease broken by an opener is told by a signal, SIGIO unless set
    // otherwise, whose default action ends the process. SIGURG's default is
    // to drop it: the break neither ends the process nor interrupts a call
    // on another thread, and isBroken() asks the kernel instead.
    (void)::fcntl(fd_, F_SETSIG, SIGURG);
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
        outcome_ = Outcome::held;
    } else if (errno == EAGAIN) {
        outcome_ = Outcome::othersAreWriting;
    }
}

ReadLease::~ReadLease() {
    if (fd_ < 0) {
        return;
    }
    if (isHeld()) {
        (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
    }
    ::close(fd_);
}

bool ReadLease::isBroken() const {
    // A lease being broken reports the kind it is broken to.
    return isHeld() && ::fcntl(fd_, F_GETLEASE) != F_RDLCK;
}

void ReadLease::letGo() {
    if (isHeld()) {
        (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
        isLetGo_ = true;
    }
}

bool ReadLease::hasNoWriters() const {
    if (outcome_ == Outcome::unavailable || isHeld() || ::fcntl(fd_, F_SETLEASE, F_RDLCK) != 0) {
        return false;
    }
    (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
    return true;
}

void ReadLease::waitForAWriterToClose(std::chrono::steady_clock::time_point deadline) const {
    // The descriptor's entry in /proc leads to the file even when no name
    // does any more.
    waitForCloseOf("/proc/self/fd/" + QByteArray::number(fd_), deadline, 0);
}

void ReadLease::waitForAWriterToClose(const QByteArray& path,
                                      std::chrono::steady_clock::time_point deadline) {
    waitForCloseOf(path, deadline, IN_DONT_FOLLOW);
}

} // namespace quillmar
