/*
 * Drives the Hub feed with simulated keys, clicks and scrolling, and checks its list, empty text,
 * popover and pill against a server that answers from an editable model. A test fills `model`,
 * calls startFeed() to load the first page, then changes the model or the scroll position and
 * waits, because answers arrive asynchronously. The server reads the model at each request, so a
 * change shows only after another load. Without a search, row r holds message newest - r.
 */
#include "HubViewsFixture.h"
#include "hub/views/HubFeedCellView.h"
#include "hub/views/HubMessagePopoverViewController.h"
#include "hub/views/HubMessageTitleField.h"
#include "hub/views/HubNewMessagesView.h"
#include "hub/views/HubPopover.h"
#include "theme/NoFocusRingTextField.h"

#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

namespace quillmar::test {
namespace {

// Distance between the tops of neighbouring rows: row n starts at n * rowPitch in the document.
constexpr qreal rowPitch = HubFeedViewController::rowHeight + HubFeedViewController::rowSpacing;

class HubFeedTest : public HubFeedFixture {
protected:
    void typeSearch(const QString& text) {
        // Selects the old text so that the typed keys replace it; a second search would otherwise
        // be added to the first.
        feed().searchField()->selectAll();
        QTest::keyClicks(feed().searchField(), text);
    }
    QList<QUrlQuery> olderPageRequests() const {
        QList<QUrlQuery> older;
        for (const QUrlQuery& query : server.queries("messages")) {
            if (query.hasQueryItem("before"))
                older.append(query);
        }
        return older;
    }
};

TEST_F(HubFeedTest, AReloadThatAddsMessagesAboveKeepsTheFirstVisibleRowInPlace) {
    model.newest = 100;
    startFeed();
    ASSERT_EQ(feed().visibleMessages().size(), 50);
    // Message 90 is row 10 (100 - 10), so this offset leaves its top 30 above the viewport's edge,
    // hence -30.
    scrollTo(10 * rowPitch + 30);
    const std::optional<qreal> before = rowTopOnScreen(90);
    ASSERT_EQ(before, -30);

    // Three rows arrive above and move message 90 to row 13; the offset has to grow by 3 *
    // rowPitch to keep it at -30.
    model.newest = 103;
    service->reloadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return feed().visibleMessages().first().id == 103; }));
    EXPECT_EQ(rowTopOnScreen(90), before);
}

TEST_F(HubFeedTest, ASearchWithoutLoadedMatchPagesOlderUntilAMatchOrTheEnd) {
    model.newest = 200;
    // The first page holds 200 to 151. The pages below 151 and 101 hold no match, and the one
    // below 51 holds message 30, which gives the three cursors expected.
    model.titles[30] = "The needle";
    startFeed();
    typeSearch("NEEDLE");
    EXPECT_TRUE(feed().visibleMessages().isEmpty());
    EXPECT_EQ(feed().emptyLabel()->text(), "Searching older messages...");
    EXPECT_TRUE(feed().emptyStateView()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return feed().visibleMessages().size() == 1; }));
    EXPECT_EQ(feed().visibleMessages()[0].id, 30);
    EXPECT_FALSE(feed().emptyStateView()->isVisible());
    QStringList cursors;
    for (const QUrlQuery& query : olderPageRequests())
        cursors.append(query.queryItemValue("before"));
    EXPECT_EQ(cursors, (QStringList{"151", "101", "51"}));

    // No match anywhere: the paging ends with the last page.
    typeSearch("haystack");
    ASSERT_TRUE(waitUntil([&] { return !service->hasMore() && waitForIdle(); }));
    ASSERT_TRUE(waitUntil([&] {
        return feed().emptyLabel()->text() == "No matches in loaded messages.\nTry another search.";
    }));
    // The first search already loaded message 1, so the second has nothing left to ask for.
    EXPECT_EQ(olderPageRequests().size(), 3);
    // A query of blanks shows everything again.
    typeSearch(" \t ");
    EXPECT_EQ(feed().visibleMessages().size(), 200);
}

