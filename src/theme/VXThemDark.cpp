/*
 * Supplies the fixed colours of the dark look by handing them to BasePalette once, at
 * construction.
 */
#include "theme/VXThemDark.h"

namespace quillmar {

// Designated initializers must follow the order in which the fields are declared, so a new colour
// goes in at its field's place. Borders are lighter than the fills they surround, 64 against 50
// for controls and boards, while code blocks, at 32, 30, 29, are darker than the common
// background, at 40, 39, 38. Keys such as windowBackground and textColor get no value in this
// list.
VXThemDark::VXThemDark()
    : BasePalette(Appearance::dark, {
                                        .searchBackground = QColor(81, 78, 80),
                                        .commonBackground = QColor(40, 39, 38),
                                        .codeBlockBackground = QColor(32, 30, 29),
                                        .controlBorderColor = QColor(64, 64, 64),
                                        .controlColor = QColor(50, 50, 50),
                                        .boardColor = QColor(50, 50, 50),
                                        .boardBorderColor = QColor(64, 64, 64),
                                        .hubMessageBackground = QColor(50, 49, 48),
                                        .hubMessageBorderColor = QColor(69, 67, 66),
                                        .hubIconBackground = QColor(64, 62, 60),
                                        .codeText = QColor(171, 178, 191),
                                        .codeComment = QColor(92, 99, 112),
                                        .codeKeyword = QColor(198, 120, 221),
                                        .codeString = QColor(255, 147, 0),
                                        .codeNumber = QColor(209, 154, 102),
                                        .codeType = QColor(229, 192, 123),
                                        .codeFunction = QColor(97, 175, 239),
                                        .codeProperty = QColor(86, 182, 194),
                                    }) {}

} // namespace quillmar
