/*
 * Turns the text of a message into either plain styled text or rendered markdown, and keeps child
 * widgets lined up with the parts of the text they stand for. update() picks the cheapest route:
 * do nothing, append the new tail, or replace the text and call restyle(). A markdown rendering
 * fills the attachment list, from which layoutAttachmentViews() picks the exposed entries, matches
 * them to existing widgets by character range and places the widgets in the parent. Three flags
 * (content, frame, painting) hold off the callbacks that these steps set off in one another, so
 * placement has to wait until the content flag is released.
 */
#include "chat/MessageSystemTextView.h"

#include "markdown/MessageAttachment.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"
#include "widgets/AlphaValue.h"
#include "widgets/MDCheckboxViewController.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"
#include "widgets/MDSeparatorView.h"
#include "widgets/MDTableViewController.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QSet>
#include <utility>

namespace quillmar {

namespace {

// Runs body with flag set, restoring it afterwards.
template <typename Body> void withFlag(bool& flag, Body&& body) {
    // The earlier value is put back rather than false, so a nested use leaves the flag set until
    // the outermost body has finished.
    const bool was = std::exchange(flag, true);
    body();
    flag = was;
}

// Widgets are matched by position and length, not by attachment object, because a new rendering
// replaces the attachments while unchanged text keeps its ranges. A block that moves from 10 to 12
// gets a new key and so a new widget.
std::pair<qint64, qint64> rangeKey(const MessageAttachment& attachment) {
    return {attachment.range().location, attachment.range().length};
}

// The attachments of one kind whose token is complete, the first of each range.
QList<MessageAttachmentPointer> completedAttachments(const QList<MessageAttachmentPointer>& all,
                                                     MessageAttachmentType type) {
    QList<MessageAttachmentPointer> result;
    QSet<std::pair<qint64, qint64>> seen;
    for (const MessageAttachmentPointer& attachment : all) {
        if (attachment->type() != type || !attachment->token().completed())
            continue;
        // The callers take a widget out of their map for each result. A second entry with the same
        // range would find the map empty there and create a duplicate widget on top of the first.
        if (!seen.contains(rangeKey(*attachment))) {
            seen.insert(rangeKey(*attachment));
            result.append(attachment);
        }
    }
    return result;
}

} // namespace

MessageSystemTextView::MessageSystemTextView(QWidget* parent)
    : MessageTextView(parent) {
    // Without tracking, Qt reports mouse moves only while a button is held, and the hover handling
    // in eventFilter() would miss plain pointer movement.
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
}

MessageSystemTextView::~MessageSystemTextView() {
    // Placed widgets are children of the row cell, not of this view, so destroying the view would
    // not by itself take them away.
    removeRenderedAttachments();
}

void MessageSystemTextView::setUp() {
    setEditable(false);
    updateBaseFont();
    QMTextView::setUp();
}

Attributes MessageSystemTextView::plainTextAttributes() const {
    // The colour is looked up at the time of the call, so text that is already styled keeps its
    // old colour until themeDidChange() applies the attributes again.
    const QColor colour =
        error_ ? QColor(Qt::red) : ThemeService::shared().color(ThemeColorKey::textColor);
    return Attributes{{AttributeName::Font, baseFont},
                      {AttributeName::ForegroundColor, colour},
                      {AttributeName::ParagraphStyle,
                       QVariant::fromValue(defaultParagraphStyle().value_or(ParagraphStyle()))}};
}

void MessageSystemTextView::update(const QString& content, bool isError, bool isComplete) {
    const QFont candidate =
        interfaceFont(Settings::interfaceFontOption(), Settings::noteBaseFontSize(), QFont::Normal);
    // Size and family alone decide whether the font changed. A change in either rules out both
    // shortcuts below, since the text already shown would need the new font too.
    const bool fontChanged =
        candidate.pointSizeF() != baseFont.pointSizeF() || candidate.family() != baseFont.family();
    const bool wantsMarkdown = isComplete && !isError;
    const bool sameText = string() == content;
    // The rendering mode is part of this test because the last update of a streamed answer often
    // brings the same text with isComplete now true. It must get past this return to be rendered
    // as markdown.
    if (hasRenderedContent_ && sameText && isError == error_ &&
        wantsMarkdown == renderedAsMarkdown_ && !fontChanged)
        return;
    if (!wantsMarkdown && isError == error_ && !fontChanged && appendStreamedText(content))
        return;
    error_ = isError;
    // The flag makes restyle() and layoutAttachmentViews() return at once if setting the text
    // calls back into them. The restyle below then does that work once, on the finished text.
    if (!sameText)
        withFlag(isUpdatingContent_, [&] { setString(content); });
    // error_ must be set by now: restyle() gets the completion state alone and reads error_ itself
    // to keep a completed error plain.
    restyle(isComplete);
}

bool MessageSystemTextView::appendStreamedText(const QString& content) {
    const QString& shown = string();
    // Appending needs plain text already on screen and content that strictly extends it. With
    // "Hel" shown, "Hello" inserts "lo" at offset 3, while "Help" after "Hello", an equal text or
    // a first text returns false and takes the full route in update().
    if (!hasRenderedContent_ || renderedAsMarkdown_ || shown.isEmpty() ||
        content.size() <= shown.size() || !content.startsWith(shown))
        return false;
    withFlag(isUpdatingContent_, [&] {
        TextStorage* storage = textStorage();
        const qsizetype end = shown.size();
        (void)storage->replaceCharacters(Range(end, 0),
                                         AttributedString(content.mid(end), plainTextAttributes()));
        sizeToText();
    });
    return true;
}

void MessageSystemTextView::restyle(bool asMarkdown) {
    // A font change inside the body can come back here through baseFontDidChange(). Such a nested
    // request is dropped, as the outer call is already styling the text.
    if (isUpdatingContent_)
        return;
    withFlag(isUpdatingContent_, [&] {
        updateBaseFont();
        bool rendered = false;
        if (asMarkdown) {
            renderedAsMarkdown_ = !error_;
            if (!error_) {
                renderMarkdown();
                rendered = true;
            }
        } else {
            renderedAsMarkdown_ = false;
        }
        if (!rendered) {
            // This also clears hasRenderedContent_, which is why the flag is set to true further
            // down and not before this branch.
            removeRenderedAttachments();
            if (TextStorage* storage = textStorage(); storage->length() > 0)
                (void)storage->setAttributes(plainTextAttributes(), Range(0, storage->length()));
        }
        sizeToText();
        hasRenderedContent_ = true;
    });
    // This has to follow the block above, because layoutAttachmentViews() returns early while
    // isUpdatingContent_ is set or before hasRenderedContent_ is true.
    layoutAttachmentViews();
}

void MessageSystemTextView::renderMarkdown() {
    parser_.setContent(string());
    parser_.resetCaches();
    // Entries of the previous rendering must go before the pass runs, or they would remain beside
    // the new ones. The widgets stay for now, and their own attachment pointers supply the old
    // ranges by which the next layout finds them again.
    attachments.clear();
    const QList<MDToken> tokens = parser_.tokenizeAll();
    MarkdownAttributePass::applyAttributes(tokens, styledMarkdownView(), baseFont, *noWidthFont(),
                                           QList<Range>(), false, {}, {}, std::nullopt);
}

void MessageSystemTextView::removeRenderedAttachments() {
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        // The copy button's controller is shared by the code blocks, so it is hidden and detached
        // before its block is deleted; otherwise it would go on pointing at a destroyed object.
        if (codeblockActionController &&
            codeblockActionController->codeblockController() == block) {
            setAlphaValue(codeblockActionController->view(), 0.0);
            codeblockActionController->view()->hide();
            codeblockActionController->setCodeblockController(nullptr);
        }
        delete block;
    }
    for (MDSeparatorView* rule : std::as_const(separatorViews))
        delete rule;
    for (MDCheckboxViewController* checkbox : std::as_const(checkboxViews))
        delete checkbox;
    qDeleteAll(tableViews);
    codeBlockViews.clear();
    separatorViews.clear();
    checkboxViews.clear();
    tableViews.clear();
    attachments.clear();
    hoveredCodeBlock_ = nullptr;
    // With this false, the next update() cannot take the unchanged or append shortcut, and layout
    // calls do nothing until restyle() has run again.
    hasRenderedContent_ = false;
}

