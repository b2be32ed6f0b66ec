// The note editor as a whole: its text system, configuration, loading a note,
// rendering the whole document (markdown or plain), the rendering switches,
// storage observation and the overlay area. The keystroke path is in
// NoteTextViewFormatting.cpp, the chunked work in NoteTextViewChunks.cpp, the
// input overrides in NoteTextViewInput.cpp.

#include "editor/NoteTextView.h"

#include "editor/CollapsedHeaderInsertionCaretView.h"
#include "editor/NoteFoldingHost.h"
#include "editor/PreparedMarkdownText.h"
#include "editor/TextChange.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "platform/core/Dispatch.h"
#include "platform/core/TextDifference.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/UndoManager.h"
#include "storage/Settings.h"
#include "textkit/QMTextStorage.h"
#include "textkit/QMTextSystem.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"
#include "widgets/MDHeaderToggleView.h"
#include "widgets/MediaWidgetController.h"
#include "widgets/TableWidgetController.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <cmath>
#include <limits>

namespace quillmar {

namespace {

// The left margin kept for fold toggles is at least this wide.
constexpr double MinimumToggleInset = 30;
// The toggles' font is this much larger than the body font.
constexpr double ToggleFontExtraSize = 10;

} // namespace

NoteTextView::NoteTextView(QWidget* parent)
    : NoteTextView(std::make_unique<TextSystem>(), parent) {}

// The base class needs the container's address, so it is taken while the unique_ptr still owns the
// system. After the release, setParent below makes this view the owner through Qt's parent and
// child rule.
NoteTextView::NoteTextView(std::unique_ptr<TextSystem> system, QWidget* parent)
    : QMTextView(&system->container, parent)
    , system_(system.release())
    , foldingHost_(std::make_unique<NoteFoldingHost>(*this))
    , folding_(std::make_unique<HeaderFolding>(*foldingHost_))
    , outline_(std::make_unique<EditorOutline>([this] { return string(); })) {
    system_->setParent(this);
    chunkTimer_.setSingleShot(true);
    // One timer serves two kinds of chunked work, and chunkFormats_ tells which is due when it
    // fires.
    connect(&chunkTimer_, &QTimer::timeout, this, [this] {
        if (chunkFormats_)
            formatNextChunk();
        else
            layOutNextChunk();
    });
    connect(outline_.get(), &EditorOutline::buildDidFinish, this,
            &NoteTextView::outlineBuildDidFinish);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &NoteTextView::scrollReaction);
}

NoteTextView::~NoteTextView() {
    // The widgets go first, while the view is still whole. Then the timer and the storage
    // connection are cut, so that neither calls into a view being destroyed.
    releaseInlineWidgets();
    chunkTimer_.stop();
    disconnect(storageObservation_);
    // The typesetter holds a plain pointer to its delegate. It is cleared only if it still points
    // here, so another view that took the typesetter over keeps its own.
    if (auto* typesetter = dynamic_cast<HiddenLineTypesetter*>(
            layoutManager() ? layoutManager()->typesetter() : nullptr);
        typesetter && typesetter->delegate() == this)
        typesetter->setDelegate(nullptr);
}

// --- Configuration ---------------------------------------------------------------------------

void NoteTextView::setUp() {
    configureEditor();
}

void NoteTextView::configureEditor() {
    QMTextView::setUp();
    LayoutManager* manager = layoutManager();
    if (manager)
        manager->setAllowsNonContiguousLayout(true);
    constexpr double unlimited = std::numeric_limits<double>::max();
    setMaxSize(QSizeF(maxSize().width(), unlimited));
    // A container that follows the view's height is left alone, since its height is set from the
    // view.
    if (TextContainer* container = textContainer();
        container && container->size().height() < unlimited && !container->heightTracksTextView())
        container->setSize(QSizeF(container->size().width(), unlimited));
    if (manager) {
        if (!dynamic_cast<HiddenLineTypesetter*>(manager->typesetter()))
            manager->setTypesetter(std::make_unique<HiddenLineTypesetter>());
        // The static_cast holds because the lines above have just put in a typesetter of this type
        // if there was none. Calling this function again keeps the existing one.
        static_cast<HiddenLineTypesetter*>(manager->typesetter())->setDelegate(this);
    }
    updateHeaderToggleInset();
}

