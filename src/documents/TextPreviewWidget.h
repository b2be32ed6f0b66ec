#pragma once

#include <QPlainTextEdit>

namespace quillmar {

// Plain text, read-only and selectable, in the fixed-width font.
class TextPreviewWidget : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextPreviewWidget(const QString& text, QWidget* parent = nullptr);
    ~TextPreviewWidget() override;
};

} // namespace quillmar