TEST_F(HubFeedTest, ASingleClickOnALinkedTitleOpensTheLinkAndADoubleClickNothing) {
    // A linked title waits this long for a second click. A short interval keeps the test quick,
    // and the wait below follows from it: 2 * 100 ms.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(100);
    model.newest = 3;
    model.links[3] = "https://example.com/three";
    model.links[2] = "javascript:alert(1)";
    startFeed();
    HubFeedCellView* linked = feed().cellAtRow(0);
    ASSERT_NE(linked, nullptr);
    ASSERT_TRUE(linked->titleLabel()->linkURL());

    QTest::mouseClick(linked->titleLabel(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], QUrl("https://example.com/three"));
    EXPECT_EQ(feed().messagePopover(), nullptr);

    // Press, release, the second press of a double click, release.
    QTest::mouseClick(linked->titleLabel(), Qt::LeftButton);
    QTest::mouseDClick(linked->titleLabel(), Qt::LeftButton);
    QTest::mouseRelease(linked->titleLabel(), Qt::LeftButton);
    // Past the wait a single click's link opening waits for a second click.
    ASSERT_TRUE(waitForTimersDueWithin(
        2 * std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval())));
    // Still the one link from the first click: the double click has to cancel the opening its own
    // first press began.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(feed().messagePopover(), nullptr);

    // A link that fails the checks leaves a plain title: the click opens the
    // message, as does a click anywhere else on the card.
    HubFeedCellView* refused = feed().cellAtRow(1);
    EXPECT_FALSE(refused->titleLabel()->linkURL());
    QTest::mouseClick(refused->titleLabel(), Qt::LeftButton);
    ASSERT_NE(feed().messagePopover(), nullptr);
    EXPECT_EQ(feed().popoverMessageID(), 2);
    EXPECT_TRUE(feed().messagePopover()->isShown());
    HubPopover* first = feed().messagePopover();
    // The same message again keeps its popover.
    feed().showPopover(1);
    EXPECT_EQ(feed().messagePopover(), first);
    QTest::mouseClick(feed().cellAtRow(2)->previewLabel(), Qt::LeftButton);
    EXPECT_EQ(feed().popoverMessageID(), 1);
    EXPECT_EQ(feed().selectedMessageID(), 1);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(HubFeedTest, ThePopoverFollowsItsMessageAndClosesWhenItLeavesTheList) {
    model.newest = 3;
    startFeed();
    QTest::mouseClick(feed().cellAtRow(0)->previewLabel(), Qt::LeftButton);
    ASSERT_EQ(feed().popoverMessageID(), 3);
    // Message 3 gets a new text and also moves from row 0 to row 1, so the popover has to follow
    // the id, not the row. The fourth message tells the wait that the reload has arrived.
    model.details[3] = "Corrected";
    model.newest = 4;
    service->reloadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return feed().visibleMessages().size() == 4; }));
    ASSERT_NE(feed().popoverController(), nullptr);
    EXPECT_EQ(feed().popoverController()->message().details, "Corrected");

    // Only message 1 matches. Message 3 is still loaded but no longer listed, and that alone must
    // close its popover.
    typeSearch("Title 1");
    EXPECT_EQ(feed().popoverMessageID(), std::nullopt);
    EXPECT_EQ(feed().messagePopover(), nullptr);
    EXPECT_EQ(feed().selectedMessageID(), std::nullopt);
}

TEST_F(HubFeedTest, TheEmptyTextTellsLoadingNothingAndErrors) {
    content = std::make_unique<HubContentViewController>();
    content->view();
    EXPECT_EQ(feed().emptyLabel()->text(), "Loading...");
    content.reset();

    // newest is still 0, so the server answers with an empty page.
    startFeed();
    EXPECT_EQ(feed().emptyLabel()->text(), "NO MESSAGES");
    server.on("messages",
              [](const auto& exchange, const QUrlQuery&) { respondJson(exchange, "{}", 500); });
    service->reloadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return service->errorMessage().has_value(); }));
    EXPECT_TRUE(feed().emptyLabel()->text().startsWith("Messages could not be loaded.\n\n"));
}

