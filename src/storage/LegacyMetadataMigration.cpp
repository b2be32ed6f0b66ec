#include "storage/LegacyMetadataMigration.h"

#include "platform/core/FileError.h"
#include "platform/core/FileMove.h"
#include "storage/DirectoryListing.h"
#include "storage/FileReading.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/PathComponents.h"

#include <QCoreApplication>
#include <QFile>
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

const QString metadataName = QStringLiteral("meta.json");

QString metadataPath(const QUrl& folder) {
    return standardizedPath(folder) + u'/' + metadataName;
}

void report(const FileError& error) {
    Logger::console(error.description);
}

// The canonical text form of a UUID: 8-4-4-4-12 hexadecimal digits, either case.
bool isUuid(QStringView name) {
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
    if (::stat(QFile::encodeName(standardizedPath(folder)).constData(), &status) != 0) {
        return std::nullopt;
    }
    return DirectoryIdentity{static_cast<std::uint64_t>(status.st_dev),
                             static_cast<std::uint64_t>(status.st_ino)};
}

// Converting follows links to folders; a folder met twice (a link pointing
// back up the tree) is converted once, so a loop of links ends.
void migrate(const QUrl& folder, VisitedDirectories& visited) {
    if (const auto identity = directoryIdentity(folder);
        identity && !visited.insert(*identity).second) {
        return;
    }
    const QHash<QString, QString> names = legacyDisplayNames(folder);
    const QList<QUrl> entries = legacyEntries(folder);
    QSet<QString> taken;
    for (const QUrl& entry : entries) {
        taken.insert(lastPathComponent(entry).toLower());
    }
    for (const QUrl& entry : entries) {
        const QString name = lastPathComponent(entry);
        if (isDirectory(entry)) {
            if (!isUuid(name)) {
                migrate(entry, visited);
                continue;
            }
            const QString displayName =
                sanitizedItemName(legacyDisplayNames(entry).value(name), QString());
            migrate(displayName.isEmpty()
                        ? entry
                        : legacyRename(entry, displayName, QString(), name, taken),
                    visited);
            continue;
        }
        const QString base = deletingPathExtension(name);
        if (!isUuid(base)) {
            continue;
        }
        const QString displayName = sanitizedItemName(names.value(name), QString());
        if (!displayName.isEmpty()) {
            legacyRename(entry, displayName, pathExtension(name), base, taken);
        }
    }
    removeLegacyMetadata(folder);
}

} // namespace

bool hasLegacyMetadata(const QUrl& folder) {
    return QFile::exists(metadataPath(folder));
}

void migrateLegacyMetaJSON(const QUrl& folder) {
    VisitedDirectories visited;
    migrate(folder, visited);
}

QHash<QString, QString> legacyDisplayNames(const QUrl& folder) {
    const auto bytes = readFileBytes(metadataPath(folder));
    if (!bytes) {
        return {};
    }
    const nlohmann::json root = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!root.is_object()) {
        return {};
    }
    const auto names = root.find("names");
    if (names == root.end() || !names->is_object()) {
        return {};
    }
    QHash<QString, QString> displayNames;
    for (const auto& [entry, displayName] : names->items()) {
        if (!displayName.is_string()) {
            return {};
        }
        displayNames.insert(QString::fromStdString(entry),
                            QString::fromStdString(displayName.get<std::string>()));
    }
    return displayNames;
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
    const QByteArray prefix = encoded.endsWith('/') ? encoded : encoded + '/';
    QList<QUrl> entries;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(directory.get());
        if (!item) {
            if (errno != 0) {
                report(FileError::fromErrno(errno, path, failure));
                return {};
            }
            return entries;
        }
        if (item->d_name[0] != '.' && metadataName != QLatin1StringView(item->d_name)) {
            entries.append(QUrl::fromLocalFile(QFile::decodeName(prefix + item->d_name)));
        }
    }
}

QUrl legacyRename(const QUrl& entry, const QString& displayName, const QString& pathExtension,
                  const QString& fallback, QSet<QString>& takenNames) {
    const QString entryPath = standardizedPath(entry);
    const QString parent = entryPath.first(entryPath.lastIndexOf(u'/') + 1);
    const QString currentName = lastPathComponent(entry).toLower();
    const QString extension = pathExtension.trimmed();
    const QString base = extension.isEmpty()
                             ? sanitizedItemName(displayName, fallback)
                             : sanitizedItemName(displayName, pathExtension, fallback);
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    for (int counter = 0;; ++counter) {
        const QString candidate =
            (counter == 0 ? base : base + u'.' + QString::number(counter)) + suffix;
        const QString lowered = candidate.toLower();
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
                takenNames.insert(lowered);
                continue;
            }
            report(moved.error());
            return entry;
        }
        takenNames.remove(currentName);
        takenNames.insert(lowered);
        return QUrl::fromLocalFile(target);
    }
}

void removeLegacyMetadata(const QUrl& folder) {
    const QString path = metadataPath(folder);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        //: Log line when the old layout's "meta.json" could not be removed; %1 is its path
        report(FileError::fromErrno(
            errno, path,
            QCoreApplication::translate("LegacyMetadataMigration", "Could not remove “%1”.")));
    }
}

} // namespace quillmar
