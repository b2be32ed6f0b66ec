/*
 * Reads the sign-in's hosts and client id from the user defaults and turns a host plus a path into
 * a URL, or into nothing when the host does not qualify.
 */
#include "settings/GitHubEndpoints.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/WebAddress.h"

#include <QHostAddress>

namespace quillmar {

namespace {

QString stringSetting(const QString& key, const QString& fallback) {
    // Only a missing key gives the fallback; a stored empty or blank value stays empty.
    return UserDefaults::standard()->stringForKey(key).value_or(fallback).trimmed();
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Parses literal addresses without a name lookup, so any other host name gives a null address
    // and counts as remote.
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
    auto url = WebAddress::parse(host);
    if (!url ||
        (url->scheme().toLower() != QLatin1String("https") && !isLoopbackHost(url->host()))) {
        return std::nullopt;
    }
    QString base = url->path();
    // A host path "/git/" joined with "/login/device" gives "/git/login/device", without a double
    // slash.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url->setPath(base + path);
    url->setQuery(QString());
    url->setFragment(QString());
    return url;
}

} // namespace quillmar