void NoteTextView::updateHeaderToggleInset() {
    double inset = 0;
    if (rendersMarkdown_ && allowsHeaderToggles()) {
        const QFont font =
            interfaceFont(Settings::interfaceFontOption(),
                          baseFont.pointSizeF() + ToggleFontExtraSize, QFont::Normal);
        const QFontMetricsF metrics(font);
        // A 14 point body gives a 24 point toggle font; with a cap height of 17 that is 17 + 12 =
        // 29, raised to the minimum of 30. A 28 point font with a cap height of 20 gives 34.
        inset =
            std::max(std::ceil(metrics.capHeight() + 0.5 * font.pointSizeF()), MinimumToggleInset);
    }
    if (textContainerInset().width() != inset)
        setTextContainerInset(QSizeF(inset, textContainerInset().height()));
}

// setContent compares prepared text with these attributes, so a change here also decides whether a
// prepared storage is accepted.
Attributes NoteTextView::baseAttributes() const {
    Attributes attributes{
        {AttributeName::Font, baseFont},
        {AttributeName::ForegroundColor, ThemeService::shared().color(ThemeColorKey::textColor)}};
    if (const std::optional<ParagraphStyle> style = defaultParagraphStyle())
        attributes = attributes.with(AttributeName::ParagraphStyle, QVariant::fromValue(*style));
    return attributes;
}

bool NoteTextView::isFirstResponder() const {
    const QWidget* top = window();
    // The window's focus widget is asked rather than hasFocus(), so the answer stays true while
    // the window itself is inactive.
    return top && top->focusWidget() == this;
}

// --- Loading ----------------------------------------------------------------------------------

void NoteTextView::setContent(const QString& text,
                              const std::shared_ptr<PreparedMarkdownText>& prepared,
                              const QList<Range>& selectedRanges) {
    // A composition belongs to the text it was typed into.
    if (hasMarkedText())
        TextView::setMarkedText(QString(), Range(), Range::notFound());
    // Until the render below, the new text is not formatted, and the owner's
    // update pass keeps out of the loading (which moves the selection).
    isUpdatingContent_ = true;
    isFormatted_ = false;
    LayoutManager* manager = layoutManager();
    // The prepared storage must hold this very text: its length alone could
    // show another text of the same size.
    const bool fits = prepared && prepared->storage() && manager &&
                      prepared->storage()->string() == text &&
                      prepared->attributesMatch(baseAttributes());
    if (fits) {
        manager->replaceTextStorage(prepared->storage());
        // This has to come before adopt: observing a different storage resets the outline, which
        // would throw the adopted one away.
        observeTextStorage();
        outline_->adopt(prepared->outline());
    } else {
        if (TextStorage* storage = textStorage())
            storage->setAttributedString(AttributedString(text, baseAttributes()));
        outline_->reset();
    }
    // The old undo steps hold ranges and texts of the previous content and would not fit the new
    // one.
    undoManager()->removeAllActions();
    typedCarets_.reset();
    setSelectedRange(Range());
    isUpdatingContent_ = false;
    folding_->noteDidLoad();
    deferredLayoutRanges_.clear();
    plainLayoutRanges_.clear();
    // Media that failed for the previous note are tried again.
    for (MediaWidgetController* media : std::as_const(mediaViews))
        media->clearFailedURLString();
    // The flag is down again by now, as renderDocument raises and lowers it itself. The wanted
    // selection follows once the new text is rendered.
    renderDocument(true);
    if (!selectedRanges.isEmpty())
        setSelectedRanges(std::vector<Range>(selectedRanges.begin(), selectedRanges.end()));
}

