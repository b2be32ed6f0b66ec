/*
 * Keeps a text view exactly as tall as its text, with no scroll bars and no background of its own.
 * fittedHeight() measures by completing the layout, and both sizeToText() and layoutText() resize
 * the view to its answer. Of those two only sizeToText() emits fittedHeightChanged(); the caller
 * of layoutText() is already placing the view.
 */
#include "chat/MessageTextView.h"

#include "storage/Settings.h"
#include "textkit/QMTextStorage.h"
#include "textkit/QMTextSystem.h"
#include "theme/InterfaceFonts.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace quillmar {

MessageTextView::MessageTextView(QWidget* parent)
    : MessageTextView(new TextSystem, parent) {}

MessageTextView::MessageTextView(TextSystem* system, QWidget* parent)
    : QMTextView(&system->container, parent)
    , system_(system) {
    // The view owns the system from here on. The base class was given the container inside it, so
    // the system must not go away before the view.
    system_->setParent(this);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundColor(Qt::transparent);
}

MessageTextView::~MessageTextView() = default;

void MessageTextView::updateBaseFont() {
    baseFont =
        interfaceFont(Settings::interfaceFontOption(), Settings::noteBaseFontSize(), QFont::Normal);
    updateHiddenMarkupFont();
    setTextFont(baseFont);
}

int MessageTextView::fittedHeight(std::optional<int> width) {
    // Measuring at another width really resizes the view, which then stays at that width; 0 or
    // less becomes 1.
    if (width && *width != this->width())
        resize(std::max(1, *width), std::max(1, height()));
    if (TextStorage* storage = textStorage(); storage && storage->length() > 0)
        layoutManager()->ensureLayoutForCharacterRange(Range(0, storage->length()));
    return static_cast<int>(std::ceil(documentHeight()));
}

int MessageTextView::estimatedTextHeight(const QString& text, int width) {
    const QFontMetricsF metrics(interfaceFont(Settings::interfaceFontOption(),
                                              Settings::noteBaseFontSize(), QFont::Normal));
    // Each line break starts a line, and long paragraphs wrap.
    const double unitsPerLine = std::max(1.0, width / std::max(1.0, metrics.averageCharWidth()));
    // With 50 units to a line, 200 characters that include one line break count as 2 + 4 = 6
    // lines.
    const double lines =
        double(text.count(QLatin1Char('\n')) + 1) + double(text.size()) / unitsPerLine;
    return static_cast<int>(std::ceil(lines * (metrics.lineSpacing() + DefaultLineSpacing)));
}

void MessageTextView::sizeToText() {
    const int wanted = fittedHeight();
    // Leaving early when the height already fits keeps the signal to real changes.
    if (wanted == height())
        return;
    resize(width(), wanted);
    emit fittedHeightChanged();
}

void MessageTextView::layoutText(const QRect& rect) {
    if (geometry() == rect)
        return;
    const QSize old = size();
    setGeometry(rect);
    // A pure move keeps the line breaks, so nothing has to be measured again.
    if (old == rect.size())
        return;
    // Keep the rectangle's top edge: our coordinates grow downwards.
    const int wanted = fittedHeight();
    if (wanted != height())
        setGeometry(rect.x(), rect.y(), rect.width(), wanted);
}

void MessageTextView::keyPressEvent(QKeyEvent* event) {
    // Stored before the base class handles the key, because RowChatUserCell::textViewDoCommand()
    // reads them while the key is being handled.
    keyModifiers_ = event->modifiers();
    QMTextView::keyPressEvent(event);
}

void MessageTextView::wheelEvent(QWheelEvent* event) {
    // The rows scroll, not the text inside one.
    event->ignore();
}

} // namespace quillmar
