#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace quillmar {

// An older layout of a source named its items by UUIDs and kept their
// display names in a "meta.json" in each folder ({"names": {entry name:
// display name}}). These functions convert such a folder in place, once:
// every UUID-named item with a display name on record is renamed to it,
// every folder below is converted the same way and every "meta.json" of that
// shape is removed; a "meta.json" of any other shape (not JSON, no "names"
// object of strings) belongs to someone else and is neither read nor removed.
// Links to folders are followed only while they stay inside the source.
// Hidden entries are never touched, and a display name starting with "." is
// refused (itemNameRefusal()) since it would hide the item. A rename never
// replaces an existing item. Failures are written to the console log and the
// conversion goes on. Synchronous, on the caller's thread.

// Whether the folder holds a "meta.json" of the old layout's shape; callers
// convert a root folder only then.
bool hasLegacyMetadata(const QUrl& folder);

// Converts the folder and everything below it, then removes its "meta.json".
void migrateLegacyMetaJSON(const QUrl& folder);

// The "names" object of the folder's "meta.json"; empty when the file is
// missing or unreadable, is not a JSON object, or "names" is not an object of
// strings.
QHash<QString, QString> legacyDisplayNames(const QUrl& folder);

// The folder's visible entries, in the file system's order, without
// "meta.json".
QList<QUrl> legacyEntries(const QUrl& folder);

// Renames an entry to the first free form of displayName: the name, then
// "<name>.1", "<name>.2", ..., each followed by "." and pathExtension when
// that is not blank. Names in takenNames (lower-cased) are in use; takenNames
// is kept up to date. A name that turns out to be taken on disk (a hidden
// item) is skipped like a taken one. Returns the entry's URL after the
// attempt: unchanged when the first free form is its current name, the name
// is refused or the move failed.
QUrl legacyRename(const QUrl& entry, const QString& displayName, const QString& pathExtension,
                  const QString& fallback, QSet<QString>& takenNames);

// Removes the folder's "meta.json" when there is one of the old layout's
// shape.
void removeLegacyMetadata(const QUrl& folder);

} // namespace quillmar
