#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <expected>

namespace quillmar {

// Renaming a file or folder of a source where it is, shared by the file and
// folder models.

// Moves the item at url to the first free form of name (sanitized,
// "Untitled" when nothing is left) with extension in the same folder, never
// replacing anything, and carries every record of it along. Returns the new
// URL; url itself when that form is the item's own name already. A name that
// itemNameRefusal() refuses, and a failed move, change nothing: the error is
// the user's message, also written to the console log.
std::expected<QUrl, QString> renameItemInPlace(const QUrl& url, const QString& name,
                                               const QString& extension, bool isDirectory);

// Posts "SourceListUpdated" with object after a rename; with the moved item's
// source and destination as user info when from and to differ.
void postItemRenamed(const QVariant& object, const QUrl& from, const QUrl& to);

} // namespace quillmar
