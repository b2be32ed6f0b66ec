#include "documents/MainViewController.h"

#include "documents/FileContentReader.h"
#include "documents/GenericFileViewController.h"
#include "documents/PaneNoticeView.h"
#include "documents/StatusMessageView.h"
#include "editor/NoteTextView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PosixFile.h"
#include "platform/text/ParagraphStyle.h"
#include "sidebar/views/ContentFindController.h"
#include "storage/FileModel.h"
#include "storage/ItemMoveRecords.h"
#include "storage/ItemNames.h"
#include "storage/KeptConflictCopies.h"
#include "storage/KeptUnsavedText.h"
#include "storage/Logger.h"
#include "storage/MovedFileSearch.h"
#include "storage/Notifications.h"
#include "storage/OpenFileWatcher.h"
#include "storage/PathComponents.h"
#include "storage/PathReturnWatcher.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SystemService.h"
#include "theme/FileViewerReveal.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quillmar {

namespace {

// The rows of the pane's grid: the shown document (or the message of a failed
// read) above, the notices below.
constexpr int contentRow = 0;
constexpr int noticeRow = 1;

// What an item that cannot be opened in this version shows instead.
class UnavailableDocumentViewController : public ViewController {
public:
    explicit UnavailableDocumentViewController(QString message)
        : message_(std::move(message)) {}

protected:
    QWidget* loadView() override { return new StatusMessageView(message_, false); }

private:
    QString message_;
};

QString unavailableMessage(const LoadedFileContent& content, const QUrl& url) {
    const bool isBoard = std::holds_alternative<KanbanFileContent>(content) ||
                         url.path().endsWith(QStringLiteral(".kanban"));
    if (isBoard) {
        //: Main pane, an item that cannot be opened yet
        return QCoreApplication::translate("MainViewController",
                                           "Kanban boards cannot be opened in this version yet.");
    }
    //: Main pane, an item that cannot be opened yet
    return QCoreApplication::translate("MainViewController",
                                       "Chats cannot be opened in this version yet.");
}

} // namespace

MainViewController::MainViewController(QObject* parent)
    : MainViewController(Environment(), parent) {}

MainViewController::MainViewController(Environment environment, QObject* parent)
    : ViewController(parent)
    , environment_(std::move(environment))
    , openFileWatcher_(std::make_unique<OpenFileWatcher>([this] { scheduleFileChangeCheck(); }))
    , pathReturnWatcher_(std::make_unique<PathReturnWatcher>([this] { refreshContentFromDisk(); }))
    , findController_(new ContentFindController(this))
    , unwrittenTexts_(environment_.draftStore) {
    // Wiki links look in the pane's sources, and "Open" in a link's preview
    // opens the note here unless the host routes it through its outline.
    if (!environment_.note.sections) {
        environment_.note.sections = environment_.sections;
    }
    if (!environment_.note.openLinkedNote) {
        environment_.note.openLinkedNote = [this](const QUrl& url) {
            open(TreeItem(FileModel::create(url)));
        };
    }
    // A note's text that could not be written waits in the draft.
    environment_.note.keepInDraft =
        [this](const UnwrittenEdit& edit,
               const std::optional<UnwrittenNoteTexts::AwaitedNote>& awaited) {
            return unwrittenTexts_.keep(edit, awaited);
        };
    environment_.note.dropFromDraft = [this](const QString& path) { unwrittenTexts_.drop(path); };
    // A note shown with typed text of its own writes it when its drive is
    // back; the text kept of it is that save's to drop.
    unwrittenTexts_.isHeldByShownNote = [this](const QString& path) {
        const NoteViewController* note = shownNote();
        return note && note->fileModel() && note->shouldSaveData() &&
               note->fileModel()->url().toLocalFile() == path;
    };
    unwrittenTexts_.onWaitEnded = [this](const UnwrittenNoteTexts::WaitEnded& ended) {
        driveWaitEnded(ended);
    };
    fileChangeCheck_.setSingleShot(true);
    fileChangeCheck_.setInterval(environment_.fileChangeCheckDelay);
    connect(&fileChangeCheck_, &QTimer::timeout, this, &MainViewController::refreshContentFromDisk);
}

