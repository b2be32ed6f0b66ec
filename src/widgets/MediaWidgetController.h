#pragma once

#include "markdown/MessageAttachment.h"
#include "theme/ViewController.h"

#include <QPointer>
#include <QRectF>

namespace quillmar {

class QMTextView;

// What a host text view needs of the media widget shown for an image link
// (image, PDF, video or audio): the host makes one per media attachment with
// make(), loads its view (a direct child of the host, as wide as the host and
// as tall as the media's line) and on every placement pass sets textView and
// attachment, the tool tip, then calls reloadMedia() and layoutControls().
// The host asks where the media and its controls are to route the pointer
// and to take media focus away on clicks elsewhere, and clears a failed
// target when it loads another note. Geometry is in the widget view's own
// coordinates.
class MediaWidgetController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // A new media widget.
    static MediaWidgetController* make(QObject* parent = nullptr);

    // The host (weak) and the image link's attachment.
    QPointer<QMTextView> textView;
    MessageAttachmentPointer attachment;

    // The link target shown as the media's tool tip (empty: none).
    virtual void setMediaToolTip(const QString& text) = 0;
    // Loads the media the attachment links to, unless it shows it already.
    virtual void reloadMedia() = 0;
    // Places the hover controls for the current size and state.
    virtual void layoutControls() = 0;
    // Forgets the target that failed, so that the next reload tries it again.
    virtual void clearFailedURLString() = 0;

    // Where the media itself is drawn.
    virtual QRectF mediaFrame() const = 0;
    // The alignment, replace and delete controls (none while not made).
    virtual QWidget* alignmentControlsView() const = 0;
    virtual QWidget* replaceControlsView() const = 0;
    virtual QWidget* deleteControlsView() const = 0;
    // Whether a point lies on one of the widget's other controls (grips).
    virtual bool controlsContain(const QPointF& point) const = 0;

    virtual bool isMediaFocused() const = 0;
    virtual void setMediaFocused(bool focused) = 0;
    virtual void updateAlignmentControlsVisibility() = 0;
    virtual void updateEditControlsVisibility() = 0;
    virtual void updateAlignmentButtons() = 0;
    virtual void updateGripOverlay() = 0;
};

} // namespace quillmar
