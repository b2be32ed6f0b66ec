#pragma once

#include "platform/text/TextView.h"

namespace quillmar {

class TextSelectionCaret;

// The base of every editing view: it draws all text backgrounds itself, once,
// before the text (selections as rounded shapes through its
// TextSelectionLayoutManager), and draws a thin caret at the moving end of
// every non-empty selection. Views are made over a text container; a view
// without one cannot be made.
class TextSelectionTextView : public TextView {
    Q_OBJECT

public:
    explicit TextSelectionTextView(TextContainer* container, QWidget* parent = nullptr);
    ~TextSelectionTextView() override;

    virtual QColor caretColor() const;
    // Replaces a plain layout manager by a TextSelectionLayoutManager with the same settings.
    virtual void installSelectionLayoutManager();
    TextSelectionCaret& selectionCaret() const { return *selectionCaret_; }

    using TextView::setSelectedRanges;
    void setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                           bool stillSelecting) override;
    void selectAll() override;
    void setNeedsDisplayInRect(const QRectF& rect, bool avoidAdditionalLayout = false) override;
    void drawViewBackgroundInRect(QPainter& painter, const QRectF& rect) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TextSelectionCaret* selectionCaret_ = nullptr;
};

} // namespace quillmar
