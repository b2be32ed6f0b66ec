#pragma once

#include "kanban/KanbanBoardController.h"
#include "kanban/KanbanBoardControllerView.h"
#include "kanban/views/KanbanBoardCollectionView.h"
#include "kanban/views/KanbanBoardViewDelegate.h"
#include "secret/views/NoteDialogs.h"
#include "theme/HostedDocumentControllers.h"
#include "theme/SecretContentControlling.h"
#include "theme/ViewController.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace quillmar {

class KanbanLockScreenAdapter;
class SecretContentViewController;

// The centre pane's view of one open board package: the horizontal strip of
// columns with their cards, a status overlay while files come from the cloud
// and the lock screen over a locked secret board. It shows what its board
// controller holds and hands every edit of the columns and cards to it; the
// controller writes the package and follows changes made by others.
class KanbanViewController : public ViewController,
                             public KanbanDocumentController,
                             public SecretContentControlling,
                             public KanbanBoardControllerView,
                             public KanbanBoardViewDelegate,
                             public KanbanBoardCollectionViewDelegate {
    Q_OBJECT

public:
    struct Environment {
        KanbanBoardController::Environment board;
        // The modal questions; the application's own by default.
        std::function<void(const QString& message)> showKanbanAlert;
        std::function<bool(const QString& name)> confirmDeleteContainer;
        NoteDialogs dialogs = NoteDialogs::standard();
    };

    // The strip's layout in points.
    static constexpr double addedWidth =
        KanbanBoardCollectionView::leftInset + KanbanBoardCollectionView::rightInset;
    static constexpr double sizeTolerance = 0.5;

    explicit KanbanViewController(QObject* parent = nullptr);
    explicit KanbanViewController(Environment environment, QObject* parent = nullptr);
    ~KanbanViewController() override;

    KanbanBoardController& boardController() { return *controller_; }
    KanbanBoardCollectionView* collectionView() const { return collectionView_; }
    KanbanBoardCollectionScrollView* collectionScrollView() const { return collectionScrollView_; }
    QWidget* loadingOverlayView() const { return loadingOverlayView_; }
    QLabel* loadingLabel() const { return loadingLabel_; }
    SecretContentViewController& lockScreen() const { return *lockScreen_; }

    // Sizes the strip for the visible area and the item count.
    void updateCollectionLayout();
    void applyTheme() override;

    // KanbanDocumentController
    const std::shared_ptr<FileModel>& fileModel() const override;
    void setFileModel(std::shared_ptr<FileModel> fileModel) override;
    void setModifiedDate(std::optional<FileTime> date) override;
    void reloadBoard(bool force) override;
    void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> date) override;
    bool flushPendingCardSaves() override;
    QList<UnwrittenEdit> flushPendingCardSavesAtTermination() override;
    bool hasPendingCardSaves() const override;
    bool isLoadingBoard() const override;
    bool packageChangedOnDisk() const override;
    void focusBoard() override;

    // SecretContentControlling
    bool canToggleSecretContent() const override;
    bool isSecretContent() const override;
    bool isSecretContentUnlocked() const override;
    void setSecretContentEnabled(bool enabled) override;
    bool lockSecretContent() override;

    // KanbanBoardControllerView
    void reloadColumns() override;
    bool revealCard(const QString& cardID, bool beginEditing) override;
    void showStatusOverlay(const QString& text, bool busy) override;
    void hideStatusOverlay() override;
    void secretContentStateChanged() override;
    void showKanbanAlert(const QString& message) override;
    bool confirmDeleteContainer(const QString& name) override;
    std::optional<PasswordEntry> askForSecretContentPassword() override;
    bool confirmTurnOffSecretContent() override;

    // KanbanBoardViewDelegate
    void deleteContainer(KanbanBoardView* column) override;
    void addCard(KanbanBoardView* column) override;
    void renameContainer(KanbanBoardView* column, const QString& name) override;
    void updateCard(const KanbanCardModel& card, KanbanBoardView* column) override;
    void moveCard(const KanbanCardDragPayload& payload, KanbanBoardView* column,
                  qsizetype index) override;
    void deleteCard(const QString& cardID, KanbanBoardView* column) override;

    // KanbanBoardCollectionViewDelegate
    QUrl packageURL() const override;
    const KanbanBoardModel& board() const override;
    bool showsAddColumnItem() const override;
    KanbanBoardViewDelegate* columnDelegate() override { return this; }
    void moveContainer(const QString& containerID, qsizetype dropIndex) override;
    void addContainerFromPlaceholder() override;

signals:
    // The secret state changed: the document commands revalidate.
    void commandsChanged();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Environment environment_;
    std::unique_ptr<KanbanBoardController> controller_;
    SecretContentViewController* lockScreen_ = nullptr;
    std::unique_ptr<KanbanLockScreenAdapter> lockScreenAdapter_;
    KanbanBoardCollectionScrollView* collectionScrollView_ = nullptr;
    KanbanBoardCollectionView* collectionView_ = nullptr;
    QWidget* loadingOverlayView_ = nullptr;
    QProgressBar* loadingIndicator_ = nullptr;
    QLabel* loadingLabel_ = nullptr;
};

} // namespace quillmar
