// Inline widget placement: which attachments get a widget (only those in the
// overlay area), how the widgets of one render are matched to the
// attachments of the next (by range; an edit moves the attachments
// themselves, so widgets keep theirs), and where each kind is placed.
// Code-block panels are painted by the editor's background pass, below the
// text; their hover is tracked here.

#include "editor/NoteTextView.h"
#include "markdown/MDMediaOptions.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDCheckboxViewController.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"
#include "widgets/MDHeaderToggleView.h"
#include "widgets/MDSeparatorView.h"
#include "widgets/MediaWidgetController.h"
#include "widgets/TableWidgetController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace quillmar {

namespace {

// The ellipsis button's side.
constexpr double EllipsisSide = 22;
// Space between a heading's text and its ellipsis button.
constexpr double EllipsisGap = 10;
// A media line is this much taller than the media it shows.
constexpr double MediaLineExtraHeight = 8;

using RangeKey = std::pair<std::int64_t, std::int64_t>;

// Makes a range usable as a key in the ordered containers: pairs compare by location first, then
// by length.
RangeKey keyOf(Range range) {
    return {range.location, range.length};
}

// One instance of the synchronisation for a kind of widget: Widget is the
// widget (or controller) type; attachmentOf reads a widget's attachment;
// make makes one, everyPass attaches and refreshes it, dispose removes it.
template <typename Widget> struct WidgetKind {
    // May return null; synchronize then disposes of the widget, as there is no range to match it
    // by.
    std::function<MessageAttachmentPointer(Widget*)> attachmentOf;
    // May return null too; the attachment then goes without a widget for this pass.
    std::function<Widget*()> make;
    // Runs for new and reused widgets alike, so it has to set everything that depends on the
    // attachment.
    std::function<void(Widget*, const MessageAttachmentPointer&)> everyPass;
    // Also has to clear any pointer the view keeps to the widget, since nobody else does it.
    std::function<void(Widget*)> dispose;
};

// Matches the widgets of a kind to the attachments of that type inside the
// overlay that are wanted: a widget is reused for the attachment with its
// range, the others are made or disposed of. The result is in attachment
// order, one widget per range.
template <typename Widget>
QList<Widget*> synchronize(const QList<MessageAttachmentPointer>& inside,
                           const QList<Widget*>& current, MessageAttachmentType type,
                           const std::function<bool(const MessageAttachment&)>& wanted,
                           const WidgetKind<Widget>& kind) {
    // First the current widgets are indexed by range, then each wanted attachment takes its match
    // out of the index or gets a new widget. With widgets at (5, 3) and (20, 4) and attachments at
    // (5, 3) and (30, 2), the first widget is reused, one is made for (30, 2), and the one at (20,
    // 4) is disposed of.
    std::map<RangeKey, Widget*> byRange;
    for (Widget* widget : current) {
        const MessageAttachmentPointer attachment = kind.attachmentOf(widget);
        if (!attachment) {
            kind.dispose(widget);
            continue;
        }
        const auto [slot, inserted] = byRange.try_emplace(keyOf(attachment->range()), widget);
        // Two widgets can end up with the same range after an edit. The later one in the list is
        // kept.
        if (!inserted) {
            kind.dispose(slot->second);
            slot->second = widget;
        }
    }
    QList<Widget*> result;
    std::set<RangeKey> taken;
    for (const MessageAttachmentPointer& attachment : inside) {
        // The insertion into taken has to stay last: it has a side effect, and an attachment of
        // another type or one that is not wanted must not claim the range.
        if (attachment->type() != type || !wanted(*attachment) ||
            !taken.insert(keyOf(attachment->range())).second)
            continue;
        Widget* widget = nullptr;
        if (const auto found = byRange.find(keyOf(attachment->range())); found != byRange.end()) {
            widget = found->second;
            // Taken out of the index, so what is left there after the loop is exactly the widgets
            // without an attachment.
            byRange.erase(found);
        } else if (!(widget = kind.make())) {
            continue;
        }
        kind.everyPass(widget, attachment);
        result.append(widget);
    }
    for (const auto& [key, widget] : byRange)
        kind.dispose(widget);
    return result;
}

// Keeps widgets off markup whose token is not complete yet. Every kind but the headers uses it.
bool isCompleted(const MessageAttachment& attachment) {
    return attachment.token().completed();
}

} // namespace

