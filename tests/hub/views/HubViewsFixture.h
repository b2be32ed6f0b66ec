#pragma once

#include "HubServiceTestFixture.h"
#include "hub/views/HubContentViewController.h"
#include "hub/views/HubFeedTableView.h"
#include "hub/views/HubFeedViewController.h"

#include <QMap>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace quillmar::test {

// The Hub feed server's messages 1 ... newest, paged as the Hub API pages
// (newest first, "limit" below "before"), with titles, links, texts and
// categories that tests can set per message.
struct FeedServerModel {
    qint64 newest = 0;
    QMap<qint64, QString> titles;
    QMap<qint64, QString> links;
    QMap<qint64, QString> details;
    QMap<qint64, QString> categories;

    QByteArray page(const QUrlQuery& query) const;
};

// The Hub feed in a shown window of its own, fed by a Hub service on a
// loopback server; every update of the service reaches the feed as the
// shell passes it on.
class HubFeedFixture : public HubServiceFixture {
protected:
    HubFeedFixture();
    ~HubFeedFixture() override;

    // Starts the service on the feed model and shows the feed, with the
    // first page loaded.
    void startFeed(QSize windowSize = {480, 600});
    HubFeedViewController& feed() const { return content->feedViewController(); }
    HubFeedTableView& table() const { return *feed().tableView(); }
    // The on-screen top of a message's row, in the table's viewport; none
    // when it is not listed.
    std::optional<qreal> rowTopOnScreen(qint64 messageID) const;
    // Scrolls as the user does, so that the feed sees it.
    void scrollTo(qreal documentY);
    bool waitForIdle();

    FeedServerModel model;
    std::unique_ptr<HubContentViewController> content;
    std::unique_ptr<QWidget> window;
    QList<QUrl> opened;
    QObject feedObserver;
};

} // namespace quillmar::test
