/*
 * Cleans up address text and gates it: parse() trims and strictly parses, so malformed input is
 * rejected instead of repaired, and isWebAddress() then decides on scheme, host and credentials.
 */
#include "platform/core/WebAddress.h"

namespace quillmar::WebAddress {

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty() &&
           url.userName().isEmpty() && url.password().isEmpty();
}

std::optional<QUrl> parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

} // namespace quillmar::WebAddress
