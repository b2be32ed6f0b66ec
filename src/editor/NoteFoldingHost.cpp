/*
 * Hands header folding's requests on to the text view, converting at the boundary between QList
 * and std::vector and from window points to document coordinates. It holds nothing but the
 * reference to the view, which therefore has to outlive it.
 */
#include "editor/NoteFoldingHost.h"

#include "editor/CollapsedHeaderInsertionCaretView.h"
#include "editor/NoteTextView.h"
#include "widgets/MDHeaderToggleView.h"

namespace quillmar {

TextStorage* NoteFoldingHost::textStorage() const {
    return view_.textStorage();
}

QUrl NoteFoldingHost::noteURL() const {
    return view_.mediaAttachmentNoteURL;
}

QList<Range> NoteFoldingHost::selectedRanges() const {
    const std::vector<Range>& ranges = view_.selectedRanges();
    return QList<Range>(ranges.begin(), ranges.end());
}

void NoteFoldingHost::setSelectedRanges(const QList<Range>& ranges) {
    view_.setSelectedRanges(std::vector<Range>(ranges.begin(), ranges.end()));
}

void NoteFoldingHost::rerenderDocument(bool revealingSelection) {
    view_.rerenderDocument(revealingSelection);
}

void NoteFoldingHost::scrollRangeToVisible(Range range) {
    view_.scrollRangeToVisible(range);
}

void NoteFoldingHost::showFindIndicatorForRange(Range range) {
    view_.showFindIndicatorForRange(range);
}

bool NoteFoldingHost::replaceText(Range range, const QString& text) {
    return view_.replaceText(range, text);
}

void NoteFoldingHost::makeFirstResponder() {
    view_.setFocus(Qt::OtherFocusReason);
}

std::optional<QRectF> NoteFoldingHost::frameInSuperview() const {
    // There is a value in every case: the document's own coordinates start at the view's top left
    // corner.
    return QRectF(QPointF(0, 0), view_.frameSize());
}

std::optional<QPointF> NoteFoldingHost::superviewPointFromWindow(QPointF point) const {
    const QWidget* window = view_.window();
    if (!window)
        return std::nullopt;
    // The scroll offset turns a viewport point into a document point: (20, 50) with the visible
    // area starting at (0, 300) gives (20, 350).
    const QPointF inViewport = view_.viewport()->mapFrom(window, point);
    return inViewport + view_.documentVisibleRect().topLeft();
}

QList<HeaderFoldingView::EllipsisButton> NoteFoldingHost::ellipsisButtons() const {
    QList<EllipsisButton> buttons;
    // Hidden buttons are listed too, marked by their flag, so the caller has to check it.
    for (MDHeaderToggleView* ellipsis : view_.headerEllipsisViews())
        buttons.append({view_.subviewFrame(ellipsis), ellipsis->isHidden(), ellipsis->attachment});
    return buttons;
}

double NoteFoldingHost::baseFontPointSize() const {
    return view_.baseFont.pointSizeF();
}

void NoteFoldingHost::showInsertionCaret(const QRectF& frame) {
    CollapsedHeaderInsertionCaretView* caret = CollapsedHeaderInsertionCaretView::ensure(
        view_.collapsedHeaderInsertionCaretView_, view_, view_.insertionPointColor());
    // The frame is set before the caret is shown, so it does not appear at its last place first.
    view_.setSubviewFrame(caret, frame);
    caret->raise();
    caret->show();
}

void NoteFoldingHost::hideInsertionCaret() {
    // Without a caret there is nothing to hide, and none is created for it.
    if (view_.collapsedHeaderInsertionCaretView_)
        view_.collapsedHeaderInsertionCaretView_->hide();
}

} // namespace quillmar