// Takes the view off the editor but does not delete it; the dispose functions do that with
// deleteLater, which lets an event the widget is still handling finish first.
void NoteTextView::disposeWidgetView(QWidget* view) {
    if (!view)
        return;
    view->hide();
    removeSubview(view);
    // Checked because removeSubview may already have changed the parent, and a view that has moved
    // elsewhere is left there.
    if (view->parent() == viewport())
        view->setParent(nullptr);
}

void NoteTextView::releaseInlineWidgets() {
    // The back pointers go first. Clearing the focus and ending the cell editing below can call
    // into the controllers, and by then those must no longer reach this view.
    for (TableWidgetController* table : std::as_const(tableViews))
        table->textView = nullptr;
    for (MediaWidgetController* media : std::as_const(mediaViews))
        media->textView = nullptr;
    for (const QList<MDHeaderToggleView*>* toggles : {&headerToggleViews_, &headerEllipsisViews_}) {
        for (MDHeaderToggleView* toggle : *toggles)
            toggle->textView = nullptr;
    }
    // A cell editor losing the focus now finishes no edit (its controller
    // goes with this view), and the focus does not move on to another widget.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    for (TableWidgetController* table : std::as_const(tableViews)) {
        table->endCellEditing();
        table->removeHoverControls();
    }
}

// All kinds are placed from the same list, and a widget whose attachment has left the overlay area
// is disposed of, because synchronize no longer finds its range there.
void NoteTextView::placeAttachmentWidgets() {
    // Ranges that only touch the overlay count as inside; without an overlay
    // everything is inside.
    const QList<MessageAttachmentPointer> inside =
        overlayTextRange_ ? attachments.touching(*overlayTextRange_) : attachments.entries();
    // Where toggles are not allowed, the existing ones are removed at once, not left to a
    // synchronisation that does not run.
    if (allowsHeaderToggles()) {
        placeHeaderToggles(inside, MDHeaderToggleView::Style::disclosure);
        placeHeaderToggles(inside, MDHeaderToggleView::Style::ellipsis);
    } else {
        removeHeaderToggleViews();
    }
    updateCollapsedHeaderInsertionCaret();
    placeCodeBlocks(inside);
    placeSeparators(inside);
    placeCheckboxes(inside);
    placeTables(inside);
    placeMedia(inside);
}

void NoteTextView::placeSubview(QWidget* view, const QRectF& frame, bool above) {
    // Widgets are made inside the viewport (a parentless widget would get a
    // window of its own), so being over the text is recorded on the widget.
    static constexpr char placedProperty[] = "quillmarPlacedOverText";
    // Only the first placement adds the view and sets its stacking, so a different value for above
    // has no effect later on. After that a view is touched only when its frame differs, which
    // spares needless moves on every pass.
    if (!view->property(placedProperty).toBool()) {
        view->setProperty(placedProperty, true);
        addSubview(view, frame);
        if (above)
            view->raise();
        else
            view->lower();
    } else if (subviewFrame(view) != frame) {
        setSubviewFrame(view, frame);
    }
}

// The result is in the text container's coordinates, so callers add textContainerOrigin. It is
// empty when there is no layout to ask.
QRectF NoteTextView::attachmentRect(Range range) {
    LayoutManager* manager = layoutManager();
    TextContainer* container = textContainer();
    if (!manager || !container)
        return {};
    const Range glyphs = manager->glyphRangeForCharacterRange(range);
    // The layout can be behind for text not shown yet, and the box is only right once these glyphs
    // are laid out.
    manager->ensureLayoutForGlyphRange(glyphs);
    return manager->boundingRectForGlyphRange(glyphs, container);
}

// --- Header toggles and ellipsis buttons --------------------------------------------------

