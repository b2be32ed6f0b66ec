#pragma once

#include "kanban/KanbanBoardFileSnapshot.h"
#include "kanban/KanbanBoardModel.h"
#include "kanban/KanbanBoardStore.h"
#include "kanban/KanbanPackageWatchers.h"
#include "kanban/KanbanWorkScheduler.h"
#include "platform/core/FileTime.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretContentService.h"
#include "storage/UnwrittenEdit.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

namespace quillmar {

class FileModel;
class KanbanBoardControllerView;
class KanbanBoardLockScreen;
class KanbanSecretKeyCache;
struct KanbanCardDragPayload;

// The document controller of one open board package, without widgets: it
// keeps the board in memory, loads it from disk and follows outside changes,
// applies the user's edits and writes them back at once (card text and
// colour after a pause per card), and keeps a secret board locked until the
// right password is given. The board views show it through
// KanbanBoardControllerView and report the user's edits to it; the lock
// screen through KanbanBoardLockScreen.
//
// Loading, snapshots and writes are synchronous on the main thread; file
// events, debounced reloads, card saves and cloud retries arrive as
// main-thread work through the scheduler, and none runs once the controller
// is gone.
//
// The views' modal dialogs run the event loop. Work that arrives meanwhile
// (timers, file events, calls of the host) waits until the operation that
// showed the dialog has ended, so that no operation sees the board change
// under it.
//
// Its own writes are told from changes made by others with a snapshot of the
// package's files: a load takes a fresh one, and each write of its own takes
// in only the entries of the paths it wrote, so that a change someone else
// made meanwhile is still seen. Before a structural edit (columns, adding,
// moving or deleting cards) such a change is loaded first, so that the edit
// never writes an order list over a card another device added. An edit that
// could not be written stays pending until a later write of it succeeds or
// the user deletes the card or its column; no reload replaces it.
class KanbanBoardController {
public:
    // What the views show: nothing yet, the board, a spinner while files
    // come from the cloud, the lock screen, or a notice that the package is
    // gone from disk (the board stays in memory behind it, with its edits, in
    // case the package comes back). A locked board and one whose package is
    // gone take no edits.
    enum class DisplayState { empty, loaded, waitingForCloudDownload, locked, missing };

    using WatchingFactory =
        std::function<std::unique_ptr<KanbanPackageWatching>(std::function<void()> onChange)>;

    // The secret-content service, the clock of the delays and the file
    // watching; the defaults are the application's own.
    struct Environment {
        SecretContentService secrets = SecretContentService();
        std::shared_ptr<KanbanWorkScheduler> scheduler = KanbanWorkScheduler::mainThread();
        KanbanBoardTimings timings = KanbanBoardTimings();
        // Open-file watchers on every path of the package.
        WatchingFactory makeWatching;
    };

    KanbanBoardController();
    explicit KanbanBoardController(Environment environment);
    ~KanbanBoardController();
    KanbanBoardController(const KanbanBoardController&) = delete;
    KanbanBoardController& operator=(const KanbanBoardController&) = delete;

    // Not owned; the views outlive the controller or clear these first.
    void setView(KanbanBoardControllerView* view) { view_ = view; }
    void setLockScreen(KanbanBoardLockScreen* lockScreen);

    // The open package (a folder "<name>.kanban"); none before opening.
    const std::shared_ptr<FileModel>& fileModel() const { return fileModel_; }
    // Takes a package as it is, also a moved one; the next reload reads it.
    void setFileModel(std::shared_ptr<FileModel> fileModel);
    // When the package folder last changed, as last loaded or written.
    const std::optional<FileTime>& modifiedDate() const { return modifiedDate_; }
    void setModifiedDate(std::optional<FileTime> date) { modifiedDate_ = date; }

    // Opens a package whose content may be secret: a secret board is shown
    // locked, any other is loaded.
    void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> modifiedDate);
    // Loads the package again. Without force the columns are made again only
    // when the board differs from the one shown, so a reload that finds the
    // same content leaves the column views and any card being edited alone.
    // Edits not written yet are kept over what the load found.
    void reloadBoard(bool force);
    // Whether the package's files differ from the snapshot of the last load
    // and own writes (also when the package is gone).
    bool packageChangedOnDisk() const;
    // Reloads when the package changed on disk or waits for downloads,
    // unless card edits are not written yet; run after the quiet time that
    // follows file events, and by the host when the application becomes
    // active.
    void reloadIfPackageChanged();