void NoteTextView::showChangedText(const QString& text) {
    TextChange change(string(), text, TextDifference::between(string(), text));
    changeTextKeepingPlace(change, true);
}

void NoteTextView::showChangedText(TextChange change) {
    changeTextKeepingPlace(change, true);
    // What is left of a long change (its texts, its paragraphs, the line
    // breaks of its comparison) is freed off the main thread.
    dispatch::releaseInBackground(std::move(change));
}

// Unlike showChangedText, a refusal is not answered by loading the whole text; the caller learns
// of it from the result.
bool NoteTextView::editToChangedText(const QString& text) {
    TextChange change(string(), text, TextDifference::between(string(), text));
    return changeTextKeepingPlace(change, false);
}

// Applies the difference as small replacements, then moves the carets and the top line to where
// their text went. If the view refuses and replacingWhenRefused is set, the whole text is loaded
// instead; the result is still false then, as it tells whether the edit went through as
// replacements.
bool NoteTextView::changeTextKeepingPlace(TextChange& change, bool replacingWhenRefused) {
    const TextDifference& difference = change.difference();
    if (difference.isEmpty()) {
        return true;
    }
    // The carets are positions in the old text, so they are read before anything changes. If they
    // still equal typedCarets_, they stand where typing left them and are mapped as typing carets;
    // otherwise they count as placed.
    const std::vector<Range> carets = multiCursorSelectedRanges();
    const auto caret =
        typedCarets_ == carets ? TextDifference::Caret::typing : TextDifference::Caret::placed;
    // This is read up front too, because the cell editing it comes from is ended after the change.
    const std::optional<std::int64_t> cellCaret = cellEditCaretLocation();
    bool edited = false;
    bool changed = false;
    keepingTopLine(
        [&] {
            edited = replaceChangedStretches(change);
            if (!edited && replacingWhenRefused) {
                setContent(change.text());
            }
            changed = edited || replacingWhenRefused;
            if (!changed) {
                return;
            }
            // A caret inside a table cell becomes a single caret in the editor: cell editing ends,
            // the editor takes the focus, and the cell's position is mapped into the new text.
            if (cellCaret) {
                for (TableWidgetController* table : std::as_const(tableViews)) {
                    if (table)
                        table->endCellEditing();
                }
                setFocus(Qt::OtherFocusReason);
                applyCursorRanges(
                    {Range(difference.mapLocation(*cellCaret, TextDifference::Caret::typing), 0)});
            } else {
                applyCursorRanges(difference.mapRanges(carets, caret));
            }
        },
        [&](std::int64_t topLine) {
            if (!changed) {
                return topLine;
            }
            // topLine is an offset in the old text. The mapped one is cut to the new length, so it
            // cannot lie past the end of a shortened text.
            const std::int64_t mapped = std::min(difference.mapLocation(topLine), textLength());
            // A text this short is laid out whole in the background: laid out
            // up to the top line now, it does not move under the view when
            // those layout chunks come in.
            if (textLength() <= FormattedWindowLength) {
                if (LayoutManager* manager = layoutManager())
                    manager->ensureLayoutForCharacterRange(Range(0, mapped));
            }
            return mapped;
        });
    if (changed) {
        // Someone else wrote last.
        typedCarets_.reset();
    }
    return edited;
}

std::optional<std::int64_t> NoteTextView::cellEditCaretLocation() const {
    // The first table that reports a caret wins; null entries are skipped.
    for (TableWidgetController* table : tableViews) {
        if (const std::optional<std::int64_t> location =
                table ? table->cellEditCaretLocation() : std::nullopt)
            return location;
    }
    return std::nullopt;
}

void NoteTextView::didChangeText() {
    // Counted before the base class is told, so code that runs from its notification already sees
    // the new count.
    ++textChanges_;
    QMTextView::didChangeText();
}

