/*
 * Answers the feed's requests from an editable message model and puts the feed in a shown window.
 * The constructor connects both ends: the server's handler reads the model at each request, and an
 * observer hands the service to the feed on updates. startFeed() has to run before feed() or
 * table() is used, unless a test makes `content` itself.
 */
#include "HubViewsFixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <nlohmann/json.hpp>

namespace quillmar::test {

QByteArray FeedServerModel::page(const QUrlQuery& query) const {
    // Without a cursor the page starts at newest. With newest = 200, before = 151 and limit = 50
    // it runs from 150 to 101 and returns the cursor "101". A missing limit reads as 0 and gives
    // an empty page.
    const qint64 before =
        query.hasQueryItem("before") ? query.queryItemValue("before").toLongLong() : newest + 1;
    const qint64 limit = query.queryItemValue("limit").toLongLong();
    nlohmann::json messages = nlohmann::json::array();
    qint64 last = 0;
    for (qint64 id = std::min(before - 1, newest); id >= 1 && qint64(messages.size()) < limit;
         --id) {
        nlohmann::json message{
            {"id", id},
            {"title", titles.value(id, QStringLiteral("Title %1").arg(id)).toStdString()},
            {"category", "Category"},
            {"details", details.value(id, QStringLiteral("Details %1").arg(id)).toStdString()},
            {"icon", ""},
            {"category_id", categories.value(id).toStdString()},
            {"created_at", "2026-01-01T00:00:00Z"},
            {"expires_at", "2027-01-01T00:00:00Z"}};
        if (links.contains(id))
            message["link"] = links.value(id).toStdString();
        messages.push_back(message);
        last = id;
    }
    // Ids end at 1, so last = 1 marks the final page; 0 means that no message was listed.
    const bool more = last > 1;
    nlohmann::json page{{"messages", messages},
                        {"has_more", more},
                        {"accessible_category_ids", nlohmann::json::array()},
                        {"server_time", "2026-01-01T00:00:00Z"}};
    if (more)
        page["next_cursor"] = std::to_string(last);
    return QByteArray::fromStdString(page.dump());
}

HubFeedFixture::HubFeedFixture() {
    server.on("messages", [this](const auto& exchange, const QUrlQuery& query) {
        respondJson(exchange, model.page(query));
    });
    NotificationCenter::defaultCenter().addObserver(&feedObserver, HubService::updatedNotification,
                                                    [this](const Notification&) {
                                                        // feed() dereferences `content`, so an update that
                                                        // comes while it is null has to be skipped.
                                                        if (content && service)
                                                            feed().setService(service.get());
                                                    });
}

HubFeedFixture::~HubFeedFixture() {
    // The observer goes first, so that no update reaches a feed being torn down. The window
    // follows with the view it holds, while the controller still exists.
    NotificationCenter::defaultCenter().removeObserver(&feedObserver);
    window.reset();
    content.reset();
}

void HubFeedFixture::startFeed(QSize windowSize) {
    content = std::make_unique<HubContentViewController>();
    // Links are only recorded here, for tests to compare.
    feed().openMessageURL = [this](const QUrl& url) { opened.append(url); };
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar;
    toolbar->addAction(feed().searchToolbarItem());
    layout->addWidget(toolbar);
    layout->addWidget(content->view(), 1);
    window->resize(windowSize);
    window->show();
    startAndSettle();
    feed().setService(service.get());
    ASSERT_TRUE(waitForIdle());
}

std::optional<qreal> HubFeedFixture::rowTopOnScreen(qint64 messageID) const {
    const auto& messages = feed().visibleMessages();
    const auto found = std::ranges::find(messages, messageID, &HubMessage::id);
    if (found == messages.end())
        return std::nullopt;
    const int row = static_cast<int>(found - messages.begin());
    // Both tops are document coordinates; a row partly scrolled off the top gives a negative
    // result.
    return table().rectOfRow(row).top() - table().documentVisibleRect().top();
}

void HubFeedFixture::scrollTo(qreal documentY) {
    table().scrollToDocumentY(documentY);
}

bool HubFeedFixture::waitForIdle() {
    return waitUntil([this] { return service && !service->isLoading(); });
}

} // namespace quillmar::test
