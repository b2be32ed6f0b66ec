/*
 * Paints the text parts of search rows: count badge, title with detail, match preview and summary
 * line. The text painters build a QTextLayout, give a part of it its own format where needed and
 * pass it to drawLine(), which centres and cuts it. The badge is measured by countBadge() and
 * painted separately by paintCountBadge(), so a caller can first use its trailingInset to keep the
 * title clear of it. Theme colours are looked up while painting, so a theme change needs just a
 * repaint.
 */
#include "sidebar/outline/SearchRowDrawing.h"

#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace quillmar::search_rows {

namespace {

constexpr double rowTextSize = 12;
constexpr double badgeTextSize = 10;
constexpr double badgeRadius = 7;
constexpr int badgeMinimumWidth = 18;
constexpr int badgePadding = 10;
constexpr int badgeTrailingGap = 2;
constexpr int badgeTitleGap = 8;
constexpr double detailScale = 0.88;
constexpr int matchIndent = 14;
constexpr int matchTrailing = 4;
constexpr int summaryIndent = 2;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor emphasizedText() {
    return SystemColors::of(isDarkThemeActive() ? Appearance::dark : Appearance::light)
        .alternateSelectedControlText;
}

QColor themed(ThemeColorKey key) {
    return ThemeService::shared().color(key);
}

// Draws the layout's one line at the left of rect, centred vertically, cut
// with an ellipsis at the trailing end when it is wider.
void drawLine(QPainter* painter, QTextLayout& layout, const QRectF& rect, const QColor& color) {
    // No line width is set, so the text is not wrapped to the rectangle and naturalTextWidth()
    // tells how much room it wants.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return;
    }
    const double y = rect.top() + (rect.height() - line.height()) / 2;
    painter->save();
    painter->setPen(color);
    if (line.naturalTextWidth() <= rect.width()) {
        layout.draw(painter, QPointF(rect.left(), y));
    } else {
        const QFontMetricsF metrics(layout.font());
        const double ellipsisWidth = metrics.horizontalAdvance(QChar(0x2026));
        // In a rectangle 100 wide with an ellipsis 9 wide, text shows in the first 91 and the
        // ellipsis starts there. The lower bound of 0 keeps the clip from a negative width when
        // even the ellipsis does not fit.
        const double visible = std::max(0.0, rect.width() - ellipsisWidth);
        // Cutting with a clip leaves the layout and its formats untouched; a glyph at the edge may
        // show in part.
        painter->setClipRect(QRectF(rect.left(), rect.top(), visible, rect.height()),
                             Qt::IntersectClip);
        layout.draw(painter, QPointF(rect.left(), y));
        // The ellipsis lies just outside the clip set above, so clipping ends before it is drawn;
        // restore() brings the caller's clip back.
        painter->setClipping(false);
        painter->setFont(layout.font());
        // This overload of drawText() places the baseline, so the ascent is added to the top of
        // the line.
        painter->drawText(QPointF(rect.left() + visible, y + line.ascent()),
                          QString(QChar(0x2026)));
    }
    painter->restore();
}

} // namespace

QFont badgeFont() {
    return interfaceFont(Settings::interfaceFontOption(), badgeTextSize, QFont::DemiBold);
}

// The frame is measured with the given font and not measured again when painted, so callers need
// to pass badgeFont(), which paintCountBadge() draws with.
std::optional<CountBadge> countBadge(int matchCount, const QRect& cell, const QFont& font) {
    if (matchCount < 1) {
        return std::nullopt;
    }
    CountBadge badge;
    badge.text = QLocale().toString(matchCount);
    const QFontMetricsF metrics(font);
    // Text 6.2 wide gives 7 + 10 = 17 and is raised to 18; text 19 wide gives 29.
    const int width = std::max(int(std::ceil(metrics.horizontalAdvance(badge.text))) + badgePadding,
                               badgeMinimumWidth);
    const int height = int(std::ceil(metrics.height()));
    // QRect::right() is one less than the true edge, hence the 1. In a cell from 0 with width 200,
    // a badge 18 wide starts at 199 + 1 - 18 - 2 = 180 and leaves 2 points free behind it.
    badge.frame =
        QRect(cell.right() + 1 - width - badgeTrailingGap,
              cell.top() + int(std::lround((cell.height() - height) / 2.0)), width, height);
    // Counted from the cell's edge, not from the badge: for a width of 18 the inset is 26, which
    // ends the title 6 points before the badge.
    badge.trailingInset = width + badgeTitleGap;
    return badge;
}

