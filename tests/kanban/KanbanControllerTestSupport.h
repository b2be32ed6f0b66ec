#pragma once

#include "KanbanTestSupport.h"
#include "kanban/KanbanBoardController.h"
#include "kanban/KanbanBoardControllerView.h"
#include "kanban/KanbanWorkScheduler.h"

#include <QHash>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace quillmar::test {

// A clock of the test's own for the controller's delays: nothing runs until
// the test advances it, and then everything due runs in order of its time.
class ManualScheduler : public KanbanWorkScheduler {
public:
    dispatch::CancellationFlag schedule(std::chrono::milliseconds delay, Action action) override;
    // Moves the clock on, running what falls due on the way.
    void advance(std::chrono::milliseconds by);
    // Work that is scheduled and not cancelled.
    int pendingCount() const;

private:
    struct Item {
        std::chrono::milliseconds due;
        std::uint64_t order;
        dispatch::CancellationFlag flag;
        Action action;
    };
    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Item> items_;
};

// Records what the controller asks of its views, and answers its dialogs
// from queues the test fills (a delete is confirmed unless told otherwise;
// the set-up dialog is cancelled when its queue is empty).
class RecordingBoardView : public KanbanBoardControllerView, public KanbanBoardLockScreen {
public:
    void reloadColumns() override { ++columnReloads; }
    bool revealCard(const QString& cardID, bool beginEditing) override;
    void showStatusOverlay(const QString& text, bool busy) override;
    void hideStatusOverlay() override { overlayText.reset(); }
    void secretContentStateChanged() override { ++secretStateChanges; }
    void showKanbanAlert(const QString& message) override;
    bool confirmDeleteContainer(const QString& name) override;
    std::optional<PasswordEntry> askForSecretContentPassword() override;
    bool confirmTurnOffSecretContent() override { return confirmsTurnOff; }

    void update(const State& state) override { lockScreen = state; }
    void clearPassword() override { ++passwordClears; }
    void showUnlockError(const QString& message, bool selectPassword) override;
    void didUnlock() override { ++unlocks; }

    int columnReloads = 0;
    QStringList revealed;
    std::optional<QString> overlayText;
    bool overlayBusy = false;
    int secretStateChanges = 0;
    QStringList alerts;
    // Runs while the next alert is up, as the event loop of a modal alert
    // would run timers and file events.
    std::function<void()> duringAlert;
    QStringList deleteQuestions;
    bool confirmsDelete = true;
    std::deque<PasswordEntry> passwordAnswers;
    int passwordQuestions = 0;
    bool confirmsTurnOff = true;
    State lockScreen;
    int passwordClears = 0;
    QStringList unlockErrors;
    int unlocks = 0;
};

// The files written and removed below a folder, in order, read from inotify:
// "write <path>" when a file is closed after writing or renamed into place,
// "delete <path>" when a file or folder is removed; paths relative to the
// folder. Hidden names (the temporary files of atomic writes) are left out,
// and the removals inside a removed folder fold into the folder's. A folder
// made after the log began is watched once its creation is read; the files
// already in it then count as written at that point.
class PackageWriteLog {
public:
    explicit PackageWriteLog(const QString& root);
    ~PackageWriteLog();
    PackageWriteLog(const PackageWriteLog&) = delete;
    PackageWriteLog& operator=(const PackageWriteLog&) = delete;

    // The entries since the last call.
    QStringList take();

private:
    void watchFolder(const QString& relativePath, bool recordFiles);
    void read();

    QString root_;
    int descriptor_ = -1;
    QHash<int, QString> folders_;
    QStringList entries_;
};

// Makes every write that would grow a file past the given size fail, as a
// full disk would (also for root, who passes every permission check), until
// it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long previous_ = 0;
};

// Stands in for the open-file watchers: remembers what the controller
// watches and lets the test deliver a file event.
class FakePackageWatching : public KanbanPackageWatching {
public:
    explicit FakePackageWatching(std::function<void()> onChange)
        : onChange_(std::move(onChange)) {}
    void watch(const QStringList& paths) override { watched = paths; }
    void stop() override { watched.clear(); }
    void fileEvent() const { onChange_(); }

    QStringList watched;

private:
    std::function<void()> onChange_;
};

// A controller on a copy of a fixture package, with the test's clock,
// watchers whose events the test delivers and a recording view; the
// fixture's secret-content service finds no fingerprint reader.
class KanbanControllerTest : public KanbanStoreTest {
protected:
    KanbanControllerTest();
    ~KanbanControllerTest() override;

    // Copies the fixture and opens it as the host opens a board.
    void openFixture(const QString& name);
    void advance(int milliseconds) { scheduler_->advance(std::chrono::milliseconds(milliseconds)); }
    // Writes a file of the package as another program would and delivers
    // the file event.
    void writeOutside(const QString& relativePath, const QByteArray& bytes);
    void fileEvent() const { watching_->fileEvent(); }
    std::string board() const { return describe(controller_->board()); }
    QString path(const QString& relativePath) const { return pathIn(package_, relativePath); }

    std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>();
    RecordingBoardView view_;
    FakePackageWatching* watching_ = nullptr;
    std::unique_ptr<KanbanBoardController> controller_;
    QUrl package_;
    std::unique_ptr<PackageWriteLog> writes_;
};

} // namespace quillmar::test
