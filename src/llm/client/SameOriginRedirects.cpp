#include "llm/client/SameOriginRedirects.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillmar::SameOriginRedirects {

namespace {

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

} // namespace

bool isSameOrigin(const QUrl& first, const QUrl& second) {
    return first.scheme().compare(second.scheme(), Qt::CaseInsensitive) == 0 &&
           first.host().compare(second.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(first) == effectivePort(second);
}

void prepare(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guard(QNetworkReply* reply, const QUrl& original,
           std::function<void(const QUrl& target)> onRefused) {
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, original, onRefused = std::move(onRefused)](const QUrl& target) {
                         // A relative Location resolves against the address it came from.
                         const QUrl resolved = reply->url().resolved(target);
                         if (isSameOrigin(original, resolved)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         if (onRefused)
                             onRefused(resolved);
                         reply->abort();
                     });
}

QString refusalDescription(const QUrl& target) {
    //: Error of a request whose server sent it on to another server; %1 is
    //: that server's address. The request is not repeated there, so the key
    //: or token it carries stays with the server the user configured.
    return QCoreApplication::translate(
               "SameOriginRedirects",
               "The server redirected the request to %1, another server. The request was not "
               "sent there, so your key stays with the server you configured.")
        .arg(target
                 .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                           QUrl::RemoveFragment)
                 .toString());
}

} // namespace quillmar::SameOriginRedirects