MainViewController::~MainViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    loadCancellation_.cancel();
    fileChangeCheck_.stop();
    openFileWatcher_.reset();
    pathReturnWatcher_.reset();
}

QWidget* MainViewController::loadView() {
    auto* view = new QWidget;
    paneView_ = view;
    auto* layout = new QGridLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content takes what the notices leave. A row of their own below
    // the content gives them the room: over the content they would hide the
    // end of a note or a chat's input row.
    layout->setRowStretch(contentRow, 1);
    noticeStack_ = new PaneNoticeStack;
    layout->addWidget(noticeStack_, noticeRow, 0);
    return view;
}

void MainViewController::setUpAppearance() {
    ViewController::setUpAppearance();
    findController_->targetProvider = [self = QPointer(this)]() -> ContentFinder* {
        if (!self) {
            return nullptr;
        }
        auto* finding = dynamic_cast<ContentFinding*>(self->shownChild());
        return finding ? finding->contentFinder() : nullptr;
    };
    findController_->setContentView(view());
    findController_->observeContentFrame();
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::secretContentAutoLockRequested,
        [this](const Notification&) { secretContentAutoLockRequested(); });
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::conflictCopyKept,
        [this](const Notification& notification) { showConflictCopyNotice(notification); });
}

void MainViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded()) {
        return;
    }
    QWidget* pane = view();
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window,
                     ThemeService::shared().color(ThemeColorKey::commonBackground));
    pane->setPalette(palette);
    noticeStack_->applyTheme();
}

void MainViewController::viewDidLayout() {}

Attributes MainViewController::noteBaseAttributes() {
    ParagraphStyle style;
    style.lineSpacing = 5.0;
    return Attributes{
        {AttributeName::Font, interfaceFont(Settings::interfaceFontOption(),
                                            Settings::noteBaseFontSize(), QFont::Normal)},
        {AttributeName::ForegroundColor, ThemeService::shared().color(ThemeColorKey::textColor)},
        {AttributeName::ParagraphStyle, QVariant::fromValue(style)}};
}

ViewController* MainViewController::shownChild() const {
    const auto& children = childControllers();
    return children.empty() ? nullptr : children.front().get();
}

NoteViewController* MainViewController::shownNote() const {
    return dynamic_cast<NoteViewController*>(shownChild());
}

// --- Loading --------------------------------------------------------------------------------

bool MainViewController::loadFile(std::shared_ptr<FileModel> fileModel, bool force) {
    if (fileModel_ && fileModel_->url() == fileModel->url() && !force) {
        rebindShownChild(fileModel);
        fileModel_ = std::move(fileModel);
        emit commandsChanged();
        return true;
    }
    noticeStack().removeItemNotice();
    // Edits that cannot be written keep their note on screen: the alert
    // has told the user, and leaving would throw the edits away.
    if (!flushChildren()) {
        return false;
    }
    const auto keptAside = textLeftAsideNotice();
    fileModel_ = fileModel;
    ++loadGeneration_;
    focusBeforeLoadedContent_.reset();
    removeRetryView();
    removeChildren(false);
    stopWatching();
    if (keptAside) {
        noticeStack().addKeptTextNotice(*keptAside);
    }

    loadCancellation_.cancel();
    loadCancellation_ = dispatch::CancellationFlag();
    FileContentReader::Request request{fileModel->url(), fileModel->nativePath(),
                                       fileModel->selectedRanges(), noteBaseAttributes(),
                                       loadCancellation_};
    const std::int64_t generation = loadGeneration_;
    QPointer<MainViewController> self(this);
    dispatch::runInBackground([self, request = std::move(request), generation] {
        LoadedFileContent content = FileContentReader::read(request);
        dispatch::runOnMainThread([self, generation, content = std::move(content)]() mutable {
            if (self) {
                self->applyLoadedContent(std::move(content), generation);
            }
        });
    });
    return true;
}

