#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// An address the shell fetches from or sends to (the update feed and its
// download links, the crash-report address): a web address as
// WebAddress::parse() reads it, and https, so that nothing on the way can
// read or change what travels; plain http stays only for a server on this
// machine. None when the text is empty (the feature is off) or unfit.
std::optional<QUrl> parseSecureWebAddress(const QString& text);

} // namespace quillmar