// Needs at least one replacement, which the caller ensures by returning early on an empty
// difference. The stretches are replaced with undo registration off and then covered by a single
// undo step. It stops at the first refusal and returns false.
bool NoteTextView::replaceChangedStretches(TextChange& change) {
    std::vector<TextChange::Replacement>& replacements = change.replacements();
    const Range span =
        Range::fromBounds(replacements.front().before.location, replacements.back().before.end());
    const std::vector<Range> selectionBefore = selectedRanges();
    UndoManager* undo = undoManager();
    undo->disableUndoRegistration();
    // The former value is kept and put back, so a caller that had already raised the flag finds it
    // still raised.
    const bool wasUpdatingContent = std::exchange(isUpdatingContent_, true);
    bool replaced = true;
    bool replacedAny = false;
    std::int64_t delta = 0;
    // From the last to the first, so that the stretches before stay where
    // they are.
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend() && replaced;
         ++replacement) {
        LayoutManager* manager = layoutManager();
        // The paragraphs worked out in advance are announced to the layout manager just before the
        // insertion they describe. The old location is right for the new text too, since nothing
        // before it has been changed yet.
        if (replacement->paragraphs && manager)
            manager->expectInsertion(Range(replacement->before.location, replacement->after.length),
                                     std::move(*replacement->paragraphs));
        replaced = replaceCharacters(replacement->before, replacement->text);
        // Done after a refusal as well, so the announcement cannot be applied to some later
        // insertion.
        if (manager)
            manager->forgetExpectedInsertion();
        if (replaced)
            delta += replacement->after.length - replacement->before.length;
        replacedAny = replacedAny || replaced;
    }
    isUpdatingContent_ = wasUpdatingContent;
    undo->enableUndoRegistration();
    // The step covers the span from the first stretch to the last. For a span of 60 units where 10
    // became 15 and 5 became 2, delta is 2 and the range to undo is 62 long. delta counts just the
    // replacements made, so the length also fits after a refusal.
    if (replacedAny)
        registerPlainTextUndo(Range(span.location, span.length + delta),
                              std::move(change.replacedText()), selectionBefore);
    if (!replaced) {
        return false;
    }
    if (!isBusy())
        updateAttachmentLayout();
    return true;
}

// Each undo step registers its opposite when it runs, so undo and redo can alternate without end.
// Undoing a range of 62 units at 100 with a text of 60 registers the range of 60 at 100 together
// with the text just removed.
void NoteTextView::registerPlainTextUndo(Range changed, QString replacedText,
                                         std::vector<Range> selection) {
    UndoManager* undo = undoManager();
    undo->beginUndoGrouping();
    undo->registerUndo(
        [this, changed, replacedText = std::move(replacedText), selection = std::move(selection)] {
            // The step back (redo after an undo, and the other way round) is
            // plain text too: the text view would keep the styled text it
            // replaces.
            const QString current = textIn(changed);
            const std::vector<Range> currentSelection = selectedRanges();
            UndoManager* undo = undoManager();
            // The replacement must not register a step of its own; the one registered below stands
            // for it.
            undo->disableUndoRegistration();
            const bool replaced = replaceCharacters(changed, replacedText);
            undo->enableUndoRegistration();
            if (replaced)
                registerPlainTextUndo(Range(changed.location, replacedText.size()), current,
                                      currentSelection);
            setSelectedRanges(selection);
            scrollRangeToVisible(selectedRange());
        });
    undo->endUndoGrouping();
}

// --- Rendering --------------------------------------------------------------------------------

void NoteTextView::rerenderDocument(bool revealingSelection) {
    // A render of the same text measures it anew (new fonts, folds, the
    // outline a background build brought); a reader scrolled into the note
    // stays at the same text.
    keepingTopLine([&] { renderDocument(revealingSelection); });
}

