#pragma once

#include <QColor>
#include <QWidget>

class QAbstractAnimation;

namespace quillmar {

class TextView;

// The thin blinking caret shown right of a folded heading's ellipsis button
// while typed text goes after the folded section. It is a hosted widget of
// the editor (it scrolls with the text), in front of the other widgets, and
// lets every click through to the text below.
class CollapsedHeaderInsertionCaretView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    // One blink phase (fading out, or back in), in milliseconds.
    static constexpr int BlinkPhaseMilliseconds = 560;

    // The editor's caret view, made on first use in the colour of the
    // editor's insertion point (the theme's accent colour when that is
    // invalid) and hosted by the editor again when it left it.
    static CollapsedHeaderInsertionCaretView* ensure(CollapsedHeaderInsertionCaretView*& stored,
                                                     TextView& editor,
                                                     const QColor& insertionPointColor);

    explicit CollapsedHeaderInsertionCaretView(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    // Follows a theme change.
    void setColor(const QColor& color);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    const QAbstractAnimation* blink() const { return blink_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double opacity_ = 1;
    QAbstractAnimation* blink_ = nullptr;
};

} // namespace quillmar
