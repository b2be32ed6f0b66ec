#pragma once

#include "platform/core/ApplicationIdentity.h"

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <optional>

// The base address of the Hub API. It is a user default so that the feed can
// point at another server, or be switched off with an empty value.
namespace quillmar::HubServerAddress {

inline constexpr QLatin1StringView key{"hub_server_address"};
// The Hub API under the product's web site.
inline const QString defaultValue = ApplicationIdentity::webSite + QLatin1StringView("/v1/hub");

// The stored address, or defaultValue when none is stored. None when the value
// is empty (the Hub is off) or is not an http or https address with a host.
std::optional<QUrl> configured();
// Checks one address text as configured() does.
std::optional<QUrl> parse(const QString& text);

} // namespace quillmar::HubServerAddress
