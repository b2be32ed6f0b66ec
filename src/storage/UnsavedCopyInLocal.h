#pragma once

#include <QByteArrayView>
#include <QString>
#include <expected>

namespace quillmar {

// Where the text of an item that could not be written to its file is kept for
// the person to find and open: a new file "<name> (unsaved YYYY-MM-DD
// HHMMSS).<extension>" in the "Local" source folder, which the sidebar lists
// (ConflictCopy::createUnsaved()). Nothing there is ever replaced.
class UnsavedCopyInLocal {
public:
    UnsavedCopyInLocal() = delete;

    // The path in the Local source folder that the copies of an item called
    // name are named after.
    static QString namedAfter(const QString& name, const QString& extension);
    // A new copy holding bytes, flushed; its path, or errno.
    static std::expected<QString, int> create(const QString& name, const QString& extension,
                                              QByteArrayView bytes);
};

} // namespace quillmar
