#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <expected>

namespace quillmar {

// Where a version of a file that a save must not overwrite is kept: beside
// the file, as "<name> (conflict YYYY-MM-DD HHMMSS).<extension>" in local
// time, or the first free "<name> (conflict ...).<n>.<extension>" when two
// conflicts fall into one second. A copy never replaces anything. The path
// is the one the person sees: for a symbolic link, the copy goes beside the
// link, not beside the file it names.
//
// Text that a termination could not save is kept under the same form of
// name, marked "unsaved" instead of "conflict" (createUnsaved()).
class ConflictCopy {
public:
    ConflictCopy() = delete;

    // Why a copy is kept: a version a save must not overwrite, or text that
    // could not be saved.
    enum class Reason { conflict, unsaved };

    // The copy's file name for a file name; counter 0 gives the first form.
    static QString fileName(const QString& fileName, const QDateTime& time, int counter = 0,
                            Reason reason = Reason::conflict);

    // Gives the file at from the first free conflict name of path, in path's
    // folder: a rename that never replaces, or where from lies on another
    // file system, a flushed copy of its bytes, after which from is removed.
    // The copy's path, or errno.
    static std::expected<QByteArray, int> moveBeside(const QByteArray& from, const QByteArray& path,
                                                     const QDateTime& time);
    // The same for a hard link to the file at from, which stays where it is;
    // where the file system refuses hard links (FAT, exFAT, some network and
    // FUSE file systems) or from lies on another one, a flushed copy of its
    // bytes.
    static std::expected<QByteArray, int> linkBeside(const QByteArray& from, const QByteArray& path,
                                                     const QDateTime& time);
    // Creates a new file holding bytes at the first free "<name> (unsaved
    // ...)" name of path, in path's folder, written as createFileAtomically()
    // writes (flushed, never replacing anything). The new file's path, or
    // errno.
    static std::expected<QByteArray, int>
    createUnsaved(const QByteArray& path, QByteArrayView bytes, const QDateTime& time);
    // The same at the first free conflict name of path: bytes of a version
    // that no name leads to any more.
    static std::expected<QByteArray, int>
    createConflict(const QByteArray& path, QByteArrayView bytes, const QDateTime& time);
};

} // namespace quillmar