void NoteTextView::placeHeaderToggles(const QList<MessageAttachmentPointer>& inside,
                                      MDHeaderToggleView::Style style) {
    // Runs once per style. This is a reference to the list of that style, so the assignment below
    // updates the member itself.
    QList<MDHeaderToggleView*>& views =
        style == MDHeaderToggleView::Style::disclosure ? headerToggleViews_ : headerEllipsisViews_;
    const WidgetKind<MDHeaderToggleView> kind{
        .attachmentOf = [](MDHeaderToggleView* toggle) { return toggle->attachment; },
        .make = [this, style] { return new MDHeaderToggleView(style, viewport()); },
        .everyPass =
            [this](MDHeaderToggleView* toggle, const MessageAttachmentPointer& attachment) {
                toggle->attachment = attachment;
                toggle->textView = this;
                toggle->updateImage();
                toggle->updateVisibility(false);
            },
        .dispose =
            [this](MDHeaderToggleView* toggle) {
                disposeWidgetView(toggle);
                toggle->deleteLater();
            },
    };
    views = synchronize<MDHeaderToggleView>(
        inside, views, MessageAttachmentType::header,
        [](const MessageAttachment& attachment) {
            // A heading with nothing under it has nothing to fold, so it gets neither the toggle
            // nor the ellipsis.
            return attachment.headerBlock() && attachment.headerBlock()->bodyRange.length >= 1;
        },
        kind);
    LayoutManager* manager = layoutManager();
    TextContainer* container = textContainer();
    if (!manager || !container)
        return;
    const std::int64_t length = textLength();
    const QPointF origin = textContainerOrigin();
    for (MDHeaderToggleView* toggle : std::as_const(views)) {
        const Range range = toggle->attachment->range();
        // A range outside the text has no glyph to ask about. The toggle is skipped, which leaves
        // it at its former frame.
        if (range.location < 0 || range.location >= length)
            continue;
        if (style == MDHeaderToggleView::Style::disclosure) {
            const std::int64_t glyph =
                manager->glyphRangeForCharacterRange(Range(range.location, 1)).location;
            manager->ensureLayoutForGlyphRange(Range(glyph, 1));
            // The line's corner plus the glyph's position within the line gives the point where
            // the heading's first glyph stands. The toggle ends there with its right and bottom
            // edges, so it hangs in the margin before the text.
            const QRectF line = manager->lineFragmentRectForGlyphAtIndex(glyph);
            const QPointF glyphLocation = manager->locationForGlyphAtIndex(glyph);
            const QFontMetricsF metrics(toggle->font());
            const double cap = metrics.capHeight();
            // The width is more than the height, which is the cap height alone. With a cap height
            // of 9.3 and a 13 point font the width is 9.3 + 6.5 = 15.8, rounded up to 16.
            const double side = std::ceil(cap + toggle->font().pointSizeF() / 2);
            placeSubview(toggle,
                         QRectF(origin.x() + line.left() + glyphLocation.x() - side,
                                origin.y() + line.top() + glyphLocation.y() - cap, side, cap),
                         true);
        } else {
            const QRectF rect = attachmentRect(range);
            if (range.length == 0 || rect.isNull() || rect.width() <= 0)
                continue;
            const double width = frameSize().width();
            // Placed behind the heading, but never past the right edge. In a view 400 wide the
            // limit is 378: a heading ending at 300 puts the button at 310, one ending at 390 puts
            // it at 378. The zeros keep x from going negative in a view narrower than the button.
            const double x = std::min(std::max(0.0, width - EllipsisSide),
                                      std::max(0.0, rect.right() + origin.x() + EllipsisGap));
            // Centred on the heading's box: 30 high gives 4 of space above. A box lower than the
            // button is aligned at the top.
            const double y =
                origin.y() + rect.top() + std::max(0.0, (rect.height() - EllipsisSide) / 2);
            placeSubview(toggle, QRectF(x, y, EllipsisSide, EllipsisSide), true);
        }
    }
}

// --- Code blocks, rules and checkboxes -----------------------------------------------------

