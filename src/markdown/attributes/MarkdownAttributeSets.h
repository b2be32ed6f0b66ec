#pragma once

#include "platform/text/ParagraphStyle.h"
#include "platform/text/TextAttributes.h"

#include <QColor>
#include <QFont>

namespace quillmar {

// The theme colours and the attribute sets of one styling pass, resolved once
// at its start. Each set lists exactly its attributes; the paragraph style of
// most is the view's default style.
struct MarkdownAttributeSets {
    QColor textColor;
    QColor secondaryTextColor;
    QColor codeString;
    QColor codeText;
    QColor accentColor;

    ParagraphStyle defaultStyle;
    // The system monospaced font matching the base font: code blocks.
    QFont monospacedFont;

    // Markup out of sight: the hidden-markup font (no width, the line's
    // height) in the clear colour.
    Attributes hiddenMarkup;
    // Text under a widget: the base font in the clear colour.
    Attributes invisibleBase;
    // The body of a folded heading: a 0.1-point font on 0.1-point lines.
    Attributes collapsedLine;
    Attributes plain;
    Attributes secondary;
    // Code blocks: monospaced, indented 15 points on both sides.
    Attributes codeBlock;

    static MarkdownAttributeSets make(const QFont& baseFont, const QFont& hiddenFont,
                                      const ParagraphStyle& defaultStyle);
};

} // namespace quillmar
