#pragma once

#include <QUrl>
#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace quillmar {

// Keeps credentials with the server they were meant for. Qt follows a
// redirect to any host and sends the request's headers there again, with
// "Authorization" and "x-api-key"; a request made ready here asks first, and
// only a redirect within the origin of the original address is followed.
namespace SameOriginRedirects {

// Whether both addresses have the same scheme, host and port (a missing port
// counts as the scheme's default).
bool isSameOrigin(const QUrl& first, const QUrl& second);

// Makes the request ask before it follows a redirect. A reply of such a
// request waits for ever at a redirect unless guard() watches it.
void prepare(QNetworkRequest& request);

// Follows each redirect of reply that stays within the origin of original and
// aborts the reply at the first one that leaves it, after calling onRefused
// with the refused address (the reply then finishes as cancelled).
void guard(QNetworkReply* reply, const QUrl& original,
           std::function<void(const QUrl& target)> onRefused);

// What the user reads about a refused redirect.
QString refusalDescription(const QUrl& target);

} // namespace SameOriginRedirects

} // namespace quillmar
