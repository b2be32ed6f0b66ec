#pragma once

#include "platform/core/SplitText.h"

#include <QFont>
#include <QStringView>

namespace quillmar {

// Small text utilities of the markdown styling and of item names.
class StringHelper {
public:
    // The system's fixed-width font at the font's size, bold when the font is
    // bold, else regular; never italic.
    static QFont monospacedFont(const QFont& font);
    // Whether the font's glyphs share one advance. Some monospaced families
    // (Noto Sans Mono among them) carry no fixed-pitch flag in fontconfig, so
    // the widths are compared as well.
    static bool isMonospaced(const QFont& font);

    // Whether the unit ends a line: LF, VT, FF, CR, U+0085, U+2028 or U+2029.
    static bool isLineBreak(char16_t unit);

    // The number of UTF-16 units from index up to, not including, the first
    // line break (above) at or after it; the rest of the text when there is
    // none; 0 when index is outside the text.
    static qsizetype lineEndLength(const SplitText& text, qsizetype index);
};

} // namespace quillmar