void MainViewController::retryLoadFileContent() {
    if (fileModel_) {
        loadFile(fileModel_, true);
    }
}

void MainViewController::applyLoadedContent(LoadedFileContent content, std::int64_t generation) {
    if (generation != loadGeneration_ || !fileModel_) {
        return;
    }
    const auto focusBefore = std::exchange(focusBeforeLoadedContent_, std::nullopt);
    if (const auto* failure = std::get_if<FailedFileContent>(&content)) {
        showLoadFailure(failure->message);
        return;
    }
    installContent(std::move(content), fileModel_);
    if (focusBefore && QApplication::focusWidget() == *focusBefore) {
        focusContent();
    }
}

void MainViewController::rebindShownChild(const std::shared_ptr<FileModel>& fileModel) {
    ViewController* child = shownChild();
    if (auto* chat = dynamic_cast<ChatDocumentController*>(child)) {
        chat->setFileModel(fileModel);
    } else if (auto* note = dynamic_cast<NoteViewController*>(child)) {
        note->setFileModel(fileModel);
    } else if (auto* board = dynamic_cast<KanbanDocumentController*>(child)) {
        board->setFileModel(fileModel);
    } else if (auto* preview = dynamic_cast<GenericFileViewController*>(child)) {
        preview->setFileModel(fileModel);
        preview->setModifiedDate(SystemService::modificationDate(fileModel->url()));
        if (preview->isViewLoaded()) {
            preview->showPreview(*fileModel);
        }
    }
}

std::unique_ptr<NoteViewController> MainViewController::makeNoteController() {
    auto note = std::make_unique<NoteViewController>(environment_.note);
    connect(note.get(), &NoteViewController::commandsChanged, this,
            &MainViewController::commandsChanged);
    connect(note.get(), &NoteViewController::fileWentMissing, this,
            &MainViewController::openFileWentMissing);
    connect(note.get(), &NoteViewController::savedAgain, this,
            &MainViewController::openFileSavedAgain);
    connect(note.get(), &NoteViewController::wroteFile, this, [this, shown = note.get()] {
        if (shownNote() == shown) {
            watchOpenFileAgain();
        }
    });
    connect(note.get(), &NoteViewController::editedWhileFileGone, this, [this, shown = note.get()] {
        // Typing changes what leaving the note does.
        if (fileGoneNotice_ && shownNote() == shown) {
            fileGoneNotice_->messageLabel()->setText(GoneNoteNotice::whileShown(goneNote(*shown)));
        }
    });
    connect(note.get(), &NoteViewController::driveWentAway, this, [this, shown = note.get()] {
        // The notice says where the text is kept now; a save that found the
        // drive away before the pane did brings the notice.
        if (shownNote() != shown) {
            return;
        }
        if (fileGoneNotice_) {
            fileGoneNotice_->messageLabel()->setText(GoneNoteNotice::whileShown(goneNote(*shown)));
        } else {
            showFileGoneNotice(*shown);
        }
    });
    note->view();
    return note;
}

void MainViewController::addChildController(std::unique_ptr<ViewController> child) {
    auto* layout = static_cast<QGridLayout*>(view()->layout());
    layout->addWidget(child->view(), contentRow, 0);
    child->view()->show();
    addChild(std::move(child));
}

