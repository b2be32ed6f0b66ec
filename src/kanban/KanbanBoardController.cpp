// Loading, reloading and watching of the board controller.

#include "kanban/KanbanBoardController.h"

#include "kanban/KanbanBoardControllerView.h"
#include "kanban/KanbanCloudDownloads.h"
#include "kanban/KanbanPackageLayout.h"
#include "kanban/KanbanSecretKeyCache.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/SystemService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace quillmar {

KanbanBoardController::KanbanBoardController()
    : KanbanBoardController(Environment()) {}

// The store is built from environment_ and keys_, so both must stay declared before store_ in the
// class.
KanbanBoardController::KanbanBoardController(Environment environment)
    : environment_(std::move(environment))
    , keys_(std::make_shared<KanbanSecretKeyCache>())
    , store_(environment_.secrets, keys_) {
    const auto onChange = [this] { packageDidChange(); };
    watchers_ = environment_.makeWatching ? environment_.makeWatching(onChange)
                                          : std::make_unique<KanbanPackageWatchers>(onChange);
}

KanbanBoardController::~KanbanBoardController() {
    // Edits not written by now are dropped: the host flushes before it
    // closes a board.
    watchers_->stop();
    // The scheduled actions capture this and a reference to their slot, so none may be left to
    // fire after destruction. A card save that failed earlier has an empty slot, which cancel()
    // passes over.
    cancel(pendingReload_);
    cancel(pendingCloudDownloadRetry_);
    cancel(pendingReveal_);
    for (auto& [key, save] : pendingCardSaves_) {
        cancel(save);
    }
}

QString KanbanBoardController::downloadingStatusText() {
    //: File loading status
    return QCoreApplication::translate("KanbanBoardController", "Downloading from Cloud...");
}

QString KanbanBoardController::missingPackageStatusText() {
    //: Kanban board status when its package was moved or deleted outside the application
    return QCoreApplication::translate("KanbanBoardController", "This board was moved or deleted.");
}

void KanbanBoardController::setLockScreen(KanbanBoardLockScreen* lockScreen) {
    lockScreen_ = lockScreen;
    updateSecretContentView();
}

void KanbanBoardController::setFileModel(std::shared_ptr<FileModel> fileModel) {
    fileModel_ = std::move(fileModel);
}

QUrl KanbanBoardController::packageURL() const {
    return fileModel_ ? fileModel_->url() : QUrl();
}

QString KanbanBoardController::packagePath() const {
    return standardizedPath(packageURL());
}

QUrl KanbanBoardController::mainDocumentURL() const {
    return QUrl::fromLocalFile(KanbanPackageLayout(packageURL()).mainDocumentPath());
}

// A board without secret metadata counts as not locked, so refreshSecretState() has to run before
// this is asked about a newly set package.
bool KanbanBoardController::isLocked() const {
    return secretMetadata_ && secretMetadata_->isSecret && !isSecretUnlocked_;
}

bool KanbanBoardController::showsAddColumnItem() const {
    return !isLocked() && !isLoadingBoard_ && displayState_ != DisplayState::missing;
}

bool KanbanBoardController::acceptsEdits() const {
    return !isLocked() && displayState_ != DisplayState::missing;
}

KanbanBoardController::OperationScope::OperationScope(KanbanBoardController& controller)
    : controller_(controller) {
    ++controller_.operationDepth_;
}

KanbanBoardController::OperationScope::~OperationScope() {
    if (controller_.operationDepth_ == 1) {
        // Whatever came in meanwhile runs now, in order, each on its own;
        // what those put off joins the end of the list.
        auto& deferred = controller_.deferredOperations_;
        // Indexed, because an operation may append to the vector and reallocate it; for the same
        // reason each entry is moved out before it runs. If the single entry puts off another,
        // size() grows from 1 to 2 and this loop runs both.
        for (std::size_t next = 0; next < deferred.size(); ++next) {
            const auto operation = std::move(deferred[next]);
            operation();
        }
        deferred.clear();
    }
    // Lowered only after the list is drained: operations run from it still find a depth of 1, so a
    // perform() inside them is queued instead of nested.
    --controller_.operationDepth_;
}

