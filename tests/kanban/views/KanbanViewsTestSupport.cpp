/*
 * Prepares packages on disk and a live board view for tests, and reads results back from disk. A
 * test usually builds columns with makeColumn, stores them with writeBoard and passes the returned
 * URL to openBoard, after which column and card reach into the shown views. Those two and
 * boardOnDisk rely on openBoard having set the controller and the package.
 */
#include "KanbanViewsTestSupport.h"

#include "kanban/views/KanbanAnimation.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardView.h"
#include "storage/FileModel.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"

#include <QGridLayout>
#include <gtest/gtest.h>

namespace quillmar::test {

KanbanViewsTest::KanbanViewsTest() {
    ThemeService::shared().start();
    // The scale is global to the process, so the destructor sets it back to 1 for later tests.
    kanbananimation::setScale(0);
    auto* layout = new QGridLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
}

KanbanViewsTest::~KanbanViewsTest() {
    // Card edits may still be waiting out the save delay, so they are written before the
    // controller goes. A test that opened no board has no controller.
    if (controller_) {
        controller_->flushPendingCardSaves();
    }
    controller_.reset();
    kanbananimation::setScale(1);
}

// Failures are recorded with EXPECT because an ASSERT cannot return from a function that has a
// result; the URL is returned even when a write failed.
QUrl KanbanViewsTest::writeBoard(const QString& name, const KanbanBoardModel& board) {
    const QUrl url = QUrl::fromLocalFile(folder_.filePath(name + QStringLiteral(".kanban")));
    EXPECT_TRUE(store_.createPackage(url));
    EXPECT_TRUE(store_.saveBoardOrder(board, url, std::nullopt));
    for (const KanbanContainerModel& container : board.containers) {
        EXPECT_TRUE(store_.saveContainer(container, url, std::nullopt));
        for (const KanbanCardModel& card : container.cards) {
            EXPECT_TRUE(store_.writeCard(card, container.id, url, std::nullopt));
        }
    }
    return url;
}

KanbanViewController& KanbanViewsTest::openBoard(const QUrl& package, QSize windowSize) {
    package_ = package;
    KanbanViewController::Environment environment;
    environment.board.secrets = store_.secrets();
    environment.board.timings.cardSaveDelay = std::chrono::milliseconds(20);
    environment.showKanbanAlert = [this](const QString& message) { alerts_.append(message); };
    controller_ = std::make_unique<KanbanViewController>(std::move(environment));
    window_.layout()->addWidget(controller_->view());
    window_.resize(windowSize);
    window_.show();
    controller_->setFileModel(FileModel::create(package));
    controller_->reloadBoard(true);
    const qsizetype columns = controller_->board().containers.size();
    // Column views and a non-zero item height both have to be there before tests use positions. A
    // timeout is recorded as a failure, but the controller is still returned.
    EXPECT_TRUE(waitUntil([&] {
        return controller_->collectionView()->columnViews().size() == columns &&
               controller_->collectionView()->itemSize().height() > 0;
    }));
    return *controller_;
}

KanbanBoardView& KanbanViewsTest::column(qsizetype index) const {
    return *controller_->collectionView()->columnViews().at(index);
}

KanbanCardView& KanbanViewsTest::card(qsizetype columnIndex, qsizetype index) const {
    return *column(columnIndex).cardViews().at(index);
}

// Reads through the store and not the controller, so edits not saved yet don't show. A failed load
// gives an empty board.
KanbanBoardModel KanbanViewsTest::boardOnDisk() const {
    auto loaded = store_.loadBoard(package_, std::nullopt);
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : KanbanBoardModel();
}

// An empty body becomes no body at all: makeColumn("a", {"x", ""}) gives card "a-0" with "x" and
// card "a-1" with nullopt.
KanbanContainerModel makeColumn(const QString& id, const QStringList& bodies) {
    KanbanContainerModel column{id, id, {}};
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        column.cards.append({QStringLiteral("%1-%2").arg(id).arg(i),
                             bodies[i].isEmpty() ? std::nullopt : std::optional(bodies[i]),
                             std::nullopt});
    }
    return column;
}

} // namespace quillmar::test
