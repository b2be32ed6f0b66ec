#pragma once

#include <QFont>
#include <cstdint>

namespace quillmar {

// The font of hidden markup: the given font marked to take no width, so the
// characters set in it keep the line's height but have no advance. Layout
// recognises it by its stretch of 1 %, the narrowest Qt knows.
QFont zeroWidthFont(const QFont& base);
bool isZeroWidthFont(const QFont& font);
// The font to measure a zero-width font's line height with.
QFont measuringFont(const QFont& font);

} // namespace quillmar