// A queued operation runs after its caller has returned, so it must capture its arguments by
// value, and the caller cannot rely on its effect being there on return.
void KanbanBoardController::perform(std::function<void()> operation) {
    if (operationDepth_ > 0) {
        deferredOperations_.push_back(std::move(operation));
        return;
    }
    const OperationScope scope(*this);
    operation();
}

void KanbanBoardController::open(std::shared_ptr<FileModel> fileModel,
                                 std::optional<FileTime> modifiedDate) {
    perform([this, fileModel = std::move(fileModel), modifiedDate] {
        fileModel_ = fileModel;
        modifiedDate_ = modifiedDate;
        refreshSecretState();
        // A board found locked is shown without ensurePackage() or loadBoard() being called. The
        // password field is emptied so that nothing typed for an earlier board remains.
        if (isLocked()) {
            if (lockScreen_) {
                lockScreen_->clearPassword();
            }
            showLockedBoard();
            return;
        }
        reload(true);
    });
}

// Turns the state on disk into one of five outcomes, which reload() shows. The download check
// comes before the folder test, so a package still to be fetched is not reported missing. It is
// repeated after ensurePackage() and after loadBoard(); if it holds by then, the board just read
// is discarded and the outcome is a wait.
auto KanbanBoardController::loadBoardResult() -> LoadResult {
    const QString path = packagePath();
    if (packageNeedsCloudDownload(path)) {
        return WaitingForCloudDownload{};
    }
    // Only an explicit creation makes a package: one moved or deleted
    // outside is not brought back empty.
    if (!QFileInfo(path).isDir()) {
        return Missing{};
    }
    if (auto ensured = store_.ensurePackage(packageURL()); !ensured) {
        return ensured.error();
    }
    if (packageNeedsCloudDownload(path)) {
        return WaitingForCloudDownload{};
    }
    // Has to precede loadBoard(): a board found locked ends here with its content unread, and the
    // password passed on below belongs to the refreshed state.
    refreshSecretState();
    if (isLocked()) {
        return Locked{};
    }
    auto board = store_.loadBoard(packageURL(), secretPassword_);
    if (!board) {
        return board.error();
    }
    if (packageNeedsCloudDownload(path)) {
        return WaitingForCloudDownload{};
    }
    return Loaded{std::move(*board), SystemService::modificationDate(packageURL())};
}

void KanbanBoardController::reloadBoard(bool force) {
    perform([this, force] { reload(force); });
}

// Both timers are cancelled because this load does their work; a further wait schedules its own
// retry. A failed load takes a snapshot too, so later file events do not repeat the load and its
// alert while the files stay the same.
void KanbanBoardController::reload(bool force) {
    if (!fileModel_) {
        return;
    }
    cancel(pendingReload_);
    cancel(pendingCloudDownloadRetry_);
    LoadResult result = loadBoardResult();
    if (auto* loaded = std::get_if<Loaded>(&result)) {
        showLoadedBoard(std::move(*loaded), force);
    } else if (const auto* failure = std::get_if<KanbanBoardStoreError>(&result)) {
        // The board shown stays as it is; only the wait for downloads ends.
        recordBoardFileSnapshot();
        if (isLoadingBoard_) {
            displayState_ = DisplayState::loaded;
            finishLoading();
        }
        showKanbanAlert(failure->description());
    } else if (std::holds_alternative<Locked>(result)) {
        showLockedBoard();
    } else if (std::holds_alternative<WaitingForCloudDownload>(result)) {
        showWaitingForCloudDownload();
    } else {
        showPackageMissing();
    }
}

