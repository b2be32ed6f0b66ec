#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkReply;

namespace quillmar {

// The one network session of the GitHub sign-in and token requests, living on
// the main thread for the rest of the process.
class GitHubSession {
public:
    GitHubSession() = delete;
    // Sends a request that carries a token or device code: a redirect is
    // followed within the request's origin only, and one to another origin
    // ends the reply as cancelled (with no body) and is logged for function.
    static QNetworkReply* send(QNetworkRequest request, const QByteArray& method,
                               const QByteArray& body, const char* function);
    // The finished reply's body; empty for an aborted one (a refused redirect,
    // an ended sign-in), which is closed and has nothing to read.
    static QByteArray body(QNetworkReply* reply);
};

} // namespace quillmar
