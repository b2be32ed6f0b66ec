#include "storage/MovedFileSearch.h"

#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

namespace quillmar {

std::optional<QString> MovedFileSearch::find(const QStringList& folders, std::uint64_t device,
                                             std::uint64_t inode) {
    std::int64_t visited = 0;
    for (const QString& folder : folders) {
        QDirIterator entries(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext() && visited < maxEntries) {
            const QString path = entries.next();
            ++visited;
            struct stat status {};
            if (::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
                S_ISREG(status.st_mode) && std::uint64_t(status.st_dev) == device &&
                std::uint64_t(status.st_ino) == inode) {
                return path;
            }
        }
    }
    return std::nullopt;
}

} // namespace quillmar
