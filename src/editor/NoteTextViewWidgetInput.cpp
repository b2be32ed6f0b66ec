// The pointer over inline widgets: checkbox presses toggle on release over
// the same box, media widgets take the pointer over their media and
// controls and lose focus on clicks elsewhere, tables drop their selection,
// and the code block under the pointer shows the copy button.

#include "editor/NoteTextView.h"
#include "widgets/AlphaValue.h"
#include "widgets/MDCheckboxViewController.h"
#include "widgets/MediaWidgetController.h"
#include "widgets/TableWidgetController.h"

#include <QMouseEvent>

namespace quillmar {

namespace {

// Controls this close to the pointer still count as hit.
constexpr double ControlSlop = 4;

// A null control counts as not shown. The alpha test also rules out a control that is not hidden
// but has faded to 0.01 or less, so an invisible button cannot take a press.
bool isShownControl(const QWidget* control) {
    return control && !control->isHidden() && alphaValue(control) > 0.01;
}

// The point must be in the coordinates of the control's parent, because geometry() is relative to
// it. With the slop of 4, a control spanning x 100 to 120 is hit from 96 to 124.
bool controlContains(const QWidget* control, const QPointF& point) {
    return isShownControl(control) &&
           QRectF(control->geometry())
               .adjusted(-ControlSlop, -ControlSlop, ControlSlop, ControlSlop)
               .contains(point);
}

} // namespace

// Goes from window to viewport and then adds the scroll offset: a viewport point (10, 20) with the
// visible rect starting at y 300 becomes (10, 320). The hit tests below compare this result with
// subviewFrame().
QPointF NoteTextView::documentPointFromWindow(const QPointF& windowPoint) const {
    const QWidget* top = window();
    const QPointF inViewport = top ? viewport()->mapFrom(top, windowPoint) : windowPoint;
    return inViewport + documentVisibleRect().topLeft();
}

// Returns the first match in list order, or null. Press and release both look the box up here, so
// they agree on what counts as being over it.
MDCheckboxViewController* NoteTextView::checkboxController(const QPointF& windowPoint) const {
    const QPointF point = documentPointFromWindow(windowPoint);
    for (MDCheckboxViewController* box : checkboxViews) {
        QWidget* view = box ? box->view() : nullptr;
        if (view && view->parentWidget() == viewport() && !view->isHidden() &&
            subviewFrame(view).contains(point))
            return box;
    }
    return nullptr;
}

bool NoteTextView::isOverMediaWidget(const QPointF& windowPoint) {
    const QPointF point = documentPointFromWindow(windowPoint);
    for (MediaWidgetController* media : std::as_const(mediaViews)) {
        QWidget* view = media->view();
        if (view->parentWidget() != viewport() || view->isHidden())
            continue;
        const QRectF frame = subviewFrame(view);
        if (!frame.contains(point))
            continue;
        // The media frame and the controls are tested in the widget's own coordinates, so the
        // frame's origin is taken off first.
        const QPointF inside = point - frame.topLeft();
        if (media->mediaFrame().contains(inside) || media->controlsContain(inside) ||
            (isEditable() && controlContains(media->alignmentControlsView(), inside)))
            return true;
    }
    return false;
}

// The order matters: tables drop their selection for any button, then plain text mode and other
// buttons go to the base class. Only after that come media focus, the folding ellipsis, checkboxes
// and ordinary text handling.
void NoteTextView::mousePressEvent(QMouseEvent* event) {
    for (TableWidgetController* table : std::as_const(tableViews))
        table->deselectAll();
    if (!rendersMarkdown_ || event->button() != Qt::LeftButton) {
        QMTextView::mousePressEvent(event);
        return;
    }
    // Forgets a box whose press never got its release, so a later release cannot toggle it.
    pendingCheckboxToggle_ = nullptr;
    const QPointF windowPoint = viewport()->mapTo(window(), event->position());
    const QPointF point = documentPointFromWindow(windowPoint);
    MediaWidgetController* hit = nullptr;
    for (MediaWidgetController* media : std::as_const(mediaViews)) {
        const QRectF frame = subviewFrame(media->view());
        const QPointF inside = point - frame.topLeft();
        if (!frame.contains(point))
            continue;
        // A press on the media itself, or on an editing control while the note is editable, keeps
        // the media focus that the next block would clear.
        if (media->mediaFrame().contains(inside) ||
            (isEditable() && (controlContains(media->alignmentControlsView(), inside) ||
                              controlContains(media->replaceControlsView(), inside) ||
                              controlContains(media->deleteControlsView(), inside)))) {
            hit = media;
            break;
        }
    }
    if (!hit) {
        for (MediaWidgetController* media : std::as_const(mediaViews)) {
            if (media->isMediaFocused()) {
                media->setMediaFocused(false);
                media->updateAlignmentControlsVisibility();
                media->updateEditControlsVisibility();
                media->updateGripOverlay();
                media->view()->update();
            } else {
                media->updateAlignmentButtons();
            }
        }
    }
    // Media focus has already been settled here, so a press that the folding code consumes still
    // takes focus away from media.
    if (folding_->handleClickBesideEllipsis(windowPoint)) {
        event->accept();
        return;
    }
    constexpr Qt::KeyboardModifiers modifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Presses with a modifier, or made while there is marked text, skip the checkbox and reach the
    // base class as text input.
    if (!(event->modifiers() & modifiers) && !hasMarkedText()) {
        if (MDCheckboxViewController* box = checkboxController(windowPoint)) {
            pendingCheckboxToggle_ = box;
            event->accept();
            return;
        }
    }
    QMTextView::mousePressEvent(event);
}

void NoteTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pendingCheckboxToggle_ || event->button() != Qt::LeftButton) {
        QMTextView::mouseReleaseEvent(event);
        return;
    }
    // The field is emptied before the toggle, which rewrites the source and can replace the
    // widgets. A release of another button returns above and leaves the pending box in place.
    MDCheckboxViewController* pressed = std::exchange(pendingCheckboxToggle_, nullptr);
    // The pressed pointer is compared with a box found afresh before it is dereferenced. If its
    // widget has left checkboxViews, or the pointer has moved off it, nothing is toggled.
    if (checkboxController(viewport()->mapTo(window(), event->position())) == pressed &&
        pressed->attachment())
        toggleCheckbox(pressed->attachment());
    event->accept();
}

// Hover tracking runs first, so the copy button follows the pointer even when the move is then
// swallowed.
void NoteTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF windowPoint = viewport()->mapTo(window(), event->position());
    trackCodeBlockHover(documentPointFromWindow(windowPoint));
    // A pressed checkbox does not start a text selection.
    if (pendingCheckboxToggle_ || isOverMediaWidget(windowPoint)) {
        event->accept();
        return;
    }
    QMTextView::mouseMoveEvent(event);
}

// No move event follows once the pointer has left, so the empty value is what ends the code block
// hover.
bool NoteTextView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        trackCodeBlockHover(std::nullopt);
    return QMTextView::viewportEvent(event);
}

} // namespace quillmar