MDCodeBlockActionController* NoteTextView::codeblockActionController() {
    // Made on first use and shared by all code blocks. Its codeblockController is the one block it
    // serves at the moment, so code that changes or removes a block has to check that first.
    if (!codeblockActionController_) {
        codeblockActionController_ = new MDCodeBlockActionController(this);
        codeblockActionController_->isNoteView = true;
        QWidget* button = codeblockActionController_->view();
        button->setParent(viewport());
        button->hide();
    }
    return codeblockActionController_;
}

void NoteTextView::placeCodeBlocks(const QList<MessageAttachmentPointer>& inside) {
    const WidgetKind<MDCodeBlockViewController> kind{
        .attachmentOf = [](MDCodeBlockViewController* block) { return block->attachment; },
        .make =
            [this] {
                auto* block = new MDCodeBlockViewController(this);
                block->codeblockActionCtroller = codeblockActionController();
                block->view();
                return block;
            },
        .everyPass =
            [](MDCodeBlockViewController* block, const MessageAttachmentPointer& attachment) {
                block->attachment = attachment;
            },
        .dispose =
            [this](MDCodeBlockViewController* block) {
                // The shared button outlives the block. If it is serving this one it is hidden and
                // detached now, or it would act for a block that is gone.
                if (codeblockActionController_ &&
                    codeblockActionController_->codeblockController() == block) {
                    QWidget* button = codeblockActionController_->view();
                    setAlphaValue(button, 0.0);
                    button->hide();
                    codeblockActionController_->setCodeblockController(nullptr);
                }
                // Deletion happens later, so the pointer is cleared by hand to keep hover tracking
                // from using the block in the meantime.
                if (hoveredCodeBlock_ == block)
                    hoveredCodeBlock_ = nullptr;
                disposeWidgetView(block->view());
                block->deleteLater();
            },
    };
    codeBlockViews = synchronize<MDCodeBlockViewController>(
        inside, codeBlockViews, MessageAttachmentType::codeBlock, isCompleted, kind);
    const double width = frameSize().width();
    const double inset = textContainerInset().width();
    const double pad = textContainer() ? textContainer()->lineFragmentPadding() : 0;
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        const QRectF rect = attachmentRect(block->attachment->range());
        // The panel spans the text's full width, whatever the length of its lines. In a view 600
        // wide with an inset of 20 and a padding of 5 it starts at 25 and is 550 wide; only the
        // top and the height come from the text.
        const QRectF frame(inset + pad, textContainerOrigin().y() + rect.top(),
                           width - 2 * (inset + pad), rect.height());
        QWidget* panel = block->view();
        // Compared before placeSubview, which stores the new frame and would make the two equal.
        const bool changed = subviewFrame(panel) != frame;
        placeSubview(panel, frame, false);
        // Painted by the background pass, below the text; the pointer and
        // clicks go to the text.
        panel->hide();
        // An unmoved panel needs no new background and its copy button is still in the right
        // place. The frame is given in the view's coordinates, as the background pass uses it.
        if (changed) {
            block->positionCopyAction();
            setNeedsDisplayInRect(frame);
        }
    }
}

void NoteTextView::placeSeparators(const QList<MessageAttachmentPointer>& inside) {
    const WidgetKind<MDSeparatorView> kind{
        .attachmentOf = [](MDSeparatorView* rule) { return rule->attachment; },
        .make =
            [this] {
                auto* rule = new MDSeparatorView(viewport());
                // The rule covers part of a text line, and clicks on it have to reach the text.
                rule->setAttribute(Qt::WA_TransparentForMouseEvents);
                return rule;
            },
        .everyPass =
            [](MDSeparatorView* rule, const MessageAttachmentPointer& attachment) {
                rule->attachment = attachment;
            },
        .dispose =
            [this](MDSeparatorView* rule) {
                disposeWidgetView(rule);
                rule->deleteLater();
            },
    };
    separatorViews = synchronize<MDSeparatorView>(
        inside, separatorViews, MessageAttachmentType::separator, isCompleted, kind);
    const double size = baseFont.pointSizeF();
    const double inset = textContainerInset().width();
    for (MDSeparatorView* rule : std::as_const(separatorViews)) {
        const QRectF rect = attachmentRect(rule->attachment->range());
        // The frame is half a font size high and starts half a size below the top of the markup's
        // line. With a 16 point font it covers 8 to 16 below that top, across the view less the
        // inset on both sides.
        placeSubview(rule,
                     QRectF(inset, textContainerOrigin().y() + rect.top() + size / 2,
                            frameSize().width() - 2 * inset, size / 2),
                     false);
    }
}

