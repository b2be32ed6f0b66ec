#pragma once

#include <QLatin1StringView>
#include <QString>

// Where the application keeps its own files, all named after one identifier.
// Tests set HOME and the XDG_* variables, so these paths lead into their
// temporary session.
namespace quillmar::ApplicationIdentity {

// Names the folders below, the keychain service and the user defaults.
inline constexpr QLatin1StringView identifier{"com.corvantis.Quillmar"};
// The product's web site: the Hub feed, the privacy policy and the referer
// that some vendors ask for all live under it.
inline constexpr QLatin1StringView webSite{"https://quillmar.app"};

// ~/.local/share/com.corvantis.Quillmar ($XDG_DATA_HOME).
QString applicationSupportPath();
// The "Cache" folder inside applicationSupportPath().
QString cachePath();
// ~/.config/com.corvantis.Quillmar/defaults.json ($XDG_CONFIG_HOME).
QString userDefaultsFilePath();

} // namespace quillmar::ApplicationIdentity
