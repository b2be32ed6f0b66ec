#pragma once

#include "editor/HeaderFoldingView.h"

namespace quillmar {

class NoteTextView;

// The note editor as header folding sees it. The editor's "superview" is the
// area its text scrolls in: the ellipsis buttons and the insertion caret are
// hosted widgets of the editor, placed in document coordinates.
class NoteFoldingHost final : public HeaderFoldingView {
public:
    explicit NoteFoldingHost(NoteTextView& view)
        : view_(view) {}

    TextStorage* textStorage() const override;
    QUrl noteURL() const override;
    QList<Range> selectedRanges() const override;
    void setSelectedRanges(const QList<Range>& ranges) override;
    void rerenderDocument(bool revealingSelection) override;
    void scrollRangeToVisible(Range range) override;
    void showFindIndicatorForRange(Range range) override;
    bool replaceText(Range range, const QString& text) override;
    void makeFirstResponder() override;
    std::optional<QRectF> frameInSuperview() const override;
    std::optional<QPointF> superviewPointFromWindow(QPointF point) const override;
    QList<EllipsisButton> ellipsisButtons() const override;
    double baseFontPointSize() const override;
    void showInsertionCaret(const QRectF& frame) override;
    void hideInsertionCaret() override;

private:
    NoteTextView& view_;
};

} // namespace quillmar
