#include "hub/HubServerAddress.h"

#include "platform/core/UserDefaults.h"

namespace quillmar::HubServerAddress {

std::optional<QUrl> configured() {
    return parse(UserDefaults::standard()->stringForKey(key).value_or(defaultValue));
}

std::optional<QUrl> parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

} // namespace quillmar::HubServerAddress
