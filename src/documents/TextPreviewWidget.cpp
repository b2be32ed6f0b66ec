#include "documents/TextPreviewWidget.h"

#include <QFontDatabase>

namespace quillmar {

TextPreviewWidget::TextPreviewWidget(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setPlainText(text);
}

TextPreviewWidget::~TextPreviewWidget() = default;

} // namespace quillmar