void MessageSystemTextView::layoutText(const QRect& rect) {
    // Laying out the text can resize or move this view, and both event handlers place the widgets.
    // The flag silences them so that placement happens once, after the final geometry is known.
    withFlag(isUpdatingFrame_, [&] { MessageTextView::layoutText(rect); });
    layoutAttachmentViews();
}

void MessageSystemTextView::resizeEvent(QResizeEvent* event) {
    MessageTextView::resizeEvent(event);
    layoutAttachmentViews();
}

void MessageSystemTextView::moveEvent(QMoveEvent* event) {
    MessageTextView::moveEvent(event);
    // The widgets are siblings of this view in the cell, so they do not follow when the view moves
    // and have to be placed again.
    layoutAttachmentViews();
}

void MessageSystemTextView::layoutAttachmentViews() {
    if (isUpdatingContent_ || isUpdatingFrame_ || isPaintingAttachments_ || !hasRenderedContent_)
        return;
    // The flag stops a layout that is set off by creating or placing widgets from starting a
    // second pass while the widget lists are being rebuilt.
    withFlag(isPaintingAttachments_, [&] {
        const QList<MessageAttachmentPointer> exposed = exposedAttachments();
        updateCodeBlockViews(exposed);
        updateSeparatorViews(exposed);
        updateCheckboxViews(exposed);
        updateTableViews(exposed);
        if (parentWidget())
            placeAttachmentViews();
    });
}

