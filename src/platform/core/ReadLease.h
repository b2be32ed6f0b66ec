#pragma once

#include <QByteArray>
#include <chrono>
#include <memory>

namespace quillmar {

// A read lease on a file, which tells whether any process holds the file
// open for writing: the kernel grants one only while none does. While it is
// held, a process that opens the file for writing (or truncates it) waits
// until the lease is let go, and the holder sees the lease broken; so a
// lease is held only for the moment of judging the file, never while waiting
// for something else.
//
// Leases are not to be had on network file systems, whose leases come from
// the server (NFS and SMB refuse them, or grant them only under a delegation
// the client may not hold), on file systems without them, and on a file of
// another user without the right to lease it: the file's writers are then
// unknown. Where leases exist they see the writers of this computer only.
class ReadLease {
public:
    enum class Outcome {
        // No process holds the file open for writing.
        held,
        // Some process holds it open for writing.
        othersAreWriting,
        // No lease can be had here: whether anyone writes is unknown.
        unavailable,
    };

    // Tries to lease the regular file at path, whose final symbolic link is
    // not followed.
    explicit ReadLease(const QByteArray& path);
    // Tries to lease the file open as fd, which must be open for reading
    // only, and takes the descriptor over.
    static std::unique_ptr<ReadLease> ofDescriptor(int fd);
    ~ReadLease();
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // What the lease found when it was taken.
    Outcome outcome() const { return outcome_; }
    // Whether a process began to open the file for writing, or to truncate
    // it, since the lease was granted: it waits for the lease to go.
    bool isBroken() const;

    // Lets the lease go, so that a process waiting for it goes on; the file
    // stays open, and is read through descriptor() whatever name it has, or
    // none.
    void letGo();
    // Whether no process holds the file open for writing now, told by a
    // lease taken and let go at once. False where no lease can be had.
    bool hasNoWriters() const;
    // Waits until a process that holds this file open for writing closes it,
    // as waitForAWriterToClose() does, also when no name leads to the file.
    void waitForAWriterToClose(std::chrono::steady_clock::time_point deadline) const;
    int descriptor() const { return fd_; }

    // Waits until a process that holds the file at path open for writing
    // closes it, for a short while at most (a close just before the wait
    // began goes unseen), and never past deadline. Blocks the calling
    // thread: never on the main thread.
    static void waitForAWriterToClose(const QByteArray& path,
                                      std::chrono::steady_clock::time_point deadline);

private:
    ReadLease() = default;
    void lease();
    bool isHeld() const { return outcome_ == Outcome::held && !isLetGo_; }

    int fd_ = -1;
    Outcome outcome_ = Outcome::unavailable;
    bool isLetGo_ = false;
};

} // namespace quillmar
