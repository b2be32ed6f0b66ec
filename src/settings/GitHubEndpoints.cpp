#include "settings/GitHubEndpoints.h"

#include "platform/core/UserDefaults.h"

#include <QHostAddress>

namespace quillmar {

namespace {

QString stringSetting(const QString& key, const QString& fallback) {
    return UserDefaults::standard()->stringForKey(key).value_or(fallback).trimmed();
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString GitHubEndpoints::webHost() {
    return stringSetting(webHostKey, defaultWebHost);
}

QString GitHubEndpoints::apiHost() {
    return stringSetting(apiHostKey, defaultAPIHost);
}

QString GitHubEndpoints::clientID() {
    return stringSetting(clientIDKey, defaultClientID);
}

std::optional<QUrl> GitHubEndpoints::secureURL(const QString& host, const QString& path) {
    if (host.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
        return std::nullopt;
    }
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace quillmar