void MessageSystemTextView::setExposedRect(const std::optional<QRect>& rect) {
    if (rect == exposedRect_)
        return;
    exposedRect_ = rect;
    // Only a change of the exposed text changes the widgets: scrolling moves
    // the row with its widgets.
    if (hasRenderedContent_ && exposedAttachmentRange() != exposedCharacters_)
        layoutAttachmentViews();
}

Range MessageSystemTextView::exposedAttachmentRange() {
    if (!exposedRect_)
        return Range(0, textStorage()->length());
    // An empty rectangle means nothing is exposed and gives an empty range, which removes the
    // widgets. A missing rectangle, handled above, means the opposite: the whole text.
    if (exposedRect_->isEmpty() || !layoutManager())
        return Range(0, 0);
    // The text never scrolls inside the view: its viewport shows all of it.
    const QRectF inContainer =
        QRectF(exposedRect_->translated(-viewport()->pos())).translated(-textContainerOrigin());
    // The rectangle goes from view to viewport to container coordinates, the reverse of the
    // offsets in attachmentRect(). A top of 100 with the viewport at 2 and the container origin at
    // 8 becomes 90.
    const Range glyphs = layoutManager()->glyphRangeForBoundingRect(inContainer, textContainer());
    return layoutManager()->characterRangeForGlyphRange(glyphs);
}

