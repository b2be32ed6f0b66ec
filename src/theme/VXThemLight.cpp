/*
 * Supplies the fixed colours of the light look, setting the same fields as the dark palette, so
 * that a field added to one list is normally needed in the other.
 */
#include "theme/VXThemLight.h"

namespace quillmar {

// Borders are darker than their fills here: 209 against 242 for controls and 234 against 242 for
// boards, so the two borders differ although the fills are equal. Search and common background are
// both pure white. The string colour, 255, 147, 0, is the same in the dark palette, so a change
// meant for both looks has to be made twice.
VXThemLight::VXThemLight()
    : BasePalette(Appearance::light, {
                                         .searchBackground = QColor(255, 255, 255),
                                         .commonBackground = QColor(255, 255, 255),
                                         .codeBlockBackground = QColor(239, 239, 239),
                                         .controlBorderColor = QColor(209, 209, 209),
                                         .controlColor = QColor(242, 242, 242),
                                         .boardColor = QColor(242, 242, 242),
                                         .boardBorderColor = QColor(234, 234, 234),
                                         .hubMessageBackground = QColor(247, 247, 247),
                                         .hubMessageBorderColor = QColor(239, 239, 239),
                                         .hubIconBackground = QColor(237, 237, 237),
                                         .codeText = QColor(56, 58, 66),
                                         .codeComment = QColor(160, 161, 167),
                                         .codeKeyword = QColor(166, 38, 164),
                                         .codeString = QColor(255, 147, 0),
                                         .codeNumber = QColor(152, 104, 1),
                                         .codeType = QColor(193, 132, 1),
                                         .codeFunction = QColor(64, 120, 242),
                                         .codeProperty = QColor(1, 132, 188),
                                     }) {}

} // namespace quillmar
