/*
 * Converts a folder tree whose files and folders are named by UUID into one that uses the display
 * names recorded in "meta.json" files. migrate() goes depth first: it reads a folder's names and
 * entries, renames the entries, descends into each subfolder under its new name, and removes the
 * folder's "meta.json" last. A file's display name is recorded in the folder that holds it, a
 * folder's own name inside that folder. Walk carries the resolved root and the visited folders
 * through the recursion, while each folder has its own set of taken names.
 */
#include "storage/LegacyMetadataMigration.h"

#include "platform/core/FileError.h"
#include "platform/core/FileMove.h"
#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "storage/DirectoryListing.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/PathComponents.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace quillmar {

namespace {

using VisitedDirectories = std::unordered_set<DirectoryIdentity, DirectoryIdentityHash>;

// One conversion: the source's root with its links resolved, which no folder
// visited may lie outside, and the folders visited so far.
struct Walk {
    QString root;
    // Keyed by device and inode, not by path, so the same folder reached by another path or under
    // a new name is recognized.
    VisitedDirectories visited;
};

const QString metadataName = QStringLiteral("meta.json");

QString metadataPath(const QUrl& folder) {
    return standardizedPath(folder) + u'/' + metadataName;
}

void report(const FileError& error) {
    Logger::console(error.description);
}

// The canonical text form of a UUID: 8-4-4-4-12 hexadecimal digits, either case.
bool isUuid(QStringView name) {
    // 32 digits and 4 dashes.
    if (name.size() != 36) {
        return false;
    }
    for (qsizetype index = 0; index < name.size(); ++index) {
        const char16_t unit = name[index].unicode();
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hex = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
                         (unit >= u'A' && unit <= u'F');
        if (dash ? unit != u'-' : !hex) {
            return false;
        }
    }
    return true;
}

std::optional<DirectoryIdentity> directoryIdentity(const QUrl& folder) {
    struct stat status {};
    // stat() follows links, so a link and the folder it points to give the same identity.
    if (::stat(QFile::encodeName(standardizedPath(folder)).constData(), &status) != 0) {
        return std::nullopt;
    }
    return DirectoryIdentity{static_cast<std::uint64_t>(status.st_dev),
                             static_cast<std::uint64_t>(status.st_ino)};
}

// A link to a folder is followed only while it stays inside the source.
bool staysInsideSource(const QUrl& entry, const QString& root) {
    const QFileInfo info(standardizedPath(entry));
    if (!info.isSymLink()) {
        return true;
    }
    // Empty for a link whose target does not exist. The added slash matters: with root
    // "/data/notes", a target in "/data/notes-old" must not pass as inside.
    const QString target = info.canonicalFilePath();
    return !target.isEmpty() && (target == root || target.startsWith(root + u'/'));
}

// The "names" object of the folder's "meta.json" when the file has the shape
// the old layout wrote: a JSON object whose "names" is an object of strings.
// None for anything else, which is not ours to convert or remove.
std::optional<QHash<QString, QString>> legacyMetadata(const QUrl& folder) {
    const auto bytes = readFileBytes(metadataPath(folder));
    if (!bytes) {
        return std::nullopt;
    }
    const auto root = parseJsonStrictly(*bytes);
    if (!root || !root->is_object()) {
        return std::nullopt;
    }
    const auto names = root->find("names");
    if (names == root->end() || !names->is_object()) {
        return std::nullopt;
    }
    QHash<QString, QString> displayNames;
    for (const auto& [entry, displayName] : names->items()) {
        // One value that is not a string rejects the whole file, so a foreign "meta.json" is not
        // converted in part.
        if (!displayName.is_string()) {
            return std::nullopt;
        }
        displayNames.insert(QString::fromStdString(entry),
                            QString::fromStdString(displayName.get<std::string>()));
    }
    return displayNames;
}

// Converting follows links to folders inside the source; a folder met twice
// (a link pointing back up the tree) is converted once, so a loop of links
// ends.
void migrate(const QUrl& folder, Walk& walk) {
    // A folder that cannot be identified is still converted, only without loop protection by its
    // own entry.
    if (const auto identity = directoryIdentity(folder);
        identity && !walk.visited.insert(*identity).second) {
        return;
    }
    // Names and entries are both read before the first rename, so the loop works on a fixed list
    // while the directory changes.
    const QHash<QString, QString> names = legacyDisplayNames(folder);
    const QList<QUrl> entries = legacyEntries(folder);
    QSet<QString> taken;
    for (const QUrl& entry : entries) {
        // Lower case makes "Plan" and "plan" collide, so the result also fits file systems that
        // ignore case.
        taken.insert(lastPathComponent(entry).toLower());
    }
    for (const QUrl& entry : entries) {
        const QString name = lastPathComponent(entry);
        if (isDirectory(entry)) {
            if (!staysInsideSource(entry, walk.root)) {
                continue;
            }
            if (!isUuid(name)) {
                migrate(entry, walk);
                continue;
            }
            // Looked up in the subfolder's own "meta.json" under its UUID. This must come before
            // the descent, which removes that file.
            const QString displayName =
                sanitizedItemName(legacyDisplayNames(entry).value(name), QString());
            // After a rename the old path is gone, so the descent needs the URL that
            // legacyRename() returns; that is the entry itself when nothing was moved.
            migrate(displayName.isEmpty()
                        ? entry
                        : legacyRename(entry, displayName, QString(), name, taken),
                    walk);
            continue;
        }
        const QString base = deletingPathExtension(name);
        // The UUID test leaves out the extension, but the lookup below uses the full name, such as
        // "<uuid>.md".
        if (!isUuid(base)) {
            continue;
        }
        const QString displayName = sanitizedItemName(names.value(name), QString());
        if (!displayName.isEmpty()) {
            legacyRename(entry, displayName, pathExtension(name), base, taken);
        }
    }
    // Comes last so that a run cut short still has the names: entries already renamed no longer
    // look like UUIDs, and the next run takes up the rest.
    removeLegacyMetadata(folder);
}

} // namespace