void NoteTextView::placeCheckboxes(const QList<MessageAttachmentPointer>& inside) {
    const WidgetKind<MDCheckboxViewController> kind{
        .attachmentOf = [](MDCheckboxViewController* box) { return box->attachment(); },
        .make =
            [this] {
                auto* box = new MDCheckboxViewController(this);
                box->view();
                return box;
            },
        .everyPass =
            [](MDCheckboxViewController* box, const MessageAttachmentPointer& attachment) {
                box->updateAttachment(attachment);
            },
        .dispose =
            [this](MDCheckboxViewController* box) {
                // A toggle may still be waiting on this box; the pointer is dropped before the box
                // is deleted.
                if (pendingCheckboxToggle_ == box)
                    pendingCheckboxToggle_ = nullptr;
                disposeWidgetView(box->view());
                box->deleteLater();
            },
    };
    checkboxViews = synchronize<MDCheckboxViewController>(
        inside, checkboxViews, MessageAttachmentType::checkbox, isCompleted, kind);
    const double size = baseFont.pointSizeF();
    const QPointF origin = textContainerOrigin();
    for (MDCheckboxViewController* box : std::as_const(checkboxViews)) {
        const QRectF rect = attachmentRect(box->attachment()->range());
        // A square as large as the font, at the start of the markup it stands for and 2 below the
        // top of the line.
        placeSubview(box->view(),
                     QRectF(rect.left() + origin.x(), origin.y() + rect.top() + 2, size, size),
                     false);
    }
}

// --- Tables and media ------------------------------------------------------------------------

void NoteTextView::placeTables(const QList<MessageAttachmentPointer>& inside) {
    const WidgetKind<TableWidgetController> kind{
        .attachmentOf = [](TableWidgetController* table) { return table->attachment; },
        .make = [this]() -> TableWidgetController* {
            TableWidgetController* table = TableWidgetController::make(this);
            // Creation can fail, and the null is passed on: synchronize then leaves the attachment
            // without a widget.
            if (table)
                table->view();
            return table;
        },
        .everyPass =
            [this](TableWidgetController* table, const MessageAttachmentPointer& attachment) {
                table->textView = this;
                table->attachment = attachment;
                // Done on every pass, because a reused table has only its range in common with the
                // new attachment; its cells may have changed.
                table->updateColumns(attachment->token().table());
            },
        .dispose =
            [this](TableWidgetController* table) {
                // Editing is ended and the hover controls go while the table still has its view.
                // The controls need a call of their own, as disposeWidgetView deals only with the
                // table's view.
                table->endCellEditing();
                table->removeHoverControls();
                disposeWidgetView(table->view());
                table->deleteLater();
            },
    };
    tableViews = synchronize<TableWidgetController>(
        inside, tableViews, MessageAttachmentType::table, isCompleted, kind);
    const QPointF origin = textContainerOrigin();
    for (TableWidgetController* table : std::as_const(tableViews)) {
        const QRectF rect = attachmentRect(table->attachment->range());
        placeSubview(
            table->view(),
            QRectF(rect.left() + origin.x(), origin.y() + rect.top(), rect.width(), rect.height()),
            false);
        // Comes after the placement, so the controls can go by the table's new frame.
        table->updateHoverControls();
    }
}