    const KanbanBoardModel& board() const { return board_; }
    DisplayState displayState() const { return displayState_; }
    bool isLoadingBoard() const { return isLoadingBoard_; }
    // The secret header is present and secret and the board is not unlocked.
    bool isLocked() const;
    // The add-column item follows the columns unless the board is locked or
    // waits for downloads (or is gone).
    bool showsAddColumnItem() const;

    // Edits from the column and card views. Each does nothing while the
    // board is locked or its package is gone, and when its column or card is
    // not found.
    void addContainer();
    void renameContainer(const QString& containerID, const QString& name);
    void deleteContainer(const QString& containerID);
    // Moves a column to a drop position between columns (0 ... count).
    void moveContainer(const QString& containerID, qsizetype dropIndex);
    void addCard(const QString& containerID);
    // A card's text or colour changed; written after the save delay.
    void updateCard(const KanbanCardModel& card, const QString& containerID);
    // A card dropped on a column at a position between its cards. Cards of
    // other packages are refused (see acceptsCardDrag()).
    void moveCard(const KanbanCardDragPayload& payload, const QString& targetContainerID,
                  qsizetype dropIndex);
    void deleteCard(const QString& cardID, const QString& containerID);
    // Whether a card drag comes from this board.
    bool acceptsCardDrag(const KanbanCardDragPayload& payload) const;

    bool hasPendingCardSaves() const { return !pendingCardSaves_.empty(); }
    // Writes every card edit not written yet, also while another operation
    // shows a dialog. True when all writes succeeded; the failed ones stay
    // pending.
    bool flushPendingCardSaves();
    // The same at a termination, where nobody may be there to answer an
    // alert: from now on no failure shows one. The edit of a card that
    // cannot be written comes back, for the host to keep, unless the board
    // is secret: then it is kept sealed under the board's header and
    // password, as a new note "<board> card (unsaved ...).md" in the "Local"
    // source folder (UnsavedSecretText), which the board's password unlocks,
    // and the log says where.
    QList<UnwrittenEdit> flushPendingCardSavesAtTermination();

    // The secret-content commands of the toolbar and the inactivity lock.
    bool canToggleSecretContent() const;
    bool isSecretContent() const;
    bool isSecretContentUnlocked() const;
    // Sets up (asking for a password) or turns off (after confirmation)
    // secret content; the state it already has only refreshes the lock screen.
    void setSecretContentEnabled(bool enabled);
    // Locks an unlocked secret board once its pending edits are written;
    // true when it locked. Refused while another operation shows a dialog.
    bool lockSecretContent();
    // A password typed on the lock screen.
    void unlock(const QString& password);

    // The lock screen and the toolbar reflect the secret state again.
    void updateSecretContentView();

    // The status texts the controller shows.
    static QString downloadingStatusText();
    static QString missingPackageStatusText();

private:
    struct Loaded {
        KanbanBoardModel board;
        std::optional<FileTime> modifiedDate;
    };
    struct Locked {};
    struct WaitingForCloudDownload {};
    struct Missing {};
    using LoadResult =
        std::variant<Loaded, KanbanBoardStoreError, Locked, WaitingForCloudDownload, Missing>;

    struct CardKey {
        QString containerID;
        QString cardID;
        friend bool operator<(const CardKey& a, const CardKey& b) {
            return std::tie(a.containerID, a.cardID) < std::tie(b.containerID, b.cardID);
        }
    };
    // A pending card save: its timer, or none for a save that failed and
    // waits for the next edit or flush.
    using PendingSave = std::optional<dispatch::CancellationFlag>;

    // Marks an operation under way; the outermost one runs what was put off
    // meanwhile before it ends.
    class OperationScope {
    public:
        explicit OperationScope(KanbanBoardController& controller);
        ~OperationScope();
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        KanbanBoardController& controller_;
    };
    // Runs an operation now, or after the one under way when that one's
    // dialog let it in.
    void perform(std::function<void()> operation);