QList<MessageAttachmentPointer> MessageSystemTextView::exposedAttachments() {
    const Range characters = exposedAttachmentRange();
    exposedCharacters_ = characters;
    if (!exposedRect_)
        return attachments.entries();
    QList<MessageAttachmentPointer> exposed;
    if (characters.length < 1)
        return exposed;
    // Attachments are in text order; one that begins above the exposed text
    // (a long code block) may still reach into it.
    qsizetype index = attachments.firstAtOrAfter(characters.location);
    // With exposed text starting at 500, a block covering 300 to 620 is included because 620 is
    // greater than 500, while one ending exactly at 500 stops the walk.
    while (index > 0 && attachments[index - 1]->range().end() > characters.location)
        --index;
    // The end is exclusive: for exposed characters 500 to 700, an attachment that starts at 700 is
    // left out.
    for (; index < attachments.size() && attachments[index]->range().location < characters.end();
         ++index)
        exposed.append(attachments[index]);
    return exposed;
}

void MessageSystemTextView::updateCodeBlockViews(const QList<MessageAttachmentPointer>& exposed) {
    // The existing widgets are indexed by range, then taken out as exposed attachments claim them.
    // Whatever is left in the map has scrolled out of reach or lost its text, and is dropped at
    // the end.
    QHash<std::pair<qint64, qint64>, MDCodeBlockViewController*> byRange;
    const auto drop = [this](MDCodeBlockViewController* block) {
        if (codeblockActionController &&
            codeblockActionController->codeblockController() == block) {
            setAlphaValue(codeblockActionController->view(), 0.0);
            codeblockActionController->view()->hide();
            codeblockActionController->setCodeblockController(nullptr);
        }
        // hoveredCodeBlock_ is a plain pointer that the next mouse move would call through, so it
        // must be cleared before the block is deleted.
        if (hoveredCodeBlock_ == block)
            hoveredCodeBlock_ = nullptr;
        delete block;
    };
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        const auto key = rangeKey(*block->attachment);
        if (MDCodeBlockViewController* earlier = byRange.value(key))
            drop(earlier);
        byRange.insert(key, block);
    }
    QList<MDCodeBlockViewController*> kept;
    for (const MessageAttachmentPointer& attachment :
         completedAttachments(exposed, MessageAttachmentType::codeBlock)) {
        MDCodeBlockViewController* block = byRange.take(rangeKey(*attachment));
        if (!block) {
            block = new MDCodeBlockViewController(this);
            block->view()->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A reused block gets the new attachment as well, since its old one may belong to an
        // earlier rendering even though the range is equal.
        block->attachment = attachment;
        block->codeblockActionCtroller = codeblockActionController;
        kept.append(block);
    }
    for (MDCodeBlockViewController* block : std::as_const(byRange))
        drop(block);
    codeBlockViews = kept;
}

void MessageSystemTextView::updateSeparatorViews(const QList<MessageAttachmentPointer>& exposed) {
    QHash<std::pair<qint64, qint64>, MDSeparatorView*> byRange;
    for (MDSeparatorView* rule : std::as_const(separatorViews)) {
        const auto key = rangeKey(*rule->attachment);
        // For a range seen for the first time, value() gives a null pointer and the delete does
        // nothing. For a repeated range the earlier widget goes and the later one takes its place
        // in the map.
        delete byRange.value(key);
        byRange.insert(key, rule);
    }
    QList<MDSeparatorView*> kept;
    for (const MessageAttachmentPointer& attachment :
         completedAttachments(exposed, MessageAttachmentType::separator)) {
        MDSeparatorView* rule = byRange.take(rangeKey(*attachment));
        if (!rule)
            rule = new MDSeparatorView;
        rule->attachment = attachment;
        kept.append(rule);
    }
    qDeleteAll(byRange);
    separatorViews = kept;
}

