/*
 * Tests the Hub's category outline from both sides: clicks must select rows and report through
 * onCategorySelected, and selections or arrivals in the service must show in the outline. The
 * fixture installs no observer, so tests pass the service's state on with navigation.update()
 * after changing it. The outline is one "Feed" row with the categories as its children. Choosing
 * "Feed" and clearing the selection are both reported as std::nullopt, so selectedID() is needed
 * to tell them apart.
 */
#include "HubServiceTestFixture.h"
#include "hub/views/HubNavigationCellView.h"
#include "hub/views/HubNavigationViewController.h"

#include <QLabel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillmar::test {
namespace {

// The Hub navigation in a shown window of its own, fed by a Hub service on a
// loopback server with three categories.
class HubNavigationTest : public HubServiceFixture {
protected:
    void SetUp() override {
        server.on("categories", [](const auto& exchange, const QUrlQuery&) {
            respondJson(exchange, categoriesJson({{"c", "Cherry", "", 3},
                                                  {"a", "Apple", "", 1},
                                                  {"b", "Banana", "", 2}}));
        });
        // Set before the service starts, so that a report made while the outline fills is recorded
        // too; the first test expects none.
        navigation.onCategorySelected = [this](const std::optional<QString>& id) {
            reported.append(id);
        };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigation.view());
        window.resize(240, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, hangGuardMs));
        startAndSettle();
        navigation.update(*service);
    }

    QTreeView& outline() const { return *navigation.outlineView(); }
    QModelIndex feedIndex() const { return outline().model()->index(0, 0); }
    QModelIndex categoryIndex(int row) const {
        return outline().model()->index(row, 0, feedIndex());
    }
    QStringList categoryIDs() const {
        QStringList ids;
        for (const auto& item : navigation.categories())
            ids.append(item->category.value_or(QString()));
        return ids;
    }
    std::optional<QString> selectedID() const {
        const QModelIndexList rows = outline().selectionModel()->selectedIndexes();
        if (rows.isEmpty())
            return std::nullopt;
        // Compares with the root row first, because a category's row number counts within "Feed"
        // and the first category is row 0 as well.
        return rows.first() == feedIndex() ? QStringLiteral("Feed")
                                           : categoryIDs().value(rows.first().row());
    }
    void click(const QModelIndex& index) {
        // Item views take mouse events on their viewport, and visualRect() is in its coordinates.
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {},
                          outline().visualRect(index).center());
    }
    void selectInService(const std::optional<QString>& id) {
        service->selectCategory(id);
        // Waits for a load the selection may start, so that the update passes on a settled state.
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(waitUntil([this] { return !service->isLoading(); }));
        navigation.update(*service);
    }

    // Members are destroyed in reverse order, so the controller goes while the window that holds
    // its view still exists.
    QWidget window;
    HubNavigationViewController navigation;
    QList<std::optional<QString>> reported;
};

TEST_F(HubNavigationTest, ListsTheFeedExpandedWithTheCategoriesInServiceOrder) {
    EXPECT_TRUE(outline().isVisible());
    EXPECT_TRUE(navigation.isFeedExpanded());
    // Taken from the service, not written out, so the test checks agreement and not a particular
    // sorting.
    QStringList serviceOrder;
    for (const HubCategory& category : service->categories())
        serviceOrder.append(category.id);
    EXPECT_EQ(serviceOrder.size(), 3);
    EXPECT_EQ(categoryIDs(), serviceOrder);
    EXPECT_EQ(navigation.cellFor(QStringLiteral("a"))->title(), "Apple");
    EXPECT_FALSE(selectedID());
    EXPECT_TRUE(reported.isEmpty());

    // A new message in a category shows its dot and tells so in the tool tip.
    HubNavigationCellView* apple = navigation.cellFor(QStringLiteral("a"));
    EXPECT_FALSE(apple->indicatorView()->isVisible());
    EXPECT_EQ(apple->titleTrailing(), HubNavigationCellView::trailingInset);
    EXPECT_EQ(apple->toolTip(), "Apple");
    service->recordArrival(7, QStringLiteral("a"));
    navigation.update(*service);
    // Looked up again, so the test does not rely on the update keeping the earlier cell.
    apple = navigation.cellFor(QStringLiteral("a"));
    EXPECT_TRUE(apple->indicatorView()->isVisible());
    EXPECT_EQ(apple->titleTrailing(), HubNavigationCellView::trailingInsetWithDot);
    EXPECT_EQ(apple->toolTip(), "Apple: new messages");
    EXPECT_FALSE(navigation.cellFor(QStringLiteral("b"))->indicatorView()->isVisible());
}

TEST_F(HubNavigationTest, EachSelectionChangeIsReportedOnce) {
    // Clicks: "Feed" reports none, a category its id, the space below the
    // last row clears the selection.
    click(feedIndex());
    EXPECT_EQ(selectedID(), "Feed");
    click(categoryIndex(2));
    const QString third = categoryIDs().value(2);
    EXPECT_EQ(selectedID(), third);
    const QRect last = outline().visualRect(categoryIndex(2));
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {},
                      QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_FALSE(selectedID());
    // One entry per click: "Feed", the third category, the empty space. The first and the last
    // look alike here.
    EXPECT_EQ(reported, (QList<std::optional<QString>>{std::nullopt, third, std::nullopt}));

    // A selection made by the service is reported once, however many
    // updates follow, and so is its end.
    reported.clear();
    selectInService(QStringLiteral("a"));
    navigation.update(*service);
    EXPECT_EQ(selectedID(), "a");
    EXPECT_TRUE(navigation.isFeedExpanded());
    selectInService(std::nullopt);
    navigation.update(*service);
    EXPECT_FALSE(selectedID());
    EXPECT_EQ(reported, (QList<std::optional<QString>>{"a", std::nullopt}));

    // With "Feed" chosen, the service's lack of a category changes nothing.
    click(feedIndex());
    // Drops whatever the click itself reported, so that only the update is judged.
    reported.clear();
    navigation.update(*service);
    EXPECT_EQ(selectedID(), "Feed");
    EXPECT_TRUE(reported.isEmpty());
}

} // namespace
} // namespace quillmar::test
