#pragma once

#include "textkit/QMTextView.h"

#include <QRect>
#include <optional>

namespace quillmar {

struct QMTextSystem;

// The base of the chat rows' text views: a markdown text view with a text
// system of its own that never scrolls and is exactly as tall as its text.
// The row cell places it with layoutText(); when the text's height changes
// the view resizes itself, keeping its top edge, and says so with
// fittedHeightChanged() so that the row follows. Main thread only.
class MessageTextView : public QMTextView {
    Q_OBJECT

public:
    explicit MessageTextView(QWidget* parent = nullptr);
    ~MessageTextView() override;

    // The body font: the interface font at the note base font size, which
    // the chat's zoom changes; also refreshes the hidden-markup font.
    void updateBaseFont();
    // Places the view in rect, as tall as its text, top edge kept.
    virtual void layoutText(const QRect& rect);
    // The height the text needs at width (the view's own width when none).
    int fittedHeight(std::optional<int> width = std::nullopt);
    // A quick guess of fittedHeight() for text in the body font, from its
    // length and its line breaks, without laying it out.
    static int estimatedTextHeight(const QString& text, int width);

    // The modifiers of the last key press, read by a delegate deciding
    // what Return does.
    Qt::KeyboardModifiers keyModifiers() const { return keyModifiers_; }

signals:
    void fittedHeightChanged();

protected:
    // Completes the layout and resizes the view to its text.
    void sizeToText();
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using TextSystem = QMTextSystem;
    MessageTextView(TextSystem* system, QWidget* parent);
    TextSystem* system_;
    Qt::KeyboardModifiers keyModifiers_;
};

} // namespace quillmar