void MainViewController::installContent(LoadedFileContent content,
                                        const std::shared_ptr<FileModel>& fileModel) {
    removeRetryView();
    const QUrl url = fileModel->url();
    const HostedDocumentFactories& factories = environment_.documents;
    const bool isBoard = std::holds_alternative<KanbanFileContent>(content) ||
                         (std::holds_alternative<SecretFileContent>(content) &&
                          url.path().endsWith(QStringLiteral(".kanban")));
    const bool isChat = std::holds_alternative<ChatFileContent>(content) ||
                        (std::holds_alternative<SecretFileContent>(content) &&
                         url.path().endsWith(QStringLiteral(".llm")));

    if (auto* note = std::get_if<NoteFileContent>(&content)) {
        auto controller = makeNoteController();
        NoteViewController* shown = controller.get();
        addChildController(std::move(controller));
        shown->show(fileModel, note->text, note->selectedRanges, note->modifiedDate, note->prepared,
                    note->version);
    } else if (auto* plain = std::get_if<PlainTextFileContent>(&content)) {
        auto controller = makeNoteController();
        NoteViewController* shown = controller.get();
        addChildController(std::move(controller));
        shown->showPlainText(fileModel, plain->text, plain->modifiedDate, plain->version);
    } else if (auto* generic = std::get_if<GenericFileContent>(&content)) {
        auto controller = std::make_unique<GenericFileViewController>();
        controller->setFileModel(fileModel);
        controller->setModifiedDate(generic->modifiedDate);
        addChildController(std::move(controller));
    } else if (isBoard && factories.makeKanbanController) {
        auto controller = factories.makeKanbanController();
        auto* board = dynamic_cast<KanbanDocumentController*>(controller.get());
        addChildController(std::move(controller));
        if (const auto* secret = std::get_if<SecretFileContent>(&content)) {
            board->open(fileModel, secret->modifiedDate);
        } else {
            board->setFileModel(fileModel);
            board->setModifiedDate(std::get<KanbanFileContent>(content).modifiedDate);
            board->reloadBoard(true);
        }
    } else if (isChat && factories.makeChatController) {
        auto controller = factories.makeChatController();
        auto* chat = dynamic_cast<ChatDocumentController*>(controller.get());
        chat->setFileWentMissingHandler([self = QPointer(this)] {
            if (self) {
                self->openFileWentMissing();
            }
        });
        addChildController(std::move(controller));
        const auto date = std::visit(
            [](const auto& value) -> std::optional<FileTime> {
                if constexpr (requires { value.modifiedDate; }) {
                    return value.modifiedDate;
                } else {
                    return std::nullopt;
                }
            },
            content);
        chat->open(fileModel, date);
    } else if (isBoard || isChat) {
        addChildController(
            std::make_unique<UnavailableDocumentViewController>(unavailableMessage(content, url)));
    } else {
        auto controller = makeNoteController();
        NoteViewController* shown = controller.get();
        addChildController(std::move(controller));
        shown->showLocked(fileModel, std::get<SecretFileContent>(content).modifiedDate);
    }

    watchOpenFile();
    if (const auto reason = fileModel->readOnlyReason()) {
        noticeStack().showItemNotice(*reason);
    }
    findController_->updateTarget();
    if (const auto pending = std::exchange(pendingSearchMatch_, std::nullopt)) {
        if (standardizedPath(pending->first) == standardizedPath(url)) {
            if (NoteViewController* note = shownNote()) {
                note->revealSearchMatch(pending->second);
            }
        }
    }
    emit commandsChanged();
}

void MainViewController::showLoadFailure(const QString& message) {
    removeRetryView();
    findController_->updateTarget();
    auto* failure = new StatusMessageView(message, true);
    connect(failure, &StatusMessageView::retryRequested, this,
            &MainViewController::retryLoadFileContent);
    static_cast<QGridLayout*>(view()->layout())->addWidget(failure, contentRow, 0);
    failure->show();
    retryView_ = failure;
    emit commandsChanged();
}

void MainViewController::removeRetryView() {
    delete retryView_.data();
}

// --- Notices --------------------------------------------------------------------------------

PaneNoticeStack& MainViewController::noticeStack() {
    view();
    return *noticeStack_;
}

QList<PaneNoticeView*> MainViewController::notices() const {
    return noticeStack_ ? noticeStack_->notices() : QList<PaneNoticeView*>();
}

PaneNoticeView* MainViewController::notice() const {
    const QList<PaneNoticeView*> showing = notices();
    return showing.isEmpty() ? nullptr : showing.last();
}

