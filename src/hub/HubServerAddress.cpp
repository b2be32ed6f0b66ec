#include "hub/HubServerAddress.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/WebAddress.h"

namespace quillmar::HubServerAddress {

std::optional<QUrl> configured() {
    return parse(UserDefaults::standard()->stringForKey(key).value_or(defaultValue));
}

std::optional<QUrl> parse(const QString& text) {
    auto url = WebAddress::parse(text);
    // The API paths are appended to the base, which leaves no room for a query or fragment.
    if (url && (url->hasQuery() || url->hasFragment()))
        return std::nullopt;
    return url;
}

} // namespace quillmar::HubServerAddress
