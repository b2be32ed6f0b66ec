#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// The normal form of a colour text: "#" and six or eight upper-case
// hexadecimal digits (the last pair of eight is alpha). The text may carry
// white space around it and one prefix "#", "0x" or "0X"; anything else
// (other lengths, other characters, a doubled prefix) has no normal form.
std::optional<QString> normalizedHexColor(QStringView text);

// The sRGB colour of a colour text, or none when it has no normal form.
// Six digits give an opaque colour.
std::optional<QColor> parseHexColor(QStringView text);

} // namespace quillmar
