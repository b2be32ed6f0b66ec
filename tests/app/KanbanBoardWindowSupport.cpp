/*
 * Writes a kanban board package to disk, opens it by clicking its sidebar row and reads it back,
 * so that tests can compare the window with the stored board. writeBoard comes before
 * openFromSidebar: it sets package_, from which boardOnDisk reads. The column lookup goes through
 * board_, which stays null until openFromSidebar has found the board's controller.
 */
#include "KanbanBoardWindowSupport.h"

#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "kanban/KanbanBoardStore.h"
#include "kanban/views/KanbanBoardCollectionView.h"
#include "kanban/views/KanbanViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quillmar::test {

QUrl KanbanBoardWindowTest::writeBoard(const QString& name, const QList<QStringList>& columns) {
    package_ = writeBoardPackage(notesFolder(), name, columns);
    return package_;
}

KanbanViewController* KanbanBoardWindowTest::openFromSidebar(const QUrl& package) {
    launch();
    window().show();
    SpaceOutline& outline = app().spaceOutline();
    // Looked up anew on each use, as a model index can go stale when the outline changes.
    const auto row = [&] { return shownOutlineRow(outline, package.toLocalFile()); };
    if (!waitUntil([&] { return row().isValid(); })) {
        ADD_FAILURE() << "no sidebar row for the board";
        return nullptr;
    }
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row()).center());
    // The count comes from package_, not from the argument, so both must name the same board.
    const qsizetype columns = boardOnDisk().containers.size();
    waitUntil([&] {
        board_ = dynamic_cast<KanbanViewController*>(app().mainViewController().shownChild());
        return board_ && board_->collectionView()->columnViews().size() == columns &&
               board_->collectionView()->isVisible();
    });
    return board_;
}

KanbanBoardView* KanbanBoardWindowTest::column(qsizetype index) const {
    // An index past the last column gives null, so a test can wait for a column still to come.
    return board_ ? board_->collectionView()->columnViews().value(index) : nullptr;
}

KanbanBoardModel KanbanBoardWindowTest::boardOnDisk() const {
    // Without the qualifier, this member would hide the free function and the call would not
    // compile.
    return test::boardOnDisk(package_);
}

QStringList cardIDs(const KanbanContainerModel& column) {
    QStringList ids;
    for (const KanbanCardModel& card : column.cards) {
        ids.append(card.id);
    }
    return ids;
}

QUrl writeBoardPackage(const QString& folder, const QString& name,
                       const QList<QStringList>& columns) {
    const QUrl url = QUrl::fromLocalFile(folder + "/" + name + ".kanban");
    QDir().mkpath(folder);
    KanbanBoardModel board;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        // Column 0 becomes "A" and its second card "A-1"; column 1 becomes "B".
        const QString id(QChar(char16_t(u'A' + c)));
        KanbanContainerModel column{id, id, {}};
        for (qsizetype i = 0; i < columns[c].size(); ++i) {
            column.cards.append({QStringLiteral("%1-%2").arg(id).arg(i), columns[c][i], {}});
        }
        board.containers.append(column);
    }
    const KanbanBoardStore store;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(store.createPackage(url));
    EXPECT_TRUE(store.saveBoardOrder(board, url, std::nullopt));
    for (const KanbanContainerModel& column : board.containers) {
        EXPECT_TRUE(store.saveContainer(column, url, std::nullopt));
        for (const KanbanCardModel& card : column.cards) {
            EXPECT_TRUE(store.writeCard(card, column.id, url, std::nullopt));
        }
    }
    return url;
}

KanbanBoardModel boardOnDisk(const QUrl& package) {
    auto loaded = KanbanBoardStore().loadBoard(package, std::nullopt);
    // A failed read gives no containers, so a polling test simply tries again.
    return loaded ? *loaded : KanbanBoardModel();
}

} // namespace quillmar::test
