/*
 * Translates between a file's URL and the hidden placeholder beside it by name alone, and lists
 * folders with that translation applied. Both directions share one suffix and siblingUrl(), so the
 * placeholder made for a name without a leading dot resolves back to that same file. Only the
 * download check and the folder listing look at the disk. No state is kept between calls, so each
 * answer holds for the moment it was asked.
 */
#include "storage/ICloudPlaceholders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <system_error>

namespace quillmar {

namespace {

const QString placeholderSuffix = QStringLiteral(".icloud");

bool isHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

QUrl siblingUrl(const QUrl& url, const QString& name) {
    const QFileInfo info(url.toLocalFile());
    return QUrl::fromLocalFile(info.dir().filePath(name));
}

} // namespace

QString FolderListingError::localizedDescription() const {
    //: Error when the entries of a folder in a source cannot be read
    return QCoreApplication::translate("FolderListingError", "The folder “%1” could not be read.")
        .arg(path);
}

QUrl iCloudPlaceholderUrl(const QUrl& url) {
    return siblingUrl(url, QLatin1Char('.') + QFileInfo(url.toLocalFile()).fileName() +
                               placeholderSuffix);
}

bool needsICloudDownload(const QUrl& url) {
    if (!url.isLocalFile()) {
        return false;
    }
    // Both tests are needed: a placeholder left beside a file that is already there must not count
    // as a pending download.
    return !QFileInfo::exists(url.toLocalFile()) &&
           QFileInfo::exists(iCloudPlaceholderUrl(url).toLocalFile());
}

bool hasOutdatedICloudCopy(const QUrl&) {
    return false;
}

bool startICloudDownloadIfNeeded(const QUrl& url) {
    if (!url.isLocalFile()) {
        return false;
    }
    return needsICloudDownload(url);
}

std::optional<QUrl> resolvedICloudPlaceholderUrl(const QUrl& url) {
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    if (!isHiddenName(name) || !name.endsWith(placeholderSuffix)) {
        return std::nullopt;
    }
    // ".icloud" alone gives "icloud" minus its seven-unit suffix: nothing.
    const QString rest = name.mid(1);
    // For ".a.txt.icloud" rest is "a.txt.icloud", 12 units, and dropping the suffix's 7 leaves
    // "a.txt".
    const QString target =
        rest.left(std::max<qsizetype>(0, rest.size() - placeholderSuffix.size()));
    if (target.isEmpty() || isHiddenName(target)) {
        return std::nullopt;
    }
    return siblingUrl(url, target);
}

std::expected<QList<QUrl>, FolderListingError>
contentsResolvingICloudPlaceholders(const QUrl& folder) {
    const QString folderPath = folder.toLocalFile();
    std::error_code error;
    std::filesystem::directory_iterator entries(QFile::encodeName(folderPath).toStdString(), error);
    QList<QUrl> kept;
    bool resolvedAny = false;
    // The error is tested before the iterator is used, so a folder that cannot be opened skips the
    // loop; a failure midway ends it, and the entries gathered so far are given up for the error.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const QUrl entry = QUrl::fromLocalFile(QFile::decodeName(entries->path().c_str()));
        if (!isHiddenName(entry.fileName())) {
            kept.append(entry);
        } else if (const auto resolved = resolvedICloudPlaceholderUrl(entry)) {
            kept.append(*resolved);
            resolvedAny = true;
        }
    }
    if (error) {
        return std::unexpected(
            FolderListingError{folderPath, QString::fromStdString(error.message())});
    }
    // Names within one folder differ on disk, so only a replaced placeholder can bring in a
    // duplicate; other listings skip the second pass.
    if (!resolvedAny) {
        return kept;
    }
    QList<QUrl> unique;
    QSet<QString> names;
    for (const QUrl& entry : kept) {
        if (!names.contains(entry.fileName())) {
            names.insert(entry.fileName());
            unique.append(entry);
        }
    }
    return unique;
}

} // namespace quillmar
