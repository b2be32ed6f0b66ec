#pragma once

#include "platform/core/FileError.h"
#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace quillmar {

// Replaces the file at path with bytes so that a reader (and a crash) sees
// either the old or the new content, never a mix: the bytes go to a temporary
// file in the same folder (".<name>.write-<hex>", readable by the owner only
// while it is written), are flushed to disk, and the temporary file is then
// renamed over the path. The new file keeps the old one's permissions (a new
// one gets the usual ones under the umask). When path is a symbolic link (or
// a chain of them), the file it ends at is the one replaced, beside itself,
// and the link stays. Anything there but a regular file (a folder, a FIFO, a
// device) is refused and left in place. On failure the old file is left whole
// and no temporary file remains. Under a SaveGuard for path the replacement
// keeps a version the caller has not seen (see there).
std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes);

// Writes a new file as writeFileAtomically() does, but puts it in place only
// where nothing is: when an item (even a dangling link) appeared at path
// meanwhile, it fails with EEXIST and leaves that item and the folder as they
// were.
std::expected<void, FileError> createFileAtomically(const QString& path, QByteArrayView bytes);

// A copy that a guarded save kept of a version of its file it must not
// overwrite, and why it kept it.
struct KeptConflictCopy {
    enum class Reason {
        // Another program changed the file since the caller last read or
        // wrote it.
        changed,
        // Another program still held the file open for writing: what it
        // writes from then on goes into the copy.
        heldOpen,
    };

    QString path;
    Reason reason = Reason::changed;

    bool operator==(const KeptConflictCopy&) const = default;
};

// A save that must not replace a version of the file its caller has not seen
// (another program, a sync tool or a second computer wrote it meanwhile).
// While a guard lives, every writeFileAtomically() of its path on this thread,
// through whatever layers seal or encode the text, swaps the new file in
// atomically (renameat2 with RENAME_EXCHANGE) and then looks at the version it
// displaced: when that is not `expected` (the version the caller last read or
// wrote; none when it saw no file), the displaced version is kept beside the
// file as a conflict copy (ConflictCopy), byte for byte, instead of being
// removed. Nothing written by others in the meantime is lost, however late it
// came before the swap, nor written after it by a program that opened the
// file before (a shell's `>> note`, a logger): the displaced version goes
// only once no process holds it open for writing, and one still held after a
// short wait is kept, so that the lines written into it later land in the
// copy (see DisplacedVersion.h).
//
// Where `expected` carries the digest of its bytes, only the bytes tell
// (FileIdentity::sameVersionAs()), and reading them is left to the
// background pool so that the saving thread's share does not grow with the
// file: the displaced version waits under the write's temporary name, which
// nothing else touches, until it is removed or kept, and the outcome reaches
// the settlement handler on the main thread. Without a digest the identity
// decides at once, unless another process holds the displaced version open
// for writing, or whether one does cannot be told: with a settlement handler
// that, too, is left to the background, and without one such a version is
// kept at once (where writers are unknown, the identity decides). A
// displaced item that is no regular file is swapped back and the write
// fails, as does a copy made at once that is not possible.
//
// Where the file system cannot exchange two names (FAT, exFAT, many FUSE
// file systems), the version on disk is judged just before the rename
// instead, and linked (or copied) to its conflict copy when it is not the
// expected one. Its bytes are then read on the saving thread, unless the
// caller read them itself moments before (setVersionOnDisk()). A version
// that another process holds open for writing is moved aside as the
// conflict copy instead, and the new file takes its name.
//
// A guarded file that is there already but whose folder allows no new file
// (a shared folder the person may only write the files of) is written in
// place instead: the version in it is compared first, and one the caller has
// not seen fails the write, as no copy can be kept there. Room for the new
// bytes is made sure of before the old ones are overwritten, so a full drive
// fails the write with the file whole. Such a write is not atomic, though: a
// reader or a crash in the middle may meet part old and part new bytes, and
// so may everyone after a write that fails part way (an I/O error); the
// guard then tells what that write left (partlyWritten()). The application's
// end, though, waits for one under way rather than cut it part way, and one
// that has not begun by then fails (ECANCELED) with the file whole
// (dispatch::UncutStretch). Unguarded writes never fall back to it.
//
// The guard also tells the identity of what the write put there, taken from
// the written file itself, so the caller can record it without looking at the
// path again (where someone may have written since). Guards nest; the
// innermost one for a path applies.
class SaveGuard {
public:
    // Called once a displaced version left to the background is removed
    // (none) or kept as a conflict copy, on the background thread that
    // settled it: a copy kept while the application ends is still heard of
    // there, though the main thread no longer runs.
    using Settlement = std::function<void(const std::optional<KeptConflictCopy>& conflictCopy)>;