bool hasLegacyMetadata(const QUrl& folder) {
    return legacyMetadata(folder).has_value();
}

void migrateLegacyMetaJSON(const QUrl& folder) {
    const QString root = QFileInfo(standardizedPath(folder)).canonicalFilePath();
    // canonicalFilePath() is empty when the folder does not exist; there is nothing to convert
    // then.
    if (root.isEmpty()) {
        return;
    }
    Walk walk{root, {}};
    migrate(folder, walk);
}

QHash<QString, QString> legacyDisplayNames(const QUrl& folder) {
    return legacyMetadata(folder).value_or(QHash<QString, QString>());
}

QList<QUrl> legacyEntries(const QUrl& folder) {
    const QString path = standardizedPath(folder);
    const QByteArray encoded = QFile::encodeName(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(encoded.constData()),
                                                        &::closedir);
    //: Log line when a folder of the old layout could not be listed; %1 is its path
    const QString failure =
        QCoreApplication::translate("LegacyMetadataMigration", "Could not list the folder “%1”.");
    if (!directory) {
        report(FileError::fromErrno(errno, path, failure));
        return {};
    }
    // Keeps the root directory "/" from giving paths that start with two slashes.
    const QByteArray prefix = encoded.endsWith('/') ? encoded : encoded + '/';
    QList<QUrl> entries;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* item = ::readdir(directory.get());
        if (!item) {
            if (errno != 0) {
                report(FileError::fromErrno(errno, path, failure));
                return {};
            }
            return entries;
        }
        // The dot test also drops "." and "..", which would otherwise lead the walk back to this
        // folder and its parent.
        if (item->d_name[0] != '.' && metadataName != QLatin1StringView(item->d_name)) {
            entries.append(QUrl::fromLocalFile(QFile::decodeName(prefix + item->d_name)));
        }
    }
}

// Returns where the entry is afterwards: the new URL, or the old one when the name is refused,
// already fits or the move fails.
QUrl legacyRename(const QUrl& entry, const QString& displayName, const QString& pathExtension,
                  const QString& fallback, QSet<QString>& takenNames) {
    const QString entryPath = standardizedPath(entry);
    const QString parent = entryPath.first(entryPath.lastIndexOf(u'/') + 1);
    const QString currentName = lastPathComponent(entry).toLower();
    const QString extension = pathExtension.trimmed();
    const QString base = extension.isEmpty()
                             ? sanitizedItemName(displayName, fallback)
                             : sanitizedItemName(displayName, pathExtension, fallback);
    if (const auto refusal = itemNameRefusal(base)) {
        Logger::console(*refusal);
        return entry;
    }
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    // The number goes before the extension: if "plan.md" is taken, "Plan.md" becomes "Plan.1.md",
    // then "Plan.2.md".
    for (int counter = 0;; ++counter) {
        const QString candidate =
            (counter == 0 ? base : base + u'.' + QString::number(counter)) + suffix;
        const QString lowered = candidate.toLower();
        // Must be tested before takenNames, which holds the entry's own name too; otherwise an
        // entry that already fits would be renamed to a numbered one.
        if (lowered == currentName) {
            return entry;
        }
        if (takenNames.contains(lowered)) {
            continue;
        }
        const QString target = parent + candidate;
        const auto moved = moveItemWithoutReplacing(entryPath, target);
        if (!moved) {
            // Something hidden holds the name: never replace it, take the next.
            if (moved.error().code == EEXIST) {
                // Remembered so that later entries of this folder skip the name without another
                // failed move.
                takenNames.insert(lowered);
                continue;
            }
            report(moved.error());
            return entry;
        }
        // Frees the old name and reserves the new one, so the set keeps matching the folder for
        // the entries that follow.
        takenNames.remove(currentName);
        takenNames.insert(lowered);
        return QUrl::fromLocalFile(target);
    }
}

void removeLegacyMetadata(const QUrl& folder) {
    // The shape is checked again right before the removal, so a "meta.json" that is not of the old
    // layout stays.
    if (!legacyMetadata(folder)) {
        return;
    }
    const QString path = metadataPath(folder);
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        //: Log line when the old layout's "meta.json" could not be removed; %1 is its path
        report(FileError::fromErrno(
            errno, path,
            QCoreApplication::translate("LegacyMetadataMigration", "Could not remove “%1”.")));
    }
}

} // namespace quillmar
