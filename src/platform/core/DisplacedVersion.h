#pragma once

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What becomes of a version of a file that a save displaced (waiting under
// the save's temporary name), or that a save cut short left behind: it goes
// only when it holds what the saver expected and no process can write into
// it any more; otherwise it is kept, as a conflict copy. A program that
// opened the file before the save exchanged the names (a shell's `>> note`
// whose command writes later, a logger that keeps its redirection open)
// writes on into this version after the exchange: removing it while such a
// program holds it would lose every line written from then on, and judging
// it before that program is done would judge bytes that are still to change.
//
// Whether anyone writes is told by a read lease (ReadLease). Once it was
// granted on a displaced version, nobody writes into that version, and
// nobody can start to, except by its temporary name, which nothing but the
// save uses. Where no lease is to be had, the version is judged, and judged
// again after a settling pause, so that a writer still at work shows in its
// size or bytes.
struct stat;

namespace quillmar {
class ReadLease;
}

namespace quillmar::displaced {

// Whether the version at the path judged holds what the saver expected (its
// bytes, or its identity), looked at when called.
using IsExpected = std::function<bool()>;

enum class Verdict {
    // It was the version expected, and nobody could write into it: gone.
    removed,
    // It is not the version expected: to be kept.
    notExpected,
    // Some process holds it open for writing: nothing is decided.
    othersAreWriting,
    // Whether anyone writes into it cannot be told here: nothing is
    // decided.
    writersUnknown,
};

// Judges the regular file at path without waiting for anything, so that the
// main thread may call it: under a read lease it is removed when
// isExpected() says so. Reads no more than isExpected() does.
Verdict settleAtOnce(const QByteArray& path, const IsExpected& isExpected);

// What removeOnceSettled() did.
enum class Settled {
    // Gone.
    removed,
    // To be kept: not the version expected, or changed between the two
    // judgements.
    notExpected,
    // To be kept: still held open for writing when the wait ran out (the
    // lines written later then land in the copy it is kept as).
    stillWritten,
};

// Removes the regular file at path once that is safe, as settleAtOnce()
// does, waiting as long as it takes within bounds: for the processes that
// hold it open for writing to close it (longestWaitForWriters() at most),
// and where writers are unknown for a settling pause between two
// judgements. Blocks the calling thread: never on the main thread.
Settled removeOnceSettled(const QByteArray& path, const IsExpected& isExpected);

// What processes wrote into a version that a rename replaced just as they
// were opening it for writing (a shell's `>> note` that looked the name up a
// moment before the rename): such a process waits for the lease on the
// version, and once the lease is let go it writes into the replaced
// version, which no name leads to any more; the lease's descriptor still
// reads it.
struct WrittenAfterReplacement {
    // All the version's bytes once its writers were done, or the wait ran out.
    QByteArray bytes;
    // Whether a process still held it open for writing when the wait ran out.
    bool isStillWritten = false;
};

// Called on a background thread with what was written into a replaced
// version; none when nothing was.
using WrittenHandler = std::function<void(const std::optional<WrittenAfterReplacement>& written)>;

// Keeps the lease, still held, on a version that a rename has just replaced
// for a while (holdOfReplacedVersions()), so that a process that looked the
// name up just before the rename, and opens what it found only now, is held
// back and seen. Where one is, the lease is let go at once, the processes
// writing into the version are waited for (longestWaitForWriters() at most)
// and what they wrote is handed to written; otherwise the lease goes
// quietly. Returns at once.
void watchReplacedVersion(std::shared_ptr<ReadLease> lease, WrittenHandler written);

// How long a displaced version's writers are waited for before it is kept
// (two seconds), and the pause between two judgements of a version whose
// writers are unknown (one second); tests shorten or lengthen them.
std::chrono::milliseconds longestWaitForWriters();
void setLongestWaitForWriters(std::chrono::milliseconds longest);
std::chrono::milliseconds settlingPause();
void setSettlingPause(std::chrono::milliseconds pause);
// How long a replaced version stays leased after the rename (one second).
std::chrono::milliseconds holdOfReplacedVersions();
void setHoldOfReplacedVersions(std::chrono::milliseconds hold);

} // namespace quillmar::displaced
