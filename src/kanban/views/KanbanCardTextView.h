#pragma once

#include "editor/NoteTextView.h"

#include <QPointF>
#include <optional>

class QAbstractScrollArea;

namespace quillmar {

// The editor of a card's body: the note editor with its live markdown,
// widgets, undo and key commands, at the interface font size, without fold
// toggles. It scrolls its own text when the body is taller than the card;
// wheel events it cannot use go on to the column or the board strip. A
// blank body shows the placeholder.
class KanbanCardTextView : public NoteTextView {
    Q_OBJECT

public:
    enum class WheelRoute { passHorizontally, passVertically, scrollHere };

    // The note editor's space between lines, which the card keeps.
    static constexpr double lineSpacing = 5;

    explicit KanbanCardTextView(QWidget* parent = nullptr);

    // The interface font at 13 points, the body font of every card.
    static QFont cardFont();

    // Applies the card's editor settings once; the owner then loads the body.
    void configureCardEditor();

    std::optional<QString> placeholderString;

    // Where a wheel event goes, from its deltas (positive dy scrolls towards
    // the top) and the text's scroll state: mostly sideways to the strip;
    // vertically to the column when the text cannot scroll that way.
    static WheelRoute wheelRoute(QPointF delta, double documentHeight, double visibleHeight,
                                 double offset);
    // The nearest enclosing scroll area that can scroll along the axis.
    static QAbstractScrollArea* scrollableAncestor(const QWidget* from, bool vertical);

protected:
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    void drawPlaceholderIfNeeded(QPainter& painter);
};

} // namespace quillmar