void KanbanBoardController::showLoadedBoard(Loaded loaded, bool force) {
    // Done before the comparison, so an unwritten edit does not count as a difference. If the disk
    // has "A" and the user has typed "AB", the loaded card becomes "AB", the boards compare equal
    // and the columns are left alone.
    carryPendingEdits(loaded.board);
    // Worked out before the assignments and finishLoading() below, which overwrite the values it
    // tests.
    const bool changed =
        force || isLoadingBoard_ || displayState_ != DisplayState::loaded || loaded.board != board_;
    board_ = std::move(loaded.board);
    modifiedDate_ = loaded.modifiedDate;
    displayState_ = DisplayState::loaded;
    recordBoardFileSnapshot();
    finishLoading();
    if (changed && view_) {
        view_->reloadColumns();
    }
    // Repeated on each load, since the load may have found columns or cards whose paths are not
    // watched yet.
    startWatchingPackage();
    updateSecretContentView();
}

// Reads the edited cards from board_, so it must run before the loaded board replaces it. Column
// and card must both match: an edit whose card is no longer in that column changes nothing here,
// and its pending entry stays.
void KanbanBoardController::carryPendingEdits(KanbanBoardModel& loaded) const {
    for (const auto& [key, save] : pendingCardSaves_) {
        const KanbanCardModel* edited = nullptr;
        for (const KanbanContainerModel& column : board_.containers) {
            for (const KanbanCardModel& card : column.cards) {
                if (column.id == key.containerID && card.id == key.cardID) {
                    edited = &card;
                }
            }
        }
        for (KanbanContainerModel& column : loaded.containers) {
            for (KanbanCardModel& card : column.cards) {
                if (edited && column.id == key.containerID && card.id == key.cardID) {
                    card = *edited;
                }
            }
        }
    }
}

void KanbanBoardController::finishLoading() {
    isLoadingBoard_ = false;
    if (view_) {
        view_->hideStatusOverlay();
    }
}

void KanbanBoardController::showLockedBoard() {
    recordBoardFileSnapshot();
    finishLoading();
    // Emptied before the columns are made again, so no card of the unlocked board stays in them or
    // in board_.
    board_ = KanbanBoardModel();
    displayState_ = DisplayState::locked;
    if (view_) {
        view_->reloadColumns();
    }
    startWatchingPackage();
    updateSecretContentView();
}

void KanbanBoardController::showWaitingForCloudDownload() {
    recordBoardFileSnapshot();
    // While this is set, checkForOutsideChanges() reloads without comparing snapshots, so each
    // quiet period after file events tries the load again.
    isLoadingBoard_ = true;
    board_ = KanbanBoardModel();
    displayState_ = DisplayState::waitingForCloudDownload;
    if (view_) {
        view_->reloadColumns();
        view_->showStatusOverlay(downloadingStatusText(), true);
    }
    // Arriving files reload at once; the retry covers what no watcher sees.
    startWatchingPackage();
    // The retry repeats itself: a reload that still finds files missing comes back here and
    // schedules the next one.
    schedule(pendingCloudDownloadRetry_, environment_.timings.cloudDownloadRetryDelay,
             [this] { reloadBoard(true); });
    updateSecretContentView();
}

void KanbanBoardController::showPackageMissing() {
    recordBoardFileSnapshot();
    isLoadingBoard_ = false;
    watchers_->stop();
    watchedPaths_.clear();
    // Repeated checks that still find no package leave the columns and the notice as they are.
    // When it returns, showLoadedBoard() sees a state other than loaded and makes the columns
    // again.
    const bool changed = displayState_ != DisplayState::missing;
    // The board stays in memory behind the notice, with its edits not
    // written yet, in case the package comes back.
    displayState_ = DisplayState::missing;
    if (changed && view_) {
        view_->reloadColumns();
        view_->showStatusOverlay(missingPackageStatusText(), false);
    }
    updateSecretContentView();
}

void KanbanBoardController::recordBoardFileSnapshot() {
    boardFileSnapshot_ =
        fileModel_ ? KanbanBoardFileSnapshot::take(
                         packagePath(), KanbanBoardFileSnapshot::Contents::withDocumentDigests)
                   : std::nullopt;
}

bool KanbanBoardController::packageChangedOnDisk() const {
    if (!fileModel_) {
        return false;
    }
    const auto fresh = KanbanBoardFileSnapshot::take(packagePath());
    // A missing snapshot on either side counts as a change, so a package that is gone, or was
    // never recorded, leads to a reload.
    return !fresh || !boardFileSnapshot_ || *fresh != *boardFileSnapshot_;
}