// The height a controller reported live wins, then the display size worked out from the link's
// options, and the font size when the token gives no options. An unknown content width counts as
// 0.
double NoteTextView::mediaHeight(const MessageAttachment& attachment) {
    double height = baseFont.pointSizeF();
    if (const std::optional<MDMediaOptions> options =
            MDMediaOptions::fromToken(attachment.token())) {
        const QString key = mediaCacheKey(options->urlString);
        height = options
                     ->displaySize(baseFont.pointSizeF(), availableContentWidth().value_or(0),
                                   false, key)
                     .height();
    }
    // Looked up by the attachment's location, the same key setLiveMediaHeight stores under.
    return liveMediaHeights.value(attachment.range().location, height);
}

void NoteTextView::placeMedia(const QList<MessageAttachmentPointer>& inside) {
    const WidgetKind<MediaWidgetController> kind{
        .attachmentOf = [](MediaWidgetController* media) { return media->attachment; },
        .make = [this]() -> MediaWidgetController* {
            MediaWidgetController* media = MediaWidgetController::make(this);
            media->view();
            return media;
        },
        .everyPass =
            [this](MediaWidgetController* media, const MessageAttachmentPointer& attachment) {
                media->attachment = attachment;
                media->textView = this;
                const std::optional<MDMediaOptions> options =
                    MDMediaOptions::fromToken(attachment->token());
                media->setMediaToolTip(options ? options->urlString : QString());
                // Repeated on every pass, since a reused widget may now stand for another link in
                // the same range. The controls are laid out after the media they belong to.
                media->reloadMedia();
                media->layoutControls();
            },
        .dispose =
            [this](MediaWidgetController* media) {
                disposeWidgetView(media->view());
                media->deleteLater();
            },
    };
    mediaViews = synchronize<MediaWidgetController>(
        inside, mediaViews, MessageAttachmentType::media, isCompleted, kind);
    LayoutManager* manager = layoutManager();
    // The widgets are synchronised by now, so without a layout they keep their earlier places
    // until a later pass.
    if (!manager || !textContainer())
        return;
    const std::int64_t length = textLength();
    for (MediaWidgetController* media : std::as_const(mediaViews)) {
        const MessageAttachment& attachment = *media->attachment;
        const std::int64_t location = attachment.range().location;
        if (location < 0 || location >= length)
            continue;
        const std::int64_t glyph =
            manager->glyphRangeForCharacterRange(Range(location, 1)).location;
        manager->ensureLayoutForGlyphRange(Range(glyph, 1));
        const QRectF line = manager->lineFragmentRectForGlyphAtIndex(glyph);
        // The widget takes the view's full width from 0, without the inset. Its height is the
        // larger of the line's and the media's with the extra space: a line of 180 with media of
        // 200 gives 208, so the media is not cut off while the line is still too low.
        placeSubview(
            media->view(),
            QRectF(0, textContainerOrigin().y() + line.top(), frameSize().width(),
                   std::max(line.height(), mediaHeight(attachment) + MediaLineExtraHeight)),
            true);
    }
}

// --- Code-block panels and their hover ------------------------------------------------------

void NoteTextView::drawViewBackgroundInRect(QPainter& painter, const QRectF& rect) {
    // The base draws first, as its background would otherwise cover the panels.
    QMTextView::drawViewBackgroundInRect(painter, rect);
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        auto* panel = qobject_cast<LayerView*>(block->view());
        // The panels are hidden widgets, so the stored frame is what tells where to paint them.
        // Those outside the area being redrawn are passed over.
        const QRectF frame = subviewFrame(panel);
        if (panel && frame.intersects(rect))
            panel->drawLayer(painter, frame);
    }
}

// Takes a point in document coordinates, like the stored frames. The hidden panels get no mouse
// events, which is why the search goes through frames.
MDCodeBlockViewController* NoteTextView::codeBlockAt(const QPointF& documentPoint) {
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        if (subviewFrame(block->view()).contains(documentPoint))
            return block;
    }
    return nullptr;
}