void paintCountBadge(QPainter* painter, const CountBadge& badge, bool emphasized) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(emphasized ? withAlpha(Qt::white, 0.22)
                                 : withAlpha(themed(ThemeColorKey::secondaryTextColor), 0.16));
    painter->drawRoundedRect(QRectF(badge.frame), badgeRadius, badgeRadius);
    painter->setFont(badgeFont());
    painter->setPen(emphasized ? emphasizedText() : themed(ThemeColorKey::secondaryTextColor));
    painter->drawText(badge.frame, Qt::AlignCenter, badge.text);
    painter->restore();
}

void paintTitleWithDetail(QPainter* painter, const QRect& textRect, const QString& title,
                          const QString& detail, const QFont& font, const QColor& titleColor,
                          bool emphasized) {
    if (detail.isEmpty()) {
        QTextLayout layout(title, font);
        drawLine(painter, layout, textRect, titleColor);
        return;
    }
    const QString suffix = QStringLiteral("  ") + detail;
    // Name and detail form one line of text, so a narrow row loses the end of the detail first and
    // touches the name only after that.
    QTextLayout layout(title + suffix, font);
    QTextCharFormat detailFormat;
    detailFormat.setFont(interfaceFont(font, detailScale));
    detailFormat.setForeground(emphasized
                                   ? withAlpha(emphasizedText(), 0.75)
                                   : withAlpha(themed(ThemeColorKey::secondaryTextColor), 0.7));
    // The format covers the suffix alone: a name of 5 characters and a suffix of 8 give start 5,
    // length 8. The name has no format and takes the pen that drawLine() sets.
    layout.setFormats({{int(title.size()), int(suffix.size()), detailFormat}});
    drawLine(painter, layout, textRect, titleColor);
}

void paintMatchRow(QPainter* painter, const QRect& cell, const NoteSearchMatch& match,
                   const QColor& textColor, bool emphasized) {
    const QFont font = interfaceFont(Settings::interfaceFontOption(), rowTextSize, QFont::Normal);
    QTextLayout layout(match.preview, font);
    const Range range = match.previewRange;
    // For a preview of 11 characters, a range at 8 with length 3 still passes, as 8 + 3 = 11;
    // length 4 does not, and the preview is drawn plain.
    if (range.length >= 1 && range.location >= 0 &&
        range.location + range.length <= match.preview.size()) {
        QTextCharFormat highlight;
        highlight.setBackground(emphasized ? withAlpha(Qt::white, 0.3)
                                           : withAlpha(themed(ThemeColorKey::accentColor), 0.28));
        QFont bold = font;
        bold.setWeight(QFont::DemiBold);
        highlight.setFont(bold);
        layout.setFormats({{int(range.location), int(range.length), highlight}});
    }
    const QRect text = cell.adjusted(matchIndent, 0, -matchTrailing, 0);
    drawLine(painter, layout, text, textColor);
}

void paintSummaryRow(QPainter* painter, const QRect& cell, const QString& text,
                     const QColor& textColor) {
    QTextLayout layout(text,
                       interfaceFont(Settings::interfaceFontOption(), rowTextSize, QFont::Normal));
    drawLine(painter, layout, cell.adjusted(summaryIndent, 0, -summaryIndent, 0), textColor);
}

} // namespace quillmar::search_rows