    bool acceptsEdits() const;
    QUrl packageURL() const;
    QString packagePath() const;
    QUrl mainDocumentURL() const;

    // Loading and watching.
    void reload(bool force);
    void checkForOutsideChanges();
    LoadResult loadBoardResult();
    void showLoadedBoard(Loaded loaded, bool force);
    void showLockedBoard();
    void showWaitingForCloudDownload();
    void showPackageMissing();
    void finishLoading();
    void recordBoardFileSnapshot();
    void startWatchingPackage();
    // After an own write: a path it made that no watcher follows yet (a new
    // column's folder, a new card) joins the watched ones, so that changes
    // others make in there later are seen too.
    void watchWrittenPaths(const QStringList& writtenPaths);
    void packageDidChange();
    void schedule(std::optional<dispatch::CancellationFlag>& slot, std::chrono::milliseconds delay,
                  std::function<void()> action);
    static void cancel(std::optional<dispatch::CancellationFlag>& slot);
    void carryPendingEdits(KanbanBoardModel& loaded) const;
    // Before a structural edit: loads a change made by others first. True
    // when the board was reloaded.
    bool pickUpOutsideChanges();

    // Writes.
    bool performWrite(const std::function<KanbanBoardStore::Result<void>()>& write,
                      const QStringList& writtenPaths);
    bool saveCard(const KanbanCardModel& card, const QString& containerID);
    bool saveContainer(const KanbanContainerModel& container);
    bool saveBoardOrder();
    bool deleteCardFile(const QString& cardID, const QString& containerID);
    bool deleteContainerFiles(const QString& containerID);
    void scheduleCardSave(const CardKey& key);
    void runCardSave(const CardKey& key);
    // Writes the card of a pending save; keeps the save pending when the
    // write fails. False only for a failed write.
    bool writePendingCard(const CardKey& key);
    bool cancelPendingCardSave(const CardKey& key);
    // The cards of every pending save, their timers stopped, for a flush.
    std::vector<CardKey> stopPendingCardSaveTimers();
    void reloadColumns(const std::optional<QString>& revealingCardID, bool beginEditing);
    void revealCard(const QString& cardID, bool beginEditing, bool retry);
    KanbanContainerModel* container(const QString& containerID);
    void showKanbanAlert(const QString& message);

    // Secret content.
    void refreshSecretState();
    void setUpSecretContent();
    void turnOffSecretContent();
    void forgetPassword();

    Environment environment_;
    std::shared_ptr<KanbanSecretKeyCache> keys_;
    KanbanBoardStore store_;
    KanbanBoardControllerView* view_ = nullptr;
    KanbanBoardLockScreen* lockScreen_ = nullptr;

    KanbanBoardModel board_;
    std::shared_ptr<FileModel> fileModel_;
    std::optional<FileTime> modifiedDate_;
    std::optional<KanbanBoardFileSnapshot> boardFileSnapshot_;
    std::optional<SecretContentMetadata> secretMetadata_;
    bool isSecretUnlocked_ = true;
    std::optional<QString> secretPassword_;
    bool isLoadingBoard_ = false;
    // Set at a termination: failures are no longer shown but kept in
    // lastFailure_, for the edit to be kept elsewhere.
    bool isTerminating_ = false;
    QString lastFailure_;
    DisplayState displayState_ = DisplayState::empty;
    int operationDepth_ = 0;
    std::vector<std::function<void()>> deferredOperations_;

    std::optional<dispatch::CancellationFlag> pendingReload_;
    std::optional<dispatch::CancellationFlag> pendingCloudDownloadRetry_;
    std::optional<dispatch::CancellationFlag> pendingReveal_;
    std::map<CardKey, PendingSave> pendingCardSaves_;
    // The standardized paths handed to the watchers last.
    QSet<QString> watchedPaths_;
    // Last, so that it goes first: no watcher calls back into a controller
    // being torn down.
    std::unique_ptr<KanbanPackageWatching> watchers_;
};

} // namespace quillmar
