/*
 * Keeps a long-lived server-sent event stream open and turns its events into delayed feed
 * refreshes. connectEventStream() starts a request, the response check accepts or ends it, and the
 * parser splits arriving data into events. An ended stream goes through streamTaskEnded(), which
 * schedules the next attempt with a growing, randomized delay. Handlers compare their reply with
 * streamTask_, so signals from a replaced stream have no effect.
 */
#include "hub/HubReply.h"
#include "hub/HubService.h"
#include "hub/HubSession.h"
#include "hub/HubWire.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

namespace quillmar {

QNetworkAccessManager& HubService::streamSession() {
    return ephemeralHubSession(streamSession_);
}

void HubService::connectEventStream() {
    if (!keepsStreamInBackground_ && !isActive_)
        return;
    // A pending reconnect is never overtaken: it runs first.
    if (!started_ || streamTask_ || reconnectWork_.isActive())
        return;
    QNetworkRequest request = makeRequest(QStringLiteral("events"));
    request.setRawHeader("Accept", "text/event-stream");
    // The transfer timeout ends a stream on which no data moves; streamDeadline_ below limits the
    // whole duration, even of a busy one.
    request.setTransferTimeout(static_cast<int>(timings_.streamTimeout.count()));
    streamParser_.reset();
    streamResponseChecked_ = false;
    lastStreamActivity_.restart();
    QNetworkReply* reply = streamSession().get(request);
    streamTask_ = reply;
    streamDeadline_.start(timings_.maximumStreamDuration);
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [this, reply] { streamResponseReceived(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { streamDataReceived(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { streamTaskEnded(reply); });
}

// Accepts only a 200 answer of type "text/event-stream"; anything else ends
// the task, and its end schedules the reconnect with the current delay.
void HubService::streamResponseReceived(QNetworkReply* reply) {
    if (reply != streamTask_ || streamResponseChecked_)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status the answer has not been checked yet, so a later signal may try again.
    if (!status.isValid())
        return;
    streamResponseChecked_ = true;
    // Parameters are cut off: "text/event-stream; charset=utf-8" is compared as
    // "text/event-stream".
    const QByteArray mimeType = reply->header(QNetworkRequest::ContentTypeHeader)
                                    .toByteArray()
                                    .split(';')
                                    .value(0)
                                    .trimmed();
    if (status.toInt() != 200 || mimeType.compare("text/event-stream", Qt::CaseInsensitive) != 0) {
        streamTaskEnded(reply);
        return;
    }
    // The delay is reset only after an accepted answer, so a server that connects but refuses
    // keeps lengthening it.
    reconnectDelay_ = timings_.firstReconnectDelay;
    // Catch up on what was missed while no stream was open.
    scheduleChangeRefresh();
}

void HubService::streamDataReceived(QNetworkReply* reply) {
    if (reply != streamTask_)
        return;
    // Data may be handled before the header signal. If the check refuses the answer, streamTask_
    // changes and the body is not parsed as events.
    streamResponseReceived(reply);
    if (reply != streamTask_)
        return;
    lastStreamActivity_.restart();
    const HubEventStreamParser::Result result = streamParser_.append(reply->readAll());
    for (const HubEventStreamParser::Event& event : result.events) {
        if (event.name == u"hub_changed" && !event.data.isEmpty()) {
            // Undecodable data still refreshes: the event says something changed.
            if (const auto decoded = HubWire::decodeMessageEvent(event.data);
                decoded && decoded->messageID)
                recordArrival(*decoded->messageID, decoded->categoryID);
            scheduleChangeRefresh();
        } else if (event.name == u"ready") {
            scheduleChangeRefresh();
        }
        // An observer of the update notification may have closed the stream.
        if (reply != streamTask_)
            return;
    }
    // Events completed before the overflow have been handled by now; the stream then ends and
    // reconnects with a reset parser.
    if (result.overflow)
        streamTaskEnded(reply);
}

void HubService::streamTaskEnded(QNetworkReply* reply) {
    if (!reply || reply != streamTask_)
        return;
    // Cleared before the reply is dropped, so a signal it still emits fails the identity check and
    // cannot schedule a second reconnect.
    streamTask_ = nullptr;
    streamDeadline_.stop();
    dropReply(reply, this);
    if (!started_)
        return;
    // The upper bound is exclusive, so adding 1 makes a jitter setting of 500 ms yield 0 to 500
    // ms, and keeps the bound positive for a setting of 0.
    const auto jitter = std::chrono::milliseconds(QRandomGenerator::global()->bounded(
        static_cast<qint64>(timings_.reconnectJitter.count()) + 1));
    reconnectWork_.start(reconnectDelay_ + jitter);
    reconnectDelay_ = std::min(reconnectDelay_ * 2, timings_.maximumReconnectDelay);
}

// Merges bursts: five events within one delay lead to a single refresh, and later events do not
// postpone it. While inactive nothing is scheduled, though arrivals are still recorded.
void HubService::scheduleChangeRefresh() {
    if (!started_ || !isActive_ || changeWork_.isActive())
        return;
    changeWork_.start(timings_.changeRefreshDelay);
}

// Closes the stream without scheduling a reconnect, and stops a waiting one that would reopen it.
void HubService::disconnectEventStream() {
    reconnectWork_.stop();
    changeWork_.stop();
    streamDeadline_.stop();
    dropReply(std::exchange(streamTask_, nullptr), this);
    streamParser_.reset();
}

} // namespace quillmar