void KanbanBoardController::startWatchingPackage() {
    if (!fileModel_) {
        return;
    }
    const KanbanPackageLayout layout(packageURL());
    QStringList paths = {layout.packagePath(), layout.mainDocumentPath(), layout.boardsPath()};
    paths += layout.containerDirectories();
    paths += layout.documentFiles();
    QStringList existing;
    watchedPaths_.clear();
    for (const QString& path : paths) {
        const QString standardized = standardizedPath(QUrl::fromLocalFile(path));
        // Paths that do not exist yet stay out of watchedPaths_, which is how watchWrittenPaths()
        // recognises them as new once they are written.
        if (!watchedPaths_.contains(standardized) && QFileInfo::exists(standardized)) {
            watchedPaths_.insert(standardized);
            existing.append(standardized);
        }
    }
    watchers_->watch(existing);
}

// One new path is enough to rebuild the whole watch list. Paths that a write deleted fail the
// existence test and cause no rebuild.
void KanbanBoardController::watchWrittenPaths(const QStringList& writtenPaths) {
    const bool unwatched =
        std::any_of(writtenPaths.begin(), writtenPaths.end(), [this](const QString& path) {
            return !path.isEmpty() &&
                   !watchedPaths_.contains(standardizedPath(QUrl::fromLocalFile(path))) &&
                   QFileInfo::exists(path);
        });
    if (unwatched) {
        startWatchingPackage();
    }
}

void KanbanBoardController::packageDidChange() {
    // A burst of events gives one look, once the package is quiet.
    schedule(pendingReload_, environment_.timings.reloadDelay,
             [this] { reloadIfPackageChanged(); });
}

void KanbanBoardController::reloadIfPackageChanged() {
    perform([this] { checkForOutsideChanges(); });
}

void KanbanBoardController::checkForOutsideChanges() {
    // A reload would take a card being typed in away from under the
    // keyboard; the save looks again once it has written.
    if (displayState_ == DisplayState::loaded && !pendingCardSaves_.empty()) {
        // Pending edits hold back the reload only in the loaded state. Behind the missing notice
        // the package is still looked for, and carryPendingEdits() lays the edits over what is
        // found.
        return;
    }
    if (isLoadingBoard_ || packageChangedOnDisk()) {
        reload(false);
    }
}

// True means only that a reload ran, which may have ended in an alert, the lock screen or the
// missing notice. It may also have replaced board_, so pointers into the model taken earlier must
// not be used afterwards.
bool KanbanBoardController::pickUpOutsideChanges() {
    if (displayState_ != DisplayState::loaded || !packageChangedOnDisk()) {
        return false;
    }
    // Called directly, because perform() would put the reload off until after the edit that needs
    // it.
    reload(false);
    return true;
}

// Keeps one timer per slot: scheduling again cancels the earlier one, so the delay counts from the
// last call. The slot is captured by reference and must outlive the timer.
void KanbanBoardController::schedule(std::optional<dispatch::CancellationFlag>& slot,
                                     std::chrono::milliseconds delay,
                                     std::function<void()> action) {
    cancel(slot);
    slot = environment_.scheduler->schedule(delay, [&slot, action = std::move(action)] {
        // Reset before the action, which may schedule into the same slot, as the cloud retry does;
        // a reset afterwards would lose the new timer's flag and leave it impossible to cancel.
        slot.reset();
        action();
    });
}

void KanbanBoardController::cancel(std::optional<dispatch::CancellationFlag>& slot) {
    if (slot) {
        slot->cancel();
        slot.reset();
    }
}

void KanbanBoardController::showKanbanAlert(const QString& message) {
    if (isTerminating_) {
        // Each failure replaces the one before, so lastFailure_ has to be read before the next
        // write is tried.
        lastFailure_ = message;
        return;
    }
    if (view_) {
        view_->showKanbanAlert(message);
    }
}

} // namespace quillmar
