#include "kanban/KanbanPackageWatchers.h"

#include "storage/OpenFileWatcher.h"

#include <QSet>
#include <atomic>

namespace quillmar {

KanbanPackageWatchers::KanbanPackageWatchers(std::function<void()> onChange)
    : onChange_(std::move(onChange)) {}

KanbanPackageWatchers::~KanbanPackageWatchers() = default;

void KanbanPackageWatchers::watch(const QStringList& paths) {
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    std::erase_if(watchers_, [&](const auto& entry) { return !wanted.contains(entry.first); });
    // Each watcher starts on its own queue. A change made before the last of
    // them is armed has no event of its own, so one look follows then.
    auto waiting = std::make_shared<std::atomic<qsizetype>>(wanted.size());
    for (const QString& path : wanted) {
        auto& watcher = watchers_[path];
        if (!watcher) {
            watcher = std::make_unique<OpenFileWatcher>([this] { onChange_(); });
        }
        OpenFileWatcher* raw = watcher.get();
        raw->runOnQueue([this, raw, path, waiting] {
            raw->startWatching(path);
            if (waiting->fetch_sub(1) == 1) {
                QMetaObject::invokeMethod(&armed_, onChange_, Qt::QueuedConnection);
            }
        });
    }
}

void KanbanPackageWatchers::stop() {
    // Each watcher cancels its source on its own queue as it goes.
    watchers_.clear();
}

} // namespace quillmar
