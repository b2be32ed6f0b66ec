#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Addresses that come from settings or downloaded data and that we fetch from.
// They must be absolute http or https addresses with a host; a user name or
// password in them is refused, so no credential rides along in a setting or
// leaks into requests and logs.
namespace quillmar::WebAddress {

// Whether url is valid, http or https (any case), has a host and no user
// name or password.
bool isWebAddress(const QUrl& url);

// The address in text, trimmed and read strictly. None when the text is empty
// (a switched-off setting) or not a web address as isWebAddress() says.
std::optional<QUrl> parse(const QString& text);

} // namespace quillmar::WebAddress