void MainViewController::showWhereUnsavedTextOfLastRunWent() {
    hasToldLastRun_ = true;
    KeptTextNotice lines;
    for (const KeptUnsavedText::Entry& kept : KeptUnsavedText::takeAll()) {
        Logger::error(QStringLiteral("The unsaved text of “%1” from the last run could not be "
                                     "saved (%2); it is kept in “%3”.")
                          .arg(kept.path, kept.reason, kept.keptIn),
                      "showWhereUnsavedTextOfLastRunWent()", __LINE__);
        const QString name = lastPathComponent(QUrl::fromLocalFile(kept.path));
        // A text that waits for its note's drive is still kept where it is
        // when this run ends.
        if (unwrittenTexts_.awaitsDrive(kept.path)) {
            KeptUnsavedText::remember(kept);
            //: Main pane notice at the start, after the last run could not save the text of a
            //: note as its drive was unplugged; %1 is the note's file name, %2 the full path
            //: of the file that holds the text now (the draft)
            lines.add(kept.path, tr("The unsaved text of “%1” from the last run could not be "
                                    "saved there; it is kept in “%2” and is written to the note "
                                    "when its drive is back.")
                                     .arg(name, kept.keptIn));
            continue;
        }
        //: Main pane notice at the start, after the last run could not save the text of a
        //: note; %1 is the note's file name, %2 the full path of the file that holds the text
        //: now (the draft, or a sealed copy)
        lines.add(kept.path, tr("The unsaved text of “%1” from the last run could not be saved "
                                "there; it is kept in “%2”.")
                                 .arg(name, kept.keptIn));
    }
    if (!lines.isEmpty()) {
        noticeStack().addKeptTextNotice(lines);
    }
    showRememberedConflictCopies();
}

void MainViewController::endingCancelled() {
    isEnding_ = false;
    showRememberedConflictCopies();
}

void MainViewController::showRememberedConflictCopies() {
    for (const KeptConflictCopies::Entry& kept : KeptConflictCopies::takeAll()) {
        showConflictCopy(QUrl::fromLocalFile(kept.path), kept.copyPath, kept.heldOpen);
    }
}

void MainViewController::driveWaitEnded(const UnwrittenNoteTexts::WaitEnded& ended) {
    const bool isKeptAside = ended.outcome != UnwrittenNoteTexts::WaitEnded::Outcome::writtenToNote;
    bool told = noticeStack().tell(ended);
    // Until the start has told what the last run kept, the record of kept
    // text tells instead (at the start, or the next one).
    if (!told && isKeptAside && hasToldLastRun_) {
        KeptTextNotice notice;
        notice.add(ended.path, KeptTextNotice::sentence(ended));
        noticeStack().addKeptTextNotice(notice);
        told = true;
    }
    // Told once, as the start tells what the last run kept: the notice stays
    // until the person closes it.
    if (told && isKeptAside) {
        KeptUnsavedText::forget(ended.path);
    }
}

void MainViewController::showConflictCopyNotice(const Notification& notification) {
    const QUrl file = notification.object.toUrl();
    const QString copy =
        notification.userInfo.value(notifications::conflictCopyURLKey).toUrl().toLocalFile();
    const bool heldOpen =
        notification.userInfo.value(notifications::conflictCopyHeldOpenKey).toBool();
    // The window goes with the application's end: the next start names a
    // copy kept by the last saves.
    if (isEnding_) {
        KeptConflictCopies::remember({file.toLocalFile(), copy, heldOpen});
        return;
    }
    showConflictCopy(file, copy, heldOpen);
}

