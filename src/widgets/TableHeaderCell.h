#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

namespace quillmar {

// The look of one column header: its own background, a bottom line and a
// short right-hand separator, and the title in a font and colour the header
// view hands it from the theme. Without them it draws the title in the
// system font at 12 points and the palette's text colour.
class TableHeaderCell {
public:
    explicit TableHeaderCell(QString title = {});

    const QString& title() const { return title_; }
    QFont font() const;
    QColor textColor() const;

    std::optional<QFont> customizeFont;
    std::optional<QColor> customizeFontColor;
    std::optional<QColor> customizeBackgroundColor;
    std::optional<QColor> customizeSeparatorColor;

    // Paints the cell over frame; a highlighted cell tints its background
    // 18 % towards the selection colour.
    void draw(QPainter& painter, const QRect& frame, bool highlighted,
              const QColor& selectionColor) const;

    // Space between the cell's left edge and its title.
    static constexpr int TitleInset = 5;

private:
    QString title_;
};

} // namespace quillmar
