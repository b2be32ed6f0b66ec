#pragma once

#include <QColor>
#include <optional>

class QWidget;

namespace quillmar {

// The shared theme colours of text and accents. Each resolves, whenever it is
// asked, to the current colour of the shared theme service; a widget given one
// with setThemeColor() keeps following the theme each time its tree is
// re-coloured.
enum class DynamicThemeColor {
    themeText,             // textColor
    themeSecondaryText,    // secondaryTextColor
    themeTertiaryText,     // secondaryTextColor at alpha 0.7
    themeAccent,           // accentColor
    themeFindMatch,        // accentColor at alpha 0.28: other find matches
    themeCurrentFindMatch, // accentColor at alpha 0.5: the current find match
};

QColor resolvedColor(DynamicThemeColor color);

// The theme colour that stands in for a standard desktop colour: label
// colours become themeText, secondary label themeSecondaryText, tertiary
// label themeTertiaryText, accent themeAccent. Any other colour, or none,
// has no replacement.
std::optional<DynamicThemeColor> themedColor(const std::optional<QColor>& replacing);

// Shows the widget's text (its foreground role) in a theme colour from now on.
void setThemeColor(QWidget* widget, DynamicThemeColor color);
// Shows the widget's text in a fixed colour, ending any theme colour.
void setFixedTextColor(QWidget* widget, const QColor& color);

// Re-colours a tree: labels, fields and buttons in a theme colour get its
// current value; those set explicitly to a standard desktop colour switch to
// its theme colour; other explicit colours stay. Text views (and what they
// hold) are left alone.
void applyThemeColorsRecursively(QWidget* root);

} // namespace quillmar
