#pragma once

#include "markdown/MessageAttachment.h"
#include "platform/core/Range.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

class TextStorage;

// What header folding asks of the note editor view that owns it. Geometry is
// in the coordinates of the editor's superview, which also holds the ellipsis
// buttons and the insertion caret beside them.
class HeaderFoldingView {
public:
    // One ellipsis button after a folded heading, as placed on screen.
    struct EllipsisButton {
        QRectF frame;
        bool hidden = false;
        // The heading's attachment; null for a button not (or no longer) bound.
        MessageAttachmentPointer attachment;
    };

    virtual ~HeaderFoldingView() = default;

    // The storage shown; null when the view has none.
    virtual TextStorage* textStorage() const = 0;
    // The note file's URL; empty for a note without a file.
    virtual QUrl noteURL() const = 0;

    virtual QList<Range> selectedRanges() const = 0;
    virtual void setSelectedRanges(const QList<Range>& ranges) = 0;
    // Renders the whole document again (markup revealed round the carets when
    // revealingSelection is true); the render reports its header blocks back.
    virtual void rerenderDocument(bool revealingSelection) = 0;
    virtual void scrollRangeToVisible(Range range) = 0;
    // Flashes the range, as a find match is shown.
    virtual void showFindIndicatorForRange(Range range) = 0;
    // Replaces text through the editing protocol (one undoable change);
    // false when the view refused it.
    virtual bool replaceText(Range range, const QString& text) = 0;
    // Gives the editor the keyboard focus of its window.
    virtual void makeFirstResponder() = 0;

    // The editor's frame; none when it has no superview.
    virtual std::optional<QRectF> frameInSuperview() const = 0;
    // A point of the window in superview coordinates; none without superview.
    virtual std::optional<QPointF> superviewPointFromWindow(QPointF point) const = 0;
    virtual QList<EllipsisButton> ellipsisButtons() const = 0;
    virtual double baseFontPointSize() const = 0;
    // The thin blinking caret beside an ellipsis button.
    virtual void showInsertionCaret(const QRectF& frame) = 0;
    virtual void hideInsertionCaret() = 0;
};

} // namespace quillmar
