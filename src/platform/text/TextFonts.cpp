/*
 * Marks a font as zero-width through its stretch value alone, so no extra state has to travel with
 * the QFont.
 */
#include "platform/text/TextFonts.h"

namespace quillmar {

namespace {

constexpr int ZeroWidthStretch = 1;

} // namespace

QFont zeroWidthFont(const QFont& base) {
    QFont font = base;
    font.setStretch(ZeroWidthStretch);
    return font;
}

bool isZeroWidthFont(const QFont& font) {
    return font.stretch() == ZeroWidthStretch;
}

QFont measuringFont(const QFont& font) {
    if (!isZeroWidthFont(font))
        return font;
    QFont measured = font;
    // Clears the marker, so the copy no longer counts as zero-width.
    measured.setStretch(QFont::AnyStretch);
    return measured;
}

} // namespace quillmar