void MainViewController::showConflictCopy(const QUrl& file, const QString& copy, bool heldOpen) {
    // The copies of one file go into the notice of its earlier ones while it
    // shows: a note that another program keeps writing while the person
    // types would otherwise fill the pane with notices.
    conflictCopiesNotices_.removeIf(
        [](const auto& notice) { return !notice.value().view || notice.value().view->isHidden(); });
    auto shown = conflictCopiesNotices_.find(file);
    if (shown == conflictCopiesNotices_.end()) {
        shown = conflictCopiesNotices_.insert(file, {nullptr, ConflictCopiesNotice(file)});
    }
    shown->notice.add(copy, heldOpen);
    if (shown->view) {
        shown->view->messageLabel()->setText(shown->notice.message());
        return;
    }
    shown->view = noticeStack().addKeptNotice(shown->notice.message());
    // The notice names the newest copies only; the folder shows them all.
    //: Main pane notice of conflict copies, the button that shows the newest copy in the file
    //: manager, beside the others
    QPushButton* reveal = shown->view->addButton(tr("Show in Folder"));
    connect(reveal, &QPushButton::clicked, this, [this, file] {
        if (const auto notice = conflictCopiesNotices_.constFind(file);
            notice != conflictCopiesNotices_.cend()) {
            revealInFileViewer(QUrl::fromLocalFile(notice->notice.newestCopy()));
        }
    });
}

// --- Watching the open file -------------------------------------------------------------------

void MainViewController::watchOpenFile() {
    fileChangeCheck_.stop();
    pathReturnWatcher_->stop();
    if (fileModel_) {
        // The file was read before the watch began: one check once it is in
        // place catches a change made in between.
        openFileWatcher_->watch(fileModel_->url(), [this] { scheduleFileChangeCheck(); });
    }
}

void MainViewController::watchOpenFileAgain() {
    // Where names cannot be exchanged, a save moves a version another program
    // holds open aside before the new one takes the name: the watch lost the
    // path in between. A change made before it is back is looked for once.
    if (fileModel_) {
        openFileWatcher_->watchAgain([this] { scheduleFileChangeCheck(); });
    }
}

void MainViewController::stopWatching() {
    fileChangeCheck_.stop();
    pathReturnWatcher_->stop();
    openFileWatcher_->stop();
}

void MainViewController::scheduleFileChangeCheck() {
    fileChangeCheck_.start();
}

void MainViewController::refreshContentFromDisk() {
    ViewController* child = shownChild();
    if (auto* chat = dynamic_cast<ChatDocumentController*>(child)) {
        if (posix::isNothingAt(fileModel_->nativePath())) {
            openFileWentMissing();
            return;
        }
        if (chat->isFileGone()) {
            // Back where it was: its saves go there again.
            pathReturnWatcher_->stop();
            chat->fileWasFound();
            watchOpenFile();
        }
        chat->reloadIfFileChanged();
    } else if (auto* note = dynamic_cast<NoteViewController*>(child)) {
        if (note->writesItsFile() && posix::isNothingAt(note->fileModel()->nativePath())) {
            openFileWentMissing();
            return;
        }
        if (note->isFileGone()) {
            // Back where it was (restored, or written again by someone else).
            note->fileWasFound();
            noticeStack().removeItemNotice();
            watchOpenFile();
        }
        note->reloadIfFileChanged();
    } else if (auto* board = dynamic_cast<KanbanDocumentController*>(child)) {
        if (!board->hasPendingCardSaves() &&
            (board->isLoadingBoard() || board->packageChangedOnDisk())) {
            board->reloadBoard(false);
        }
    } else if (auto* preview = dynamic_cast<GenericFileViewController*>(child)) {
        preview->reloadIfFileChanged();
    }
}

// --- The open note gone from its path ------------------------------------------------------------

void MainViewController::openFileWentMissing() {
    NoteViewController* note = shownNote();
    auto* chat = dynamic_cast<ChatDocumentController*>(shownChild());
    if (!fileModel_) {
        return;
    }
    // A file already known to be gone is not looked for again. Nothing is
    // written while the search runs.
    std::optional<FileIdentity> version;
    if (note && note->writesItsFile() && !note->isFileGone()) {
        note->setFileGone();
        version = note->seenVersion();
    } else if (chat && !chat->isFileGone()) {
        chat->setFileGone();
        version = chat->seenVersion();
    } else {
        return;
    }
    QStringList folders;
    for (const auto& section : sections()) {
        folders.append(section->path());
    }
    const QUrl from = fileModel_->url();
    const std::int64_t generation = loadGeneration_;
    QPointer<MainViewController> self(this);
    dispatch::runInBackground([self, folders, version, from, generation] {
        const auto found = version ? MovedFileSearch::find(folders, *version) : std::nullopt;
        dispatch::runOnMainThread([self, from, generation, found] {
            if (self) {
                self->movedFileSearchFinished(from, generation, found);
            }
        });
    });
}

