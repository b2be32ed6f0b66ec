/*
 * Holds the light and the dark colour table and returns the one asked for. Both are built on the
 * first call and live until the program exits, so the returned reference can be kept.
 */
#include "theme/SystemColors.h"

namespace quillmar {

const SystemColors& SystemColors::of(Appearance appearance) {
    // Label colours are translucent so that they blend with any background,
    // as desktop label colours do.
    static const SystemColors light{
        .windowBackground = QColor(0xEB, 0xEA, 0xE8),
        .label = QColor(0x14, 0x14, 0x16, 0xDC),
        .secondaryLabel = QColor(0x14, 0x14, 0x16, 0x88),
        .tertiaryLabel = QColor(0x14, 0x14, 0x16, 0x46),
        .controlAccent = QColor(0x1C, 0x6B, 0xD9),
        .selectedTextBackground = QColor(0xB8, 0xD6, 0xFA),
        .separator = QColor(0x00, 0x00, 0x00, 0x1A),
        .alternateSelectedControlText = QColor(0xFF, 0xFF, 0xFF),
    };
    // The fourth byte is alpha: the separator's 0x1A is 26 of 255, about 10 percent, of white here
    // and of black in the light table.
    static const SystemColors dark{
        .windowBackground = QColor(0x2A, 0x29, 0x28),
        .label = QColor(0xF4, 0xF3, 0xF1, 0xDC),
        .secondaryLabel = QColor(0xF4, 0xF3, 0xF1, 0x8E),
        .tertiaryLabel = QColor(0xF4, 0xF3, 0xF1, 0x44),
        .controlAccent = QColor(0x3E, 0x8E, 0xF2),
        .selectedTextBackground = QColor(0x3D, 0x5F, 0x87),
        .separator = QColor(0xFF, 0xFF, 0xFF, 0x1A),
        .alternateSelectedControlText = QColor(0xFF, 0xFF, 0xFF),
    };
    return appearance == Appearance::dark ? dark : light;
}

} // namespace quillmar
