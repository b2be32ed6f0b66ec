#include "assistant/AttachedFiles.h"

#include "storage/ItemNames.h"

#include <QSet>
#include <QUrl>
#include <mutex>

namespace quillmar {

namespace {

struct Approved {
    std::mutex mutex;
    QSet<QString> paths;
};

Approved& approved() {
    static Approved instance;
    return instance;
}

QString key(const QString& path) {
    return standardizedPath(QUrl::fromLocalFile(path));
}

} // namespace

void AttachedFiles::approve(const QString& path) {
    Approved& files = approved();
    const std::lock_guard lock(files.mutex);
    files.paths.insert(key(path));
}

bool AttachedFiles::isApproved(const QString& path) {
    Approved& files = approved();
    const std::lock_guard lock(files.mutex);
    return files.paths.contains(key(path));
}

} // namespace quillmar