TEST_F(HubFeedTest, ThePillShowsAtOnceAndItsClickGoesToTheNewestMessages) {
    model.newest = 60;
    startFeed();
    // Of the first page, 60 to 11, this leaves 59 to 50, and it gives the pill's click a search to
    // clear.
    typeSearch("Title 5");
    scrollTo(200);
    HubNewMessagesView* pill = feed().newMessagesView();
    EXPECT_FALSE(pill->isVisible());

    // The server still ends at message 60, so the pill has to show without any load.
    service->recordArrival(61, std::nullopt);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->opacity(), 1.0);
    EXPECT_TRUE(pill->button()->isEnabled());
    EXPECT_GE(pill->width(), 160);
    EXPECT_EQ(pill->height(), 42);

    model.newest = 61;
    // The count doubles as the index of the first request sent from here on, which is how the
    // click's own request is found below.
    const int requests = server.count("messages");
    QTest::mouseClick(pill->button(), Qt::LeftButton);
    EXPECT_FALSE(pill->isShowing());
    EXPECT_TRUE(feed().searchField()->text().isEmpty());
    EXPECT_EQ(table().documentVisibleRect().top(), -table().contentInsetTop());
    EXPECT_TRUE(table().hasFocus());
    ASSERT_TRUE(waitUntil([&] { return feed().visibleMessages().value(0).id == 61; }));
    ASSERT_GT(server.count("messages"), requests);
    EXPECT_FALSE(server.queries("messages")[requests].hasQueryItem("before"));
    EXPECT_TRUE(waitUntil([&] { return pill->isHidden(); }));
}

TEST_F(HubFeedTest, ScrollingBackToTheTopAfterBrowsingReloadsTheNewestPage) {
    model.newest = 100;
    startFeed();
    const int requests = server.count("messages");
    scrollTo(500);
    EXPECT_TRUE(service->isBrowsingHistory());
    // The feed looks for pages to load on the next turn; a load shows as
    // loading from the moment its request goes out.
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_FALSE(service->isLoading());
    // The top lies at minus the content inset, not at 0. Arriving there ends the browsing and must
    // send exactly one request, without a cursor.
    scrollTo(-table().contentInsetTop());
    EXPECT_FALSE(service->isBrowsingHistory());
    ASSERT_TRUE(waitUntil([&] { return server.count("messages") == requests + 1; }));
    EXPECT_FALSE(server.lastQuery("messages").hasQueryItem("before"));
    ASSERT_TRUE(waitForIdle());
    // Staying at the top asks for nothing more.
    scrollTo(-table().contentInsetTop());
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_FALSE(service->isLoading());
}

TEST_F(HubFeedTest, ScrollingNearTheEndAsksForOlderMessagesOncePerOldestMessage) {
    model.newest = 200;
    startFeed();
    // The older page brings nothing new, so the oldest message stays 151.
    server.on("messages", [this](const auto& exchange, const QUrlQuery& query) {
        // has_more stays true with the same cursor, so only the feed's memory of what it asked for
        // can stop a repeat.
        respondJson(exchange,
                    query.hasQueryItem("before") ? pageJson({}, true, "151") : model.page(query));
    });
    const qreal end = table().documentHeight() - table().viewport()->height();
    scrollTo(end - 300);
    ASSERT_TRUE(waitUntil([&] { return olderPageRequests().size() == 1; }));
    ASSERT_TRUE(waitForIdle());
    // Leaves the end and comes back, a second occasion to ask for the page below 151.
    scrollTo(end - 2000);
    scrollTo(end);
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_FALSE(service->isLoading());
    EXPECT_EQ(olderPageRequests().size(), 1);
    EXPECT_EQ(olderPageRequests()[0].queryItemValue("before"), "151");
}

} // namespace
} // namespace quillmar::test
