/*
 * Shows a text in an editor that takes no input, choosing the wrap mode once from the length of
 * its lines. The colours are set at construction and again at each theme notification, until the
 * destructor ends the registration.
 */
#include "documents/TextPreviewWidget.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"

#include <QFontDatabase>

namespace quillmar {
namespace {

// A line of exactly the limit does not count as longer.
bool hasLineLongerThan(QStringView text, qsizetype limit) {
    for (const QStringView line : text.tokenize(u'\n')) {
        if (line.size() > limit) {
            return true;
        }
    }
    return false;
}

} // namespace

TextPreviewWidget::TextPreviewWidget(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Decided before the text goes in, so that an overlong line is never laid out wrapped.
    if (hasLineLongerThan(text, longestWrappedLine)) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    setPlainText(text);
    applyTheme();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

TextPreviewWidget::~TextPreviewWidget() {
    // The callback captures this, so the registration must not outlive the widget.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TextPreviewWidget::applyTheme() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, resolvedColor(DynamicThemeColor::themeText));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

} // namespace quillmar