void MessageSystemTextView::updateCheckboxViews(const QList<MessageAttachmentPointer>& exposed) {
    QHash<std::pair<qint64, qint64>, MDCheckboxViewController*> byRange;
    for (MDCheckboxViewController* checkbox : std::as_const(checkboxViews)) {
        const auto key = rangeKey(*checkbox->attachment());
        delete byRange.value(key);
        byRange.insert(key, checkbox);
    }
    QList<MDCheckboxViewController*> kept;
    for (const MessageAttachmentPointer& attachment :
         completedAttachments(exposed, MessageAttachmentType::checkbox)) {
        MDCheckboxViewController* checkbox = byRange.take(rangeKey(*attachment));
        if (!checkbox) {
            checkbox = new MDCheckboxViewController(this);
            // A chat's checkboxes only show the state; the text stays as written.
            checkbox->view()->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        checkbox->updateAttachment(attachment);
        kept.append(checkbox);
    }
    qDeleteAll(byRange);
    checkboxViews = kept;
}

void MessageSystemTextView::updateTableViews(const QList<MessageAttachmentPointer>& exposed) {
    QHash<std::pair<qint64, qint64>, TableWidgetController*> byRange;
    for (TableWidgetController* table : std::as_const(tableViews)) {
        const auto key = rangeKey(*table->attachment);
        delete byRange.value(key);
        byRange.insert(key, table);
    }
    QList<TableWidgetController*> kept;
    for (const MessageAttachmentPointer& attachment :
         completedAttachments(exposed, MessageAttachmentType::table)) {
        TableWidgetController* table = byRange.take(rangeKey(*attachment));
        if (!table) {
            // No text view is handed to the table: without a host it stays
            // read-only, and only copying its cells works.
            table = new MDTableViewController(this);
            table->view();
        }
        // Scrolling hands back the same attachment, so the columns are left alone. A new rendering
        // brings a new attachment for the same range, and the kept table then takes its columns
        // from the new token.
        if (table->attachment != attachment) {
            table->attachment = attachment;
            table->updateColumns(attachment->token().table());
        }
        kept.append(table);
    }
    qDeleteAll(byRange);
    tableViews = kept;
}

std::optional<QRectF> MessageSystemTextView::attachmentRect(const MessageAttachment& attachment) {
    const Range range = attachment.range();
    TextStorage* storage = textStorage();
    LayoutManager* manager = layoutManager();
    // A range that no longer fits the text gives no rectangle: location 90 with length 20 in a
    // text of 100 characters ends at 110. The caller then leaves that widget where it was.
    if (!manager || !storage || range.location < 0 || range.length < 1 ||
        range.location + range.length > storage->length())
        return std::nullopt;
    const Range glyphs = manager->glyphRangeForCharacterRange(range, nullptr);
    const QRectF inContainer = manager->boundingRectForGlyphRange(glyphs, textContainer());
    // mapTo() needs a real ancestor, so this must run only when the view has a parent, which
    // layoutAttachmentViews() checks before placing.
    const QPoint viewportOrigin = viewport()->mapTo(parentWidget(), QPoint(0, 0));
    return inContainer.translated(textContainerOrigin() + QPointF(viewportOrigin));
}

void MessageSystemTextView::placeAttachmentViews() {
    QWidget* cell = parentWidget();
    const auto place = [cell](QWidget* widget, const QRect& frame, bool belowAll) {
        // Parenting happens once per widget. Qt hides a widget when its parent changes, hence the
        // show(), and lower() puts it beneath its siblings so that the text is drawn over it.
        if (widget->parentWidget() != cell) {
            widget->setParent(cell);
            widget->show();
            if (belowAll)
                widget->lower();
        }
        if (widget->geometry() != frame)
            widget->setGeometry(frame);
    };
    const double padding = textContainerInset().width() + textContainer()->lineFragmentPadding();
    for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
        const auto rect = attachmentRect(*block->attachment);
        if (!rect)
            continue;
        // The panel takes its vertical extent from the text but spans the view's width between the
        // paddings, however short the code lines are. A width of 400 with padding 10 gives 380; a
        // width of 15 would give -5 and is held at 0.
        const QRect frame(static_cast<int>(geometry().x() + padding), static_cast<int>(rect->y()),
                          std::max(0, static_cast<int>(width() - 2 * padding)),
                          static_cast<int>(rect->height()));
        place(block->view(), frame, true);
        // The panel must have its new frame first, as the copy button is positioned for it.
        block->positionCopyAction();
    }
    for (MDSeparatorView* rule : std::as_const(separatorViews)) {
        // The rule runs across the whole cell, 5 high, starting 10 above the bottom of its text: a
        // bottom of 200 puts it at 190 to 195.
        if (const auto rect = attachmentRect(*rule->attachment))
            place(rule, QRect(0, static_cast<int>(rect->bottom()) - 10, cell->width(), 5), true);
    }
    for (MDCheckboxViewController* checkbox : std::as_const(checkboxViews)) {
        if (const auto rect = attachmentRect(*checkbox->attachment()))
            place(checkbox->view(),
                  QRect(static_cast<int>(rect->x()), static_cast<int>(rect->bottom()) - 15, 13, 13),
                  true);
    }
    for (TableWidgetController* table : std::as_const(tableViews)) {
        const auto rect = attachmentRect(*table->attachment);
        if (!rect)
            continue;
        QWidget* widget = table->view();
        // stackUnder() works between siblings, so the table has to join the cell first. This also
        // keeps tables above the widgets that were sent to the very bottom.
        if (widget->parentWidget() != cell) {
            widget->setParent(cell);
            widget->show();
            // Just below the text, so that the text stays over it.
            widget->stackUnder(this);
        }
        const QRect frame(5, static_cast<int>(rect->y()), std::max(0, cell->width() - 10),
                          static_cast<int>(rect->height()));
        if (widget->geometry() != frame)
            widget->setGeometry(frame);
    }
}