// Renders the whole document unless the view is busy. During a composition it merely notes that a
// render is due, since restyling would disturb the text being composed.
void NoteTextView::renderDocument(bool revealingSelection) {
    if (isBusy())
        return;
    if (isComposing()) {
        isFormatted_ = false;
        hasDeferredMarkedTextUpdate_ = true;
        return;
    }
    hasDeferredMarkedTextUpdate_ = false;
    isUpdatingContent_ = true;
    updateHeaderToggleInset();
    // Cleared before the work starts, so that if it is set at the end, the request came up during
    // this render and is answered then.
    needsAttachmentLayoutUpdate_ = false;
    isFormatted_ = false;
    if (rendersMarkdown_) {
        // Carets count only while the editor has the focus. An absent list makes
        // renderMarkdownDocument read the current carets; an empty list means that no markup is
        // revealed.
        const bool aroundCarets = revealingSelection && isFirstResponder();
        renderMarkdownDocument(aroundCarets ? std::nullopt
                                            : std::optional<QList<Range>>(QList<Range>()));
        updateCollapsedHeaderInsertionCaret();
    } else {
        renderPlainDocument();
    }
    isUpdatingContent_ = false;
    if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
        updateAttachmentLayout();
}

void NoteTextView::renderMarkdownDocument(const std::optional<QList<Range>>& selections) {
    const QString text = string();
    // Observing comes before the outline's update, because a changed storage resets the outline.
    observeTextStorage();
    outline_->update(text);

    QList<MDHeaderBlock> blocks;
    // While the outline is still being built there are no blocks, and no folds are saved from the
    // empty list. outlineBuildDidFinish asks for another render once it is there.
    if (allowsHeaderToggles() && outline_->outline()) {
        blocks = folding_->makeHeaderBlocks(outline_->outline()->headings(), text);
        folding_->saveFoldedHeaders(blocks);
    }
    folding_->setRenderedHeaderBlocks(blocks);

    if (selections) {
        formattedSelections_ = *selections;
    } else {
        const std::vector<Range> carets = multiCursorSelectedRanges();
        formattedSelections_ = QList<Range>(carets.begin(), carets.end());
    }
    isFormatted_ = true;
    // This has to run before formatRanges: it empties formattedRanges_ and the attachments, and
    // would wipe what the formatting had just recorded.
    applyFoldingAttributes();
    // Just the visible part is formatted here, or the whole text when no visible range can be
    // found.
    formatRanges({visibleCharacterRange().value_or(Range(0, text.size()))});
    // updateAttachmentsIfNeeded and updateAttachmentLayout compare this with the current width to
    // notice that media must be laid out again.
    renderedMediaLayoutWidth_ = availableContentWidth();
    folding_->didRender(outline_->outline().has_value());
    paintVisibleAttachments();
}

void NoteTextView::applyFoldingAttributes() {
    attachments.clear();
    formattedRanges_ = {};
    pinnedRanges_ = {};
    const std::int64_t length = textLength();
    // With no marks in the loaded text and nothing collapsed, there is nothing to set or clear,
    // which spares a pass over the whole text.
    if (length == 0 ||
        (folding_->loadedTextHasNoFoldingMarks() && folding_->collapsedBodyRanges().isEmpty()))
        return;
    // Tokens and blocks are left empty, so this pass over the full length deals with the collapsed
    // bodies alone.
    styleRanges({}, {}, folding_->collapsedBodyRanges(), {Range(0, length)});
}

// isFormatted_ stays false after a plain render. paintVisibleAttachments therefore formats
// nothing, and updateAttachmentLayout renders the document again rather than patching it.
void NoteTextView::renderPlainDocument() {
    attachments.clear();
    formattedRanges_ = {};
    pinnedRanges_ = {};
    outline_->reset();
    scheduleNextChunk(0);
    removeFoldingState();
    const Attributes plain{
        {AttributeName::Font, baseFont},
        {AttributeName::ForegroundColor, ThemeService::shared().color(ThemeColorKey::textColor)}};
    if (TextStorage* storage = textStorage(); storage && storage->length() > 0)
        (void)storage->setAttributes(plain, Range(0, storage->length()));
    // Text typed next takes these attributes, not those of the markdown shown before.
    setTypingAttributes(plain);
    paintVisibleAttachments();
}

