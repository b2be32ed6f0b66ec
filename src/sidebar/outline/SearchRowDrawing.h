#pragma once

#include "sidebar/NoteSearchMatch.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

namespace quillmar {

// How the rows of search mode are drawn: the search detail and the match
// count beside a result's name, the highlighted preview of a match row and
// the summary line. Rectangles are cell rectangles in the outline's viewport.
namespace search_rows {

// The match-count badge at the trailing end of a result row: the count in
// the locale's decimal format, at least 18 points wide.
struct CountBadge {
    QString text;
    QRect frame;
    // How far the row's title must stay from the cell's trailing edge.
    int trailingInset = 0;
};
// None when the count is below 1.
std::optional<CountBadge> countBadge(int matchCount, const QRect& cell, const QFont& font);
// The badge's font: the interface font at 10, semibold.
QFont badgeFont();
void paintCountBadge(QPainter* painter, const CountBadge& badge, bool emphasized);

// A row's name followed by two blanks and its detail (a result's folder
// path, a source's status) in a smaller, dimmer font (0.88 of the title's
// size), cut at the tail to fit the width. A blank detail shows the name alone.
void paintTitleWithDetail(QPainter* painter, const QRect& textRect, const QString& title,
                          const QString& detail, const QFont& font, const QColor& titleColor,
                          bool emphasized);

// A match row: the match's preview in the interface font at 12, from 14
// points into the cell, with the matched part semibold on the accent colour
// at 0.28 (white at 0.3 when emphasized). A preview range that does not lie
// inside the preview is not highlighted.
void paintMatchRow(QPainter* painter, const QRect& cell, const NoteSearchMatch& match,
                   const QColor& textColor, bool emphasized);
// The summary row: its text in the interface font at 12, 2 points in.
void paintSummaryRow(QPainter* painter, const QRect& cell, const QString& text,
                     const QColor& textColor);

} // namespace search_rows
} // namespace quillmar
