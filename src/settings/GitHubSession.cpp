/*
 * Sends requests through one network manager, created on first use, with redirect rules applied
 * before sending and a guard put on the reply.
 */
#include "settings/GitHubSession.h"

#include "llm/client/SameOriginRedirects.h"
#include "storage/Logger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillmar {

namespace {

QNetworkAccessManager& session() {
    // Never destroyed, so replies still in flight at exit have a session.
    static auto* const manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace

QNetworkReply* GitHubSession::send(QNetworkRequest request, const QByteArray& method,
                                   const QByteArray& body, const char* function) {
    SameOriginRedirects::prepare(request);
    QNetworkReply* reply = session().sendCustomRequest(request, method, body);
    // The lambda keeps only the pointer, so function must outlive the reply, as a string literal
    // does.
    SameOriginRedirects::guard(reply, request.url(), [function](const QUrl& target) {
        Logger::error(SameOriginRedirects::refusalDescription(target), function, __LINE__);
    });
    return reply;
}

QByteArray GitHubSession::body(QNetworkReply* reply) {
    // Reading drains the reply; a second call returns nothing.
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

} // namespace quillmar
