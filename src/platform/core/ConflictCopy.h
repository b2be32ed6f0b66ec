#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <expected>

namespace quillmar {

// Where a version of a file that a save must not overwrite is kept: beside
// the file, as "<name> (conflict YYYY-MM-DD HHMMSS).<extension>" in local
// time, or the first free "<name> (conflict ...).<n>.<extension>" when two
// conflicts fall into one second. A copy never replaces anything.
class ConflictCopy {
public:
    ConflictCopy() = delete;

    // The copy's file name for a file name; counter 0 gives the first form.
    static QString fileName(const QString& fileName, const QDateTime& time, int counter = 0);

    // Gives the item at from (in the folder of path) the first free conflict
    // name of path: a rename that never replaces. The copy's path, or errno.
    static std::expected<QByteArray, int> moveBeside(const QByteArray& from, const QByteArray& path,
                                                     const QDateTime& time);
    // The same for a hard link to the file at path, which stays where it is.
    static std::expected<QByteArray, int> linkBeside(const QByteArray& path, const QDateTime& time);
};

} // namespace quillmar
