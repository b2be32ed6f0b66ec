#pragma once

#include <QPlainTextEdit>

namespace quillmar {

// Plain text, read-only and selectable, in the fixed-width font and the
// theme's text colour over the pane's background. Lines wrap at the width,
// unless one is longer than longestWrappedLine.
class TextPreviewWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    // Wrapping a line takes time that grows with the square of its length: a
    // line of a megabyte (minified data, a log without breaks) takes half a
    // minute, one of this length a few milliseconds. Text with longer lines
    // is shown unwrapped, which costs nothing.
    static constexpr qsizetype longestWrappedLine = 20'000;

    explicit TextPreviewWidget(const QString& text, QWidget* parent = nullptr);
    ~TextPreviewWidget() override;

private:
    void applyTheme();
};

} // namespace quillmar
