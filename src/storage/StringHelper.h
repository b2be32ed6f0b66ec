#pragma once

#include <QFont>
#include <QStringView>

namespace quillmar {

// Two small text utilities of the markdown styling.
class StringHelper {
public:
    // The system's fixed-width font at the font's size, bold when the font is
    // bold, else regular; never italic.
    static QFont monospacedFont(const QFont& font);

    // The number of UTF-16 units from index up to, not including, the first
    // line terminator (LF, VT, FF, CR, U+0085, U+2028, U+2029) at or after it;
    // the rest of the text when there is none; 0 when index is outside the text.
    static qsizetype lineEndLength(QStringView text, qsizetype index);
};

} // namespace quillmar