void MainViewController::movedFileSearchFinished(const QUrl& from, std::int64_t generation,
                                                 const std::optional<QString>& found) {
    NoteViewController* note = shownNote();
    auto* chat = dynamic_cast<ChatDocumentController*>(shownChild());
    const bool isGone = (note && note->isFileGone()) || (chat && chat->isFileGone());
    if (generation != loadGeneration_ || !isGone || !fileModel_ || fileModel_->url() != from) {
        return;
    }
    if (!posix::isNothingAt(fileModel_->nativePath())) {
        refreshContentFromDisk();
        return;
    }
    if (!found && note) {
        showFileGoneNotice(*note);
        return;
    }
    if (!found) {
        // The chat says it in its own pane; restored or written anew, the
        // file takes its saves again.
        chat->fileStaysGone();
        pathReturnWatcher_->watch(fileModel_->url().toLocalFile());
        return;
    }
    // As after a move made in the sidebar: the records of the file, the
    // pane and the sidebar follow it.
    const QUrl to = QUrl::fromLocalFile(*found);
    carryRecordsOfMovedItem(from, to, false);
    itemDidMove(from, to);
    if (note) {
        note->fileWasFound();
    } else {
        chat->fileWasFound();
    }
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated), QVariant(),
                                             fileMovedUserInfo(from, to));
}

GoneNoteNotice::Note MainViewController::goneNote(const NoteViewController& note) const {
    const QString path = fileModel_->url().toLocalFile();
    return {lastPathComponent(fileModel_->url()), note.isDriveAway(), note.shouldSaveData(),
            note.keptTextPlace(), unwrittenTexts_.awaitsDrive(path)};
}

void MainViewController::showFileGoneNotice(NoteViewController& note) {
    PaneNoticeView* notice =
        noticeStack().showItemNotice(GoneNoteNotice::whileShown(goneNote(note)));
    fileGoneNotice_ = notice;
    // Restored, written anew, or back with its drive: watching and saving go on.
    pathReturnWatcher_->watch(fileModel_->url().toLocalFile());
    //: Main pane notice button that writes the open note again where it was deleted from
    QPushButton* saveAgain = notice->addButton(tr("Save Again"));
    connect(saveAgain, &QPushButton::clicked, this,
            [self = QPointer(this), note = QPointer(&note)] {
                if (self && note && self->shownNote() == note) {
                    note->saveAgain();
                    if (note->isDriveAway() && self->fileGoneNotice_) {
                        self->fileGoneNotice_->messageLabel()->setText(
                            GoneNoteNotice::whileShown(self->goneNote(*note), true));
                    }
                    // The button goes with the notice: the keys go back to the note.
                    self->focusContent();
                }
            });
    //: Main pane notice button that closes the open note, deleted by another program,
    //: without writing its text back
    QPushButton* discard = notice->addButton(tr("Discard"));
    connect(discard, &QPushButton::clicked, this, [self = QPointer(this), note = QPointer(&note)] {
        if (self && note && self->shownNote() == note && note->isFileGone()) {
            self->discardGoneFile();
        }
    });
}

void MainViewController::discardGoneFile() {
    forgetRecentItemAtOrBelow(fileModel_->url());
    closeCurrentFile(false, false);
    focusContent();
}

void MainViewController::openFileSavedAgain() {
    noticeStack().removeItemNotice();
    watchOpenFile();
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated));
}

} // namespace quillmar