void NoteTextView::styleRanges(const QList<MDToken>& tokens, const QList<MDHeaderBlock>& blocks,
                               const QList<Range>& collapsedRanges, const QList<Range>& ranges) {
    // The pass below dereferences the font, so it is made first if it is missing.
    if (!noWidthFont())
        updateHiddenMarkupFont();
    // recordTextEdit checks this flag: without it, the view's own styling would look like a change
    // by someone else and mark the text as unformatted.
    const bool wasStyling = std::exchange(isStyling_, true);
    MarkdownAttributePass::applyAttributes(tokens, styledMarkdownView(), baseFont, *noWidthFont(),
                                           formattedSelections_, showsMarkdownMarkup_, blocks,
                                           collapsedRanges, ranges);
    isStyling_ = wasStyling;
    emit didStyleRanges(ranges);
}

// --- Switches ---------------------------------------------------------------------------------

void NoteTextView::removeFoldingState() {
    removeHeaderToggleViews();
    folding_->removeFoldingState();
}

void NoteTextView::setRendersMarkdown(bool renders) {
    if (renders == rendersMarkdown_)
        return;
    rendersMarkdown_ = renders;
    if (!renders)
        removeFoldingState();
    updateHeaderToggleInset();
    // The outline is dropped in both directions, so the render that follows does not work from one
    // made before the switch.
    outline_->reset();
    rerenderDocument(true);
}

// Does not render by itself. Clearing isFormatted_ makes the next updateAttachmentLayout do it.
void NoteTextView::setAllowsHeaderToggles(bool allows) {
    if (allows == allowsHeaderToggles())
        return;
    isFormatted_ = false;
    folding_->setAllowsHeaderToggles(allows);
    if (!allows)
        removeHeaderToggleViews();
    updateHeaderToggleInset();
}

void NoteTextView::themeDidChange() {
    // Markup round the carets needs revealing only if markup is otherwise hidden.
    rerenderDocument(!showsMarkdownMarkup_);
    if (collapsedHeaderInsertionCaretView_)
        collapsedHeaderInsertionCaretView_->setColor(
            ThemeService::shared().color(ThemeColorKey::accentColor));
}

void NoteTextView::baseFontDidChange() {
    rerenderDocument(true);
}

void NoteTextView::removeHeaderToggleViews() {
    // All the views are taken out of the editor first and deleted afterwards, and the lists are
    // cleared last, so no list is left holding deleted views.
    for (MDHeaderToggleView* toggle : std::as_const(headerToggleViews_))
        removeSubview(toggle);
    for (MDHeaderToggleView* ellipsis : std::as_const(headerEllipsisViews_))
        removeSubview(ellipsis);
    // A toggle may be the one whose click removes it.
    for (MDHeaderToggleView* toggle : std::as_const(headerToggleViews_))
        toggle->deleteLater();
    for (MDHeaderToggleView* ellipsis : std::as_const(headerEllipsisViews_))
        ellipsis->deleteLater();
    headerToggleViews_.clear();
    headerEllipsisViews_.clear();
    if (collapsedHeaderInsertionCaretView_) {
        removeSubview(collapsedHeaderInsertionCaretView_);
        // Unlike the toggles, the caret can be deleted at once, and its pointer is cleared because
        // other methods test it.
        delete collapsedHeaderInsertionCaretView_;
        collapsedHeaderInsertionCaretView_ = nullptr;
    }
}

void NoteTextView::updateCollapsedHeaderInsertionCaret() {
    folding_->updateCollapsedHeaderInsertionCaret();
}