    SaveGuard(const QString& path, std::optional<FileIdentity> expected);
    // A guard that expects nothing in particular: its writes replace whatever
    // is there, as unguarded ones do, and it only reports what they wrote.
    explicit SaveGuard(const QString& path);
    ~SaveGuard();
    SaveGuard(const SaveGuard&) = delete;
    SaveGuard& operator=(const SaveGuard&) = delete;

    // The conflict copies the guarded writes made at once, in the order they
    // were made; none when the version on disk was the expected one, or is
    // judged in the background. A write may keep more than one: a version
    // moved aside, and a file another program made at the path meanwhile.
    const QList<KeptConflictCopy>& conflictCopies() const { return conflictCopies_; }
    // What the last guarded write put at the path; none before one succeeded.
    const std::optional<FileIdentity>& written() const { return written_; }
    // What a guarded write in place that failed left in the file (with the
    // digest of its bytes where they could be read back): bytes of its own in
    // part, which the caller records as the version it last wrote, so that
    // its next save writes the whole text again instead of refusing them as
    // another program's. None when no write in place failed.
    const std::optional<FileIdentity>& partlyWritten() const { return partlyWritten_; }

    // Writes under the guard then only replace the file at the path and never
    // make it anew: when nothing is there any more (it was renamed, moved or
    // deleted since the caller last saw it), they fail with ENOENT and leave
    // the folder as it was. Where names can be exchanged that is decided by
    // the exchange itself; elsewhere the file is looked for just before the
    // rename.
    void setReplacesOnly() { replacesOnly_ = true; }

    // Receives the outcome of each displaced version left to the background.
    void setSettlement(Settlement settlement) { settlement_ = std::move(settlement); }
    // The version the caller found on disk just before the save, with the
    // digest of its bytes (FileIdentity::ofContentAt(), off the main thread).
    // Where the version on disk must be judged before the rename, it is taken
    // to hold those bytes while its identity is still this one.
    void setVersionOnDisk(FileIdentity onDisk) { versionOnDisk_ = std::move(onDisk); }
    // Whether a write had to judge the version on disk before the rename: the
    // file system cannot exchange names.
    bool judgedBeforeRename() const { return judgedBeforeRename_; }

    // The innermost guard of this thread for path; none outside of one.
    static SaveGuard* active(const QString& path);

private:
    // The writer's side, in the source file.
    friend struct SaveGuardAccess;

    QString path_;
    bool checksVersion_;
    std::optional<FileIdentity> expected_;
    std::optional<FileIdentity> versionOnDisk_;
    QList<KeptConflictCopy> conflictCopies_;
    std::optional<FileIdentity> written_;
    std::optional<FileIdentity> partlyWritten_;
    Settlement settlement_;
    bool judgedBeforeRename_ = false;
    bool replacesOnly_ = false;
    SaveGuard* outer_;
};

// How old a write's temporary file must be before it counts as left behind by
// a save that never finished (the program was killed): younger ones may
// belong to a save under way in another process, on this computer or, in a
// shared folder, on another one. A save under way also marks its files with
// an advisory lock until it has settled, which tells it apart at any age
// where the file system keeps locks.
inline constexpr std::chrono::seconds staleWriteTemporaryAge{60};

// Whether a name is exactly of the form of writeFileAtomically()'s temporary
// files: ".<name>.write-<16 lower-case hex digits>".
bool isWriteTemporaryName(QByteArrayView name);
// What became of a temporary file that a save left behind.
enum class StaleTemporary {
    // Nothing was done: not such a file, too young, part of a save under
    // way, or what it holds cannot be told.
    leftAlone,
    // It held the bytes of the file beside it, and nobody wrote into it.
    removed,
    // It held other bytes: kept as the conflict copy of the file beside it.
    keptAsCopy,
    // Nothing was beside it: it became the file again.
    restored,
};

// Settles the item called name in folder (both in the file system's bytes)
// when it is one of writeFileAtomically()'s temporary files left behind: a
// regular file (a link is left alone) of such a name, neither it nor the
// file beside it marked by a save under way in this or another process.
// Beside the regular file it was written for, and older than
// staleWriteTemporaryAge, it may hold the version a killed save had just
// displaced (which keeps its own, older, time) or the text a killed save
// was writing, so it is removed only when its bytes are those of the file
// beside it and no process holds it open for writing, and otherwise kept as
// that file's conflict copy; one that cannot be read is left alone. With no
// file beside it, it holds the text of a save killed after it moved the file
// aside, which becomes the file again (unless its name was cut to fit, and
// the file's name cannot be told).
StaleTemporary settleStaleWriteTemporary(const QByteArray& folder, QByteArrayView name);
// The same for every entry of the folder.
void settleStaleWriteTemporaries(const QByteArray& folder);

} // namespace quillmar
