/*
 * Resolves the theme's colours and builds from them the attribute sets that a styling pass
 * applies. Each set is a font, a colour and a paragraph style; the collapsed set adds the
 * hidden-line mark. The colours and the monospaced font are filled in first because the sets below
 * read them.
 */
#include "markdown/attributes/MarkdownAttributeSets.h"

#include "storage/StringHelper.h"
#include "theme/ThemeService.h"

#include <QFontDatabase>

namespace quillmar {

namespace {

// Folded lines keep a trace of height so the layout still has a line to place.
constexpr double collapsedSize = 0.1;
constexpr double codeBlockIndent = 15;

// With all three attributes present, adding such a set over styled text replaces its font, colour
// and paragraph style but leaves others, such as a link or a cursor, in place.
Attributes fontColorStyle(const QFont& font, const QColor& color, const ParagraphStyle& style) {
    return Attributes{{AttributeName::Font, font},
                      {AttributeName::ForegroundColor, color},
                      {AttributeName::ParagraphStyle, QVariant::fromValue(style)}};
}

} // namespace

MarkdownAttributeSets MarkdownAttributeSets::make(const QFont& baseFont, const QFont& hiddenFont,
                                                  const ParagraphStyle& defaultStyle) {
    const ThemeService& theme = ThemeService::shared();
    MarkdownAttributeSets sets;
    sets.textColor = theme.color(ThemeColorKey::textColor);
    sets.secondaryTextColor = theme.color(ThemeColorKey::secondaryTextColor);
    sets.codeString = theme.color(ThemeColorKey::codeString);
    sets.codeText = theme.color(ThemeColorKey::codeText);
    sets.accentColor = theme.color(ThemeColorKey::accentColor);
    sets.defaultStyle = defaultStyle;
    sets.monospacedFont = StringHelper::monospacedFont(baseFont);

    const QColor clear(Qt::transparent);
    sets.hiddenMarkup = fontColorStyle(hiddenFont, clear, defaultStyle);
    sets.invisibleBase = fontColorStyle(baseFont, clear, defaultStyle);

    QFont collapsedFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    collapsedFont.setPointSizeF(collapsedSize);
    // Starts as a copy, so whatever is not overwritten below, such as the spacing before a
    // paragraph, stays as in the default style.
    ParagraphStyle collapsedStyle = defaultStyle;
    collapsedStyle.lineSpacing = 0;
    collapsedStyle.minimumLineHeight = collapsedSize;
    collapsedStyle.maximumLineHeight = collapsedSize;
    // The hidden-line mark lets the editor's typesetter lay every folded line
    // out at no height; the tiny style alone would leave 0.1 pt per line.
    sets.collapsedLine =
        fontColorStyle(collapsedFont, clear, collapsedStyle).with(AttributeName::HiddenLine, true);

    sets.plain = fontColorStyle(baseFont, sets.textColor, defaultStyle);
    sets.secondary = fontColorStyle(baseFont, sets.secondaryTextColor, defaultStyle);

    ParagraphStyle codeStyle = defaultStyle;
    // The first line and the wrapped lines have separate indents, so both are set; the negative
    // tail indent counts back from the trailing edge.
    codeStyle.firstLineHeadIndent = codeBlockIndent;
    codeStyle.headIndent = codeBlockIndent;
    codeStyle.tailIndent = -codeBlockIndent;
    sets.codeBlock = fontColorStyle(sets.monospacedFont, sets.codeText, codeStyle);
    return sets;
}

} // namespace quillmar