// --- Edit tracking ----------------------------------------------------------------------------

void NoteTextView::observeTextStorage() {
    TextStorage* storage = textStorage();
    // The same storage keeps its connection and its outline, so this can be called before each
    // render at no cost.
    if (storage == observedTextStorage_)
        return;
    disconnect(storageObservation_);
    observedTextStorage_ = storage;
    if (storage)
        storageObservation_ =
            connect(storage, &TextStorage::didProcessEditing, this,
                    [this](TextStorage::EditMask mask, Range range, std::int64_t delta) {
                        recordTextEdit(mask, range, delta);
                    });
    // The outline described the text of the former storage.
    outline_->reset();
}

void NoteTextView::recordTextEdit(TextStorage::EditMask mask, Range range, std::int64_t delta) {
    if (mask & TextStorage::EditedCharacters) {
        plainLayoutRanges_.clear();
        // The outline and the folding get the same edit record, so both shift their positions by
        // the same change.
        const TextEdit edit{range.location, range.end(), delta};
        outline_->recordTextEdit(edit);
        folding_->textDidChange(edit);
    } else if (!isStyling_ && !isUpdatingContent_ && !isPaintingAttachments_ &&
               !isChangingMarkedText_) {
        // Someone else restyled the text (a find bar's highlights): the next
        // update renders it anew.
        isFormatted_ = false;
    }
}

void NoteTextView::outlineBuildDidFinish() {
    // Set even if no render follows here: when the view is busy or composing, the next update
    // finds the flag and renders then.
    isFormatted_ = false;
    if (!isBusy() && !isComposing())
        rerenderDocument(!showsMarkdownMarkup_);
}

// --- Overlay area -----------------------------------------------------------------------------

std::optional<Range> NoteTextView::visibleCharacterRange() {
    LayoutManager* manager = layoutManager();
    if (!manager || !textContainer()) {
        overlayRect_.reset();
        return std::nullopt;
    }
    const QRectF visible = documentVisibleRect();
    // One visible height is added above and below. A view 800 high at 1000 gives an area from 200
    // to 2600, unless MinimumOverlayMargin is larger.
    const double margin = std::max(visible.height(), MinimumOverlayMargin);
    overlayRect_ =
        QRectF(0, visible.top() - margin, frameSize().width(), visible.height() + 2 * margin);
    // The area is in view coordinates, while the layout manager wants those of the container,
    // hence the shift by the container's origin.
    return manager->characterRangeForGlyphRange(manager->glyphRangeForBoundingRect(
        overlayRect_->translated(-textContainerOrigin()), textContainer()));
}

void NoteTextView::scrollReaction() {
    // Without an overlay area nothing has been measured yet, so there is nothing to compare the
    // scroll position with.
    if (!overlayRect_ || isBusy())
        return;
    const QRectF visible = documentVisibleRect();
    // Scrolling within the margins needs no work, as that area was covered by the last paint.
    if (visible.top() >= overlayRect_->top() && visible.bottom() <= overlayRect_->bottom())
        return;
    if (isPreparingContent_)
        scheduleOverlayPaint();
    else
        paintVisibleAttachments();
}

void NoteTextView::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so the check below sees the new visible area.
    QMTextView::resizeEvent(event);
    scrollReaction();
}

// --- The update pass --------------------------------------------------------------------------