// No value means the pointer is over no text position at all, which ends any hover. As long as the
// block stays the same nothing is sent, so a block hears of entering and leaving once, not on
// every mouse move.
void NoteTextView::trackCodeBlockHover(std::optional<QPointF> documentPoint) {
    MDCodeBlockViewController* hovered = documentPoint ? codeBlockAt(*documentPoint) : nullptr;
    if (hovered == hoveredCodeBlock_)
        return;
    if (MDCodeBlockViewController* previous = hoveredCodeBlock_.data()) {
        // The old block is left before the new one is entered, because both use the same button.
        previous->pointerInside = false;
        // If the button already serves another block, telling the old one that the pointer left
        // could take the button away from its new owner.
        if (codeblockActionController_ &&
            codeblockActionController_->codeblockController() == previous)
            previous->mouseExited();
    }
    hoveredCodeBlock_ = hovered;
    if (hovered) {
        hovered->pointerInside = true;
        hovered->mouseEntered();
    }
}

void NoteTextView::scrollContentsBy(int dx, int dy) {
    QMTextView::scrollContentsBy(dx, dy);
    // Only the block being served needs this, since there is just the one button. It is positioned
    // after the base has moved the contents.
    if (codeblockActionController_)
        if (MDCodeBlockViewController* served = codeblockActionController_->codeblockController())
            served->positionCopyAction();
}

// --- Media heights --------------------------------------------------------------------------

void NoteTextView::setLiveMediaHeight(std::optional<double> height,
                                      MediaWidgetController& controller) {
    // Heights are stored by location in the text, and a controller without an attachment has none.
    if (!controller.attachment)
        return;
    const std::int64_t key = controller.attachment->range().location;
    const auto entry = liveMediaHeights.constFind(key);
    // Returns when nothing changes: no height where none is stored, or the same height again. With
    // 240 stored, a second 240 stops here, while no value removes the entry. This also keeps a
    // height reported during a layout from starting the next one endlessly.
    if (entry == liveMediaHeights.constEnd() ? !height : (height && *height == entry.value()))
        return;
    if (height)
        liveMediaHeights.insert(key, *height);
    else
        liveMediaHeights.remove(key);
    // Raised before the call, so the layout stays owed if it cannot run at this moment.
    needsAttachmentLayoutUpdate_ = true;
    updateAttachmentLayout();
}

// The key is stored before the attempt, so if the view is busy it waits in the set for a later
// call.
void NoteTextView::relayoutResizedMedia(const QString& cacheKey) {
    resizedMediaCacheKeys.insert(cacheKey);
    relayoutResizedMedia();
}

void NoteTextView::relayoutResizedMedia() {
    if (resizedMediaCacheKeys.isEmpty() || isBusy())
        return;
    // Emptied before the work starts: a key that arrives during the reformatting goes into the
    // fresh set and is picked up by the call at the end.
    const QSet<QString> keys = std::exchange(resizedMediaCacheKeys, {});
    // Reformatting single ranges relies on a formatted text whose outline matches it and on no
    // other layout being owed. If any of that fails, the full layout takes over, and the keys are
    // no longer needed.
    if (!rendersMarkdown_ || !isFormatted_ || !isOutlineInSync() || needsAttachmentLayoutUpdate_ ||
        isComposing()) {
        needsAttachmentLayoutUpdate_ = true;
        updateAttachmentLayout();
        return;
    }
    QList<Range> ranges;
    for (const MessageAttachmentPointer& attachment : std::as_const(attachments)) {
        // The second parameter is the one the cache key is made from. The size is tested first,
        // because at(1) requires the element to exist.
        if (attachment && attachment->type() == MessageAttachmentType::media &&
            attachment->token().params().size() >= 2 &&
            keys.contains(mediaCacheKey(attachment->token().params().at(1))))
            ranges.append(attachment->range());
    }
    if (ranges.isEmpty())
        return;
    // Stays raised over both the reformatting and the painting, and is lowered before the layout
    // below, which is a separate step.
    isUpdatingContent_ = true;
    reformatRanges(ranges);
    paintVisibleAttachments();
    isUpdatingContent_ = false;
    // The two steps above can themselves find that a full layout is needed; it is done here unless
    // painting or a composition is going on.
    if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
        updateAttachmentLayout();
    // Handles keys that came in meanwhile. If media B is resized while A is being painted, the
    // second round takes B and the third finds the set empty and stops.
    relayoutResizedMedia();
}

} // namespace quillmar
