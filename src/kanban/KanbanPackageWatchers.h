#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace quillmar {

class OpenFileWatcher;

// What the board controller needs of the watching of its package: watch a
// set of paths, each event of any of them calling the change handler on the
// main thread, and stop.
class KanbanPackageWatching {
public:
    virtual ~KanbanPackageWatching() = default;
    // Watches exactly the given paths; callers pass existing ones.
    virtual void watch(const QStringList& paths) = 0;
    virtual void stop() = 0;
};

// The open-file watchers of one board package, one per watched path. Each
// event of any of them calls onChange on the main thread, and so does the
// arming of the last watcher of a new set, for changes made meanwhile. Watching a new set
// of paths keeps the watchers of the paths it shares with the old set (re-armed
// when their file was replaced), so that a reload does not start every
// watcher anew. Destroying the set stops every watcher; no call follows.
class KanbanPackageWatchers : public KanbanPackageWatching {
public:
    explicit KanbanPackageWatchers(std::function<void()> onChange);
    ~KanbanPackageWatchers() override;
    KanbanPackageWatchers(const KanbanPackageWatchers&) = delete;
    KanbanPackageWatchers& operator=(const KanbanPackageWatchers&) = delete;

    void watch(const QStringList& paths) override;
    void stop() override;

private:
    std::function<void()> onChange_;
    // Receives the call after arming on the main thread; it goes after the
    // watchers, whose queues post to it.
    QObject armed_;
    std::map<QString, std::unique_ptr<OpenFileWatcher>> watchers_;
};

} // namespace quillmar
