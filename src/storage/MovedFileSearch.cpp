/*
 * Walks the folders in order, compares each entry's device and inode with the wanted version's,
 * and lets the digest decide on the first match, which ends the search either way.
 */
#include "storage/MovedFileSearch.h"

#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

namespace quillmar {

std::optional<QString> MovedFileSearch::find(const QStringList& folders,
                                             const FileIdentity& version) {
    if (!version.contentDigest) {
        return std::nullopt;
    }
    // Counted over all folders together, so a large first folder can use up the allowance of the
    // later ones.
    std::int64_t visited = 0;
    for (const QString& folder : folders) {
        QDirIterator entries(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext() && visited < maxEntries) {
            const QString path = entries.next();
            ++visited;
            const QByteArray nativePath = QFile::encodeName(path);
            struct stat status {};
            // lstat() describes a symbolic link itself, so a link to the wanted file fails
            // S_ISREG. An entry that vanished after it was listed is passed over.
            if (::lstat(nativePath.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
                std::uint64_t(status.st_dev) == version.device &&
                std::uint64_t(status.st_ino) == version.inode) {
                // Only one file bears the inode: another with other bytes is
                // a new file that took the number of the deleted one.
                return version.sameVersionAs(nativePath, status) ? std::optional(path)
                                                                 : std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace quillmar
