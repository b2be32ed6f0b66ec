/*
 * Shows one plain string in a single font and colour, and fits the view's height to it whenever
 * the text or the base font is replaced.
 */
#include "chat/MessageUserTextView.h"

#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"
#include "theme/ThemeService.h"

namespace quillmar {

MessageUserTextView::MessageUserTextView(QWidget* parent)
    : MessageTextView(parent) {}

void MessageUserTextView::setUp() {
    updateBaseFont();
    QMTextView::setUp();
}

void MessageUserTextView::setText(const QString& text) {
    updateBaseFont();
    const Attributes plain{
        {AttributeName::Font, baseFont},
        {AttributeName::ForegroundColor, ThemeService::shared().color(ThemeColorKey::textColor)}};
    TextStorage* storage = textStorage();
    storage->beginEditing();
    (void)storage->replaceCharacters(Range(0, storage->length()), AttributedString(text, plain));
    storage->endEditing();
    // Characters typed later take these attributes, even when the text is empty and has no styled
    // neighbour.
    setTypingAttributes(plain);
    sizeToText();
}

void MessageUserTextView::themeDidChange() {
    TextStorage* storage = textStorage();
    // Only the colour changes, so the height stays right and no resizing is needed.
    if (storage->length() > 0)
        (void)storage->addAttribute(AttributeName::ForegroundColor,
                                    ThemeService::shared().color(ThemeColorKey::textColor),
                                    Range(0, storage->length()));
}

void MessageUserTextView::baseFontDidChange() {
    // Reading the text back from the view keeps edits that the message does not have yet.
    setText(string());
}

} // namespace quillmar
