#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

namespace quillmar {

// Renaming a file or folder of a source where it is, shared by the file and
// folder models.

// Moves the item at url to the first free form of name (sanitized,
// "Untitled" when nothing is left) with extension in the same folder, never
// replacing anything, and carries every record of it along. Returns the new
// URL; url itself when that form is the item's own name already; none when
// the move failed, which is written to the console log.
std::optional<QUrl> renameItemInPlace(const QUrl& url, const QString& name,
                                      const QString& extension, bool isDirectory);

// Posts "SourceListUpdated" with object after a rename; with the moved item's
// source and destination as user info when from and to differ.
void postItemRenamed(const QVariant& object, const QUrl& from, const QUrl& to);

} // namespace quillmar
