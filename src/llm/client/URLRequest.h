#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

namespace quillmar {

// A finished HTTP request as the clients send it: URL, method, headers, body
// and the idle time-out. Header names compare without regard to case, so
// setting a header replaces any earlier value of that name.
struct URLRequest {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    double timeoutInterval = 60.0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(const QByteArray& name) const;

    bool operator==(const URLRequest&) const = default;
};

// What a server answered before the body: the final URL, the HTTP status and
// the headers.
struct URLResponse {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray& name) const;

    bool operator==(const URLResponse&) const = default;
};

} // namespace quillmar
