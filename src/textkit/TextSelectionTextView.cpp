/*
 * Connects the view's drawing, selection and focus handling to the selection layout manager and
 * the caret object. drawRect() marks the manager Pending, drawViewBackgroundInRect() paints the
 * backgrounds and marks it Drawn, and the manager's override then skips its own pass. The caret
 * comes last, on top of the text, before drawRect() restores the state it found. Selection setters
 * tell the caret after the base class has changed the ranges, and focus or activation events only
 * ask it to repaint.
 */
#include "textkit/TextSelectionTextView.h"

#include "platform/text/TextContainer.h"
#include "textkit/TextSelectionCaret.h"
#include "textkit/TextSelectionLayoutManager.h"

#include <QEvent>

namespace quillmar {

namespace {

// Repaints reach this far above and below the asked rectangle, as far as a
// selection shape reaches beyond its line.
constexpr double RepaintReach = 4;

} // namespace

// The caret object is a child of the view and is deleted with it. Since this is a constructor, the
// install call below runs this class's version even when a subclass overrides it.
TextSelectionTextView::TextSelectionTextView(TextContainer* container, QWidget* parent)
    : TextView(container, parent)
    , selectionCaret_(new TextSelectionCaret(this)) {
    installSelectionLayoutManager();
}

TextSelectionTextView::~TextSelectionTextView() = default;

QColor TextSelectionTextView::caretColor() const {
    const QColor color = insertionPointColor();
    return color.isValid() ? color : palette().color(QPalette::Text);
}

// Does nothing when the manager is already of the right type, so repeated calls are harmless. A
// setting added to the layout manager later has to be copied here too, or the swap resets it to
// its default.
void TextSelectionTextView::installSelectionLayoutManager() {
    TextContainer* container = textContainer();
    LayoutManager* old = layoutManager();
    if (!container || !old || qobject_cast<TextSelectionLayoutManager*>(old))
        return;
    auto* manager = new TextSelectionLayoutManager(this);
    manager->setDelegate(old->delegate());
    manager->setAllowsNonContiguousLayout(old->allowsNonContiguousLayout());
    manager->setBackgroundLayoutEnabled(old->backgroundLayoutEnabled());
    manager->setUsesFontLeading(old->usesFontLeading());
    manager->setUsesDefaultHyphenation(old->usesDefaultHyphenation());
    manager->setShowsInvisibleCharacters(old->showsInvisibleCharacters());
    manager->setShowsControlCharacters(old->showsControlCharacters());
    manager->setDefaultFont(old->defaultFont());
    container->replaceLayoutManager(manager);
}

void TextSelectionTextView::setSelectedRanges(const std::vector<Range>& ranges,
                                              SelectionAffinity affinity, bool stillSelecting) {
    // This must be a copy taken before the base call, because the caret needs the old ranges next
    // to the new ones.
    const std::vector<Range> previous = selectedRanges();
    TextView::setSelectedRanges(ranges, affinity, stillSelecting);
    selectionCaret_->update(previous, this);
    setNeedsDisplay();
}

void TextSelectionTextView::selectAll() {
    TextView::selectAll();
    // An empty previous list never has as many entries as a non-empty selection, so update() puts
    // the caret at the end.
    selectionCaret_->update({}, this);
}

void TextSelectionTextView::setNeedsDisplayInRect(const QRectF& rect, bool avoidAdditionalLayout) {
    // A rectangle at y 20 with height 16 is repainted as y 16 with height 24.
    TextView::setNeedsDisplayInRect(rect.adjusted(0, -RepaintReach, 0, RepaintReach),
                                    avoidAdditionalLayout);
}

void TextSelectionTextView::drawViewBackgroundInRect(QPainter& painter, const QRectF& rect) {
    TextView::drawViewBackgroundInRect(painter, rect);
    auto* manager = qobject_cast<TextSelectionLayoutManager*>(layoutManager());
    if (!manager || !textContainer())
        return;
    const QPointF origin = textContainerOrigin();
    // Widened as in setNeedsDisplayInRect(), so that lines just outside the rectangle, whose
    // shapes reach into it, are drawn as well.
    const QRectF area = rect.translated(-origin).adjusted(0, -RepaintReach, 0, RepaintReach);
    const Range glyphs = manager->glyphRangeForBoundingRect(area, textContainer());
    const TextViewBackgroundDrawingState state = manager->textViewBackgroundDrawingState();
    const std::optional<QPointF> previousOrigin = manager->selectionDrawingOrigin();
    manager->setTextViewBackgroundDrawingState(TextViewBackgroundDrawingState::Pending);
    // The override, which normally records the origin, is bypassed below, so it is set by hand;
    // without it selections would be filled as plain rectangles.
    manager->setSelectionDrawingOrigin(origin);
    // The plain background pass, past the override that the state would stop.
    manager->LayoutManager::drawBackgroundForGlyphRange(&painter, glyphs, origin);
    manager->setSelectionDrawingOrigin(previousOrigin);
    // Drawn is left behind only inside a drawRect() pass. When called on its own, the state
    // returns to Inactive, so a later background pass is not suppressed.
    manager->setTextViewBackgroundDrawingState(state != TextViewBackgroundDrawingState::Inactive
                                                   ? TextViewBackgroundDrawingState::Drawn
                                                   : TextViewBackgroundDrawingState::Inactive);
}

void TextSelectionTextView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
    auto* manager = qobject_cast<TextSelectionLayoutManager*>(layoutManager());
    const TextViewBackgroundDrawingState state = manager ? manager->textViewBackgroundDrawingState()
                                                         : TextViewBackgroundDrawingState::Inactive;
    if (manager)
        manager->setTextViewBackgroundDrawingState(TextViewBackgroundDrawingState::Pending);
    TextView::drawRect(painter, dirtyRect);
    selectionCaret_->draw(painter, this);
    if (manager)
        manager->setTextViewBackgroundDrawingState(state);
}

void TextSelectionTextView::focusInEvent(QFocusEvent* event) {
    TextView::focusInEvent(event);
    selectionCaret_->invalidate(this);
}

void TextSelectionTextView::focusOutEvent(QFocusEvent* event) {
    TextView::focusOutEvent(event);
    selectionCaret_->invalidate(this);
}

void TextSelectionTextView::changeEvent(QEvent* event) {
    TextView::changeEvent(event);
    // The caret shows only in the active window, so both gaining and losing activation change what
    // must be on screen.
    if (event->type() == QEvent::ActivationChange)
        selectionCaret_->invalidate(this);
}

} // namespace quillmar
