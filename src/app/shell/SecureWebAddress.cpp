/*
 * Parses the text first, then passes the address on if its scheme is https or its host is this
 * machine.
 */
#include "app/shell/SecureWebAddress.h"

#include "platform/core/WebAddress.h"

#include <QHostAddress>

namespace quillmar {

std::optional<QUrl> parseSecureWebAddress(const QString& text) {
    auto url = WebAddress::parse(text);
    if (!url) {
        return std::nullopt;
    }
    const QHostAddress host(url->host());
    const bool isLoopback =
        url->host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!host.isNull() && host.isLoopback());
    if (url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 && !isLoopback) {
        return std::nullopt;
    }
    return url;
}

} // namespace quillmar