void NoteTextView::paintVisibleAttachments() {
    // Formatting and placing widgets can lead back here; the inner call returns and the outer one
    // finishes the work.
    if (isPaintingAttachments_)
        return;
    // A view that is not shown puts the paint off and records that it is owed.
    if (isHidden() || !isVisibleTo(window())) {
        needsOverlayPaint_ = true;
        return;
    }
    // During a composition the outline may lag behind the text, and its positions would then be
    // off. Both flags make a later update catch up.
    if (isComposing() && !isOutlineInSync()) {
        needsAttachmentLayoutUpdate_ = true;
        hasDeferredMarkedTextUpdate_ = true;
        return;
    }
    isPaintingAttachments_ = true;
    needsOverlayPaint_ = false;
    overlayTextRange_ = visibleCharacterRange();
    // Formatting precedes the placing of the widgets, which go by the formatted text.
    if (isFormatted_ && !isPlacingAfterEdit_)
        formatRanges({overlayTextRange_.value_or(Range(0, textLength()))});
    placeAttachmentWidgets();
    scheduleNextChunk(0);
    isPaintingAttachments_ = false;
    // A request that came up while painting is answered now, unless an outer update is running,
    // which checks the flag itself when it ends.
    if (needsAttachmentLayoutUpdate_ && !isUpdatingContent_ && !isComposing())
        updateAttachmentLayout();
    relayoutResizedMedia();
}

void NoteTextView::updateAttachmentsIfNeeded() {
    if (isBusy())
        return;
    // A new width changes the size of media, so it takes the full layout update instead of a plain
    // paint.
    if (rendersMarkdown_ && renderedMediaLayoutWidth_ != availableContentWidth()) {
        needsAttachmentLayoutUpdate_ = true;
        updateAttachmentLayout();
        return;
    }
    paintVisibleAttachments();
}

// Brings the view up to date with the least work that will do: a whole render if nothing valid is
// formatted, the pending edit if the outline lags behind the text, and otherwise a restyling of
// the ranges where carets or media changed.
void NoteTextView::updateAttachmentLayout() {
    if (isBusy())
        return;
    if (isComposing()) {
        hasDeferredMarkedTextUpdate_ = true;
        if (needsAttachmentLayoutUpdate_ && isOutlineInSync())
            paintVisibleAttachments();
        return;
    }
    hasDeferredMarkedTextUpdate_ = false;
    if (!rendersMarkdown_ || !isFormatted_) {
        rerenderDocument(true);
        return;
    }
    // When the pending edit cannot be applied on its own, the whole document is rendered. Either
    // way this pass ends here.
    if (!isOutlineInSync()) {
        if (!applyPendingEdit())
            rerenderDocument(true);
        return;
    }
    isUpdatingContent_ = true;
    // Without the focus the list stays empty, so markup revealed round the former carets is hidden
    // again.
    QList<Range> selections;
    if (isFirstResponder()) {
        const std::vector<Range> carets = multiCursorSelectedRanges();
        selections = QList<Range>(carets.begin(), carets.end());
    }
    // Read before the flag is cleared on the next line, which would lose the request.
    const bool mediaLayoutNeeded =
        needsAttachmentLayoutUpdate_ || renderedMediaLayoutWidth_ != availableContentWidth();
    needsAttachmentLayoutUpdate_ = false;
    // This compares the carets of the last formatting with the present ones, so it has to run
    // before formattedSelections_ is overwritten. That in turn happens before reformatRanges,
    // because styleRanges reads the new value.
    QList<Range> ranges = revealRangesForSelectionChange(formattedSelections_, selections);
    if (mediaLayoutNeeded) {
        for (const MessageAttachmentPointer& attachment : std::as_const(attachments)) {
            if (attachment && attachment->type() == MessageAttachmentType::media)
                ranges.append(attachment->range());
        }
    }
    formattedSelections_ = selections;
    if (!ranges.isEmpty())
        reformatRanges(ranges);
    renderedMediaLayoutWidth_ = availableContentWidth();
    if (!ranges.isEmpty() || mediaLayoutNeeded)
        paintVisibleAttachments();
    updateCollapsedHeaderInsertionCaret();
    isUpdatingContent_ = false;
    // Work above may have asked for another layout; a further pass then takes it up, now that
    // isUpdatingContent_ is down.
    if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
        updateAttachmentLayout();
    relayoutResizedMedia();
}

} // namespace quillmar