void MessageSystemTextView::themeDidChange() {
    if (hasRenderedContent_) {
        // Markdown gives parts of the text their own colours, so one new foreground colour would
        // not do and the text is styled again in its current mode. An error has
        // renderedAsMarkdown_ false and stays plain red.
        restyle(renderedAsMarkdown_);
        return;
    }
    if (TextStorage* storage = textStorage(); storage->length() > 0)
        (void)storage->addAttribute(AttributeName::ForegroundColor,
                                    plainTextAttributes().value(AttributeName::ForegroundColor),
                                    Range(0, storage->length()));
}

void MessageSystemTextView::baseFontDidChange() {
    restyle(renderedAsMarkdown_);
}

bool MessageSystemTextView::eventFilter(QObject* watched, QEvent* event) {
    // The code panels lie under the text, so the text's pointer moves say
    // which panel the pointer is over and show its copy button.
    if (watched == viewport() && parentWidget()) {
        if (event->type() == QEvent::MouseMove) {
            // Panel geometry is in cell coordinates while the event's position is relative to the
            // viewport, so the point is mapped before it is compared.
            const QPoint inCell = viewport()->mapTo(
                parentWidget(), static_cast<QMouseEvent*>(event)->position().toPoint());
            MDCodeBlockViewController* over = nullptr;
            for (MDCodeBlockViewController* block : std::as_const(codeBlockViews)) {
                if (block->view()->geometry().contains(inCell))
                    over = block;
            }
            if (over != hoveredCodeBlock_) {
                // The old panel is left before the new one is entered because both use the same
                // copy button; in the reverse order the exit could undo what the entry had just
                // shown.
                if (hoveredCodeBlock_)
                    hoveredCodeBlock_->mouseExited();
                hoveredCodeBlock_ = over;
                if (over)
                    over->mouseEntered();
            }
        } else if (event->type() == QEvent::Leave && hoveredCodeBlock_) {
            // Moving onto the copy button leaves the text but stays on the panel.
            MDCodeBlockViewController* block = std::exchange(hoveredCodeBlock_, nullptr);
            if (!codeblockActionController || !codeblockActionController->view()->underMouse())
                block->mouseExited();
        }
    }
    // Hover tracking consumes nothing: the base class still gets the event and decides whether it
    // is filtered.
    return MessageTextView::eventFilter(watched, event);
}

} // namespace quillmar
