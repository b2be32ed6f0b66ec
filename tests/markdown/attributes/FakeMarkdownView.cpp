/*
 * Gives the fake view a default style with recognizable line spacing.
 */
#include "FakeMarkdownView.h"

namespace quillmar::test {

FakeMarkdownView::FakeMarkdownView() {
    ParagraphStyle style;
    style.lineSpacing = 5;
    defaultStyle = style;
}

} // namespace quillmar::test
