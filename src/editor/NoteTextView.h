#pragma once

#include "editor/EditorOutline.h"
#include "editor/HeaderFolding.h"
#include "editor/HiddenLineTypesetter.h"
#include "markdown/FormattedRanges.h"
#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "markdown/MarkdownTableEdit.h"
#include "platform/text/TextStorage.h"
#include "textkit/QMTextView.h"
#include "widgets/HeaderFoldHost.h"
#include "widgets/InlineWidgetHost.h"
#include "widgets/MDHeaderToggleView.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace quillmar {

struct QMTextSystem;

class CollapsedHeaderInsertionCaretView;
class MDCheckboxViewController;
class MDCodeBlockActionController;
class MDCodeBlockViewController;
class NoteFoldingHost;
class PreparedMarkdownText;
class TextChange;

// The view in which a markdown note is edited with live styling: a markdown
// text view (several carets, hidden markup, checklists) over its own text
// system, a QMTextStorage laid out by the hidden-line typesetter.
//
// Loading and rendering: setContent() shows a note (adopting storage and
// outline prepared in the background when they fit the text exactly) and
// renders it; a render styles only the area around the visible part at once
// and the rest in chunks of the main loop, spreading out from the visible
// centre and releasing far styling of very long notes. Typing restyles only
// what the edit re-parsed; moving the carets restyles only the lines whose
// markup is shown or hidden by the move. The note's block outline is kept
// current with every edit (built in the background for very long notes).
//
// Headings fold: a folded body takes one line's height, carets stay out of
// it, and it opens by itself when hidden text is shown, deleted or typed
// into. Folds are remembered per note file.
//
// The owner calls configureEditor() once after making the view, and calls
// updateAttachmentLayout() after text and selection changes (unless the view
// isUpdatingContent() or isPaintingAttachments()); that update pass keeps the
// styling current. Main thread only; the outline build of very long notes
// parses off it.
class NoteTextView : public QMTextView,
                     public HiddenLineTypesetterDelegate,
                     public HeaderFoldHost,
                     public InlineWidgetHost {
    Q_OBJECT

public:
    // A formatted window of this length stays around the visible centre;
    // also the longest text that gets chunked and background layout.
    static constexpr std::int64_t FormattedWindowLength = 524'288;
    // Above this many formatted, unpinned units, far styling is released.
    static constexpr std::int64_t MaximumFormattedLength = 655'360;
    // One format chunk and one layout chunk: what one turn of the event loop does.
    static constexpr std::int64_t FormatChunkLength = 32'768;
    static constexpr std::int64_t LayoutChunkLength = 16'384;
    // Image lines this long keep their styling however far away they are.
    static constexpr std::int64_t PinnedImageLength = 32'768;
    // Delay before a busy view tries formatting again.
    static constexpr int ChunkRetryMilliseconds = 100;
    // Widgets are kept at least this far above and below the visible area.
    static constexpr double MinimumOverlayMargin = 600;

    explicit NoteTextView(QWidget* parent = nullptr);
    ~NoteTextView() override;

    // --- Content and rendering ----------------------------------------------------------
    // Sets the view up once: typesetter, layout, insets, text services off.
    void configureEditor();
    void setUp() override;
    // What unstyled text carries: the body font, the theme's text colour and
    // the default paragraph style. Prepared content is built with the same.
    Attributes baseAttributes() const;
    // Shows a note's text, exactly as given, and renders it before returning.
    // Prepared content is used only when its storage holds this very text and
    // its base attributes match; otherwise it is ignored. Loading clears undo
    // and puts the caret at the start; non-empty selectedRanges are applied
    // after the render.
    void setContent(const QString& text, const std::shared_ptr<PreparedMarkdownText>& prepared = {},
                    const QList<Range>& selectedRanges = {});
    // Shows text in place of the current one, which someone else changed:
    // the stretches that differ (TextDifference) are replaced as one step of
    // the undo history, so that the person's earlier edits stay undoable
    // and the change itself can be undone. Each caret and selection and the
    // line at the top of the view stay where they map through the change:
    // the person goes on typing where they were. What arrives right at a
    // caret goes after it while the person was typing there, and before it
    // otherwise (TextDifference::Caret). A table cell editor that has the
    // keys ends, as the change may rebuild or remove its table, and the keys
    // go on in the note where the cell's caret was; the owner writes the
    // cell's edit into the note first. A view that takes no edits (not
    // editable) is given the text as setContent() gives it.
    void showChangedText(const QString& text);
    // The same with a change made ready elsewhere (off the main thread, for
    // a long note); the text shown must be the one it was compared with.
    void showChangedText(TextChange change);
    // The same as an edit that the view (or its delegate) may refuse: false,
    // and nothing changed, when it did.
    bool editToChangedText(const QString& text);
    // Styles the whole document again: markup revealed round the carets when
    // revealingSelection and the view has the focus. Dropped while the view is
    // busy, postponed while an input method composes. The line at the top of
    // the view stays there.
    void rerenderDocument(bool revealingSelection);
    bool rendersMarkdown() const { return rendersMarkdown_; }
    // Off shows the plain text in the base font; either change re-renders.
    void setRendersMarkdown(bool renders);
    bool allowsHeaderToggles() const { return folding_->allowsHeaderToggles(); }
    // Off unfolds everything and removes the fold marks; the caller renders.
    void setAllowsHeaderToggles(bool allows);
    bool showsMarkdownMarkup() const { return showsMarkdownMarkup_; }
    void setShowsMarkdownMarkup(bool shows) { showsMarkdownMarkup_ = shows; }
    void themeDidChange() override;
    void baseFontDidChange() override;

    bool isUpdatingContent() const { return isUpdatingContent_; }
    bool isPaintingAttachments() const { return isPaintingAttachments_; }
    // Whether a markdown render has been made and nothing else spoilt it.
    bool isFormatted() const { return isFormatted_; }

    // --- The update pass ------------------------------------------------------------
    // Brings styling up to date after text and selection changes: applies a
    // pending edit by restyling what it touched (a whole render when that is
    // impossible), and shows or hides markup where the carets moved.
    void updateAttachmentLayout();
    // The update pass when the content width changed; otherwise the overlay pass.
    void updateAttachmentsIfNeeded();
    // Styles the overlay area (the visible area widened by a margin) and
    // schedules the chunked work. Deferred while the view is hidden.
    void paintVisibleAttachments();
    // The characters of the overlay area; none without a layout manager.
    std::optional<Range> visibleCharacterRange();
    const std::optional<Range>& overlayTextRange() const { return overlayTextRange_; }
    const std::optional<QRectF>& overlayRect() const { return overlayRect_; }

    // --- Incremental formatting -----------------------------------------------------
    // An outline or a build exists, no edit waits and the storage is the observed one.
    bool isOutlineInSync() const;
    bool canFormatIncrementally() const;
    // Restyles only what the pending edit re-parsed; false when the whole
    // document must be rendered instead.
    bool applyPendingEdit();
    // Formats the unformatted parts of the ranges (widened to whole lines and blocks).
    void formatRanges(const QList<Range>& ranges);
    // Restyles the ranges, widened to whole lines and blocks, formatted or not.
    void reformatRanges(const QList<Range>& ranges);
    // The lines whose markup shows or hides when the selections move.
    QList<Range> revealRangesForSelectionChange(const QList<Range>& from, const QList<Range>& to);
    // Runs the attribute pass over the ranges; marks them formatted, or with
    // no tokens and markFormatted false returns them to plain text.
    void applyFormatting(const QList<Range>& ranges, const QList<MDToken>& tokens,
                         bool markFormatted);
    // The header blocks of the headings that start inside the ranges.
    QList<MDHeaderBlock> headerBlocks(const QList<Range>& ranges);
    // The header blocks an edit can change: those of the headings in the
    // re-parsed range and of the formatted headings whose bodies hold it.
    QList<MDHeaderBlock> headerBlocksAroundEdit(Range reparsed);
    const FormattedRanges& formattedRanges() const { return formattedRanges_; }
    const FormattedRanges& pinnedRanges() const { return pinnedRanges_; }
    const QList<Range>& formattedSelections() const { return formattedSelections_; }
    const EditorOutline& editorOutline() const { return *outline_; }

    // --- Chunked work -----------------------------------------------------------------
    enum class ChunkKind { none, near, far };
    struct FormatChunk {
        Range range;
        ChunkKind kind = ChunkKind::none;
    };
    // Replaces any scheduled chunk with the next one.
    void scheduleNextChunk(int delayMilliseconds);
    void formatNextChunk();
    void layOutNextChunk();
    FormatChunk nextFormatChunk() const;
    std::optional<Range> nextLayoutChunk() const;
    // A line- and block-aligned piece of at most FormatChunkLength units of
    // range, taken from its end when anchor is at or past the end, else from anchor.
    static Range chunkRange(Range range, std::int64_t anchor, const MarkdownOutline& outline);
    // Formats and lays out again the paragraphs whose layout was deferred.
    void layOutDeferredRanges();
    // Defers a long paragraph that is not formatted yet.
    bool typesetterShouldDeferLayoutOfParagraph(HiddenLineTypesetter& typesetter,
                                                Range paragraph) override;
    const QList<Range>& deferredLayoutRanges() const { return deferredLayoutRanges_; }
    const QList<Range>& plainLayoutRanges() const { return plainLayoutRanges_; }
    // Whether a chunk is scheduled, and whether it formats (else it lays out).
    bool hasScheduledChunk() const { return chunkTimer_.isActive(); }
    bool scheduledChunkFormats() const { return chunkFormats_; }

    // --- Folding ------------------------------------------------------------------------
    HeaderFolding& headerFolding() { return *folding_; }
    const QList<MDHeaderBlock>& renderedHeaderBlocks() const {
        return folding_->renderedHeaderBlocks();
    }
    // Folds or unfolds the heading of a header attachment.
    void toggleHeaderFold(const MessageAttachmentPointer& attachment) override;
    // Unfolds what hides the range, selects it, scrolls to it and flashes it.
    void revealRange(Range range);
    std::vector<Range> adjustedCursorRanges(const std::vector<Range>& proposed,
                                            const std::vector<Range>& previous) override;
    const QList<MDHeaderToggleView*>& headerEllipsisViews() const { return headerEllipsisViews_; }
    CollapsedHeaderInsertionCaretView* collapsedHeaderInsertionCaretView() const {
        return collapsedHeaderInsertionCaretView_;
    }

    // --- Inline widgets ---------------------------------------------------------------
    // The widgets of the overlay area are made, matched and placed by every
    // overlay pass (paintVisibleAttachments); the lists are in text order.
    const QList<MDHeaderToggleView*>& headerToggleViews() const { return headerToggleViews_; }
    // The copy button shared by every code block (made on first use).
    MDCodeBlockActionController* codeblockActionController();
    void setLiveMediaHeight(std::optional<double> height,
                            MediaWidgetController& controller) override;
    void relayoutResizedMedia(const QString& cacheKey) override;
    // Lays out again the lines of the media whose keys are in resizedMediaCacheKeys.
    void relayoutResizedMedia();
    QSet<QString> resizedMediaCacheKeys;
    // The checkbox widget whose frame holds a point of the window; none
    // without one.
    MDCheckboxViewController* checkboxController(const QPointF& windowPoint) const;
    // Whether a window point lies on a media widget's media or controls.
    bool isOverMediaWidget(const QPointF& windowPoint);

    // --- Widget-driven edits ------------------------------------------------------------
    // Each write-back is one undoable replacement of the source, as typing
    // is, after which the widgets are rebuilt (unless the view is busy) and
    // the selections carried across.
    // The selections after range was replaced by newLength units: after it
    // they move, inside or at its end they become a caret after the new text,
    // before it they keep their start; ends are clamped to textLength.
    static QList<Range> adjustedSelections(const QList<Range>& selections, Range replaced,
                                           std::int64_t newLength, std::int64_t textLength);
    // The first checkbox attachment that holds the index.
    MessageAttachmentPointer checkboxAttachment(std::int64_t index) const;
    // Ticks or unticks a checklist item, moving it as the checked-item
    // placement asks.
    void toggleCheckbox(const MessageAttachmentPointer& attachment);
    // The state character between a marker's brackets, when there is exactly one.
    static std::optional<Range> checkboxStateRange(const QString& marker, std::int64_t location);
    TableWidgetController* insertTableRow(std::int64_t tableLocation, int index) override;
    TableWidgetController* deleteTableRow(std::int64_t tableLocation, int index) override;
    TableWidgetController* insertTableColumn(std::int64_t tableLocation, int index) override;
    TableWidgetController* deleteTableColumn(std::int64_t tableLocation, int index) override;
    TableWidgetController* deleteTable(std::int64_t tableLocation,
                                       std::optional<std::int64_t>& caretLocation) override;
    TableWidgetController* updateTableCell(std::int64_t tableLocation, int row, int column,
                                           const QString& original, const QString& text) override;
    void cellEditDidChange() override;
    // Writes the text of the open cell editors into the note, as their
    // commit would, and keeps them open: what is typed in a cell is saved
    // with the note. The note's owner calls it before each save.
    void writeBackCellEdits();
    bool setMediaWidth(double width, const MessageAttachmentPointer& attachment) override;
    bool setMediaAlignment(MDMediaAlignment alignment,
                           const MessageAttachmentPointer& attachment) override;
    bool replaceMediaPath(const QString& path, const MessageAttachmentPointer& attachment) override;
    MessageAttachmentPointer mediaAttachment(const MessageAttachmentPointer& attachment) override;
    bool replaceAttachmentText(const MessageAttachmentPointer& attachment,
                               const QString& markdown) override;

    // --- Dropped media files --------------------------------------------------------------
    // The first media file among dropped URLs; none when the view is not
    // editable or shows no note.
    std::optional<QUrl> droppedMediaURL(const QMimeData* data) const;
    // Copies the file into the note's media folder and links it at the drop
    // point on a line of its own; false (and no copy left) when refused.
    bool insertDroppedMedia(const QUrl& file, const QPointF& viewportPoint);
    std::int64_t characterIndexForDropPoint(const QPointF& viewportPoint);
    // The link to insert at index, with line breaks where it needs a line of its own.
    QString mediaMarkdown(const QString& path, std::int64_t index) const;

    // --- Input ------------------------------------------------------------------------
    void insertText(const QString& text, Range replacementRange = Range::notFound()) override;
    void insertNewline() override;
    void deleteForward() override;
    void deleteBackward() override;
    void deleteSelection() override;
    void deleteWordForward() override;
    void deleteWordBackward() override;
    void deleteToEndOfParagraph() override;
    void deleteToBeginningOfParagraph() override;
    void deleteToEndOfLine() override;
    void deleteToBeginningOfLine() override;
    void deleteBackwardByDecomposingPreviousCharacter() override;
    void setMarkedText(const QString& text, Range selectedRange, Range replacementRange) override;
    void unmarkText() override;
    using MultiCursorTextView::setSelectedRanges;
    void setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                           bool stillSelecting) override;
    void setFrameSize(const QSizeF& size) override;
    void setTextContainerInset(QSizeF inset) override;
    void viewWillDraw() override;
    void viewDidUnhide() override;
    void prepareContentInRect(const QRectF& rect) override;
    void drawViewBackgroundInRect(QPainter& painter, const QRectF& rect) override;
    // Asks for one overlay pass at the next chance (main loop or drawing).
    void scheduleOverlayPaint();

    // Whether the view is its window's focus widget (the first responder).
    bool isFirstResponder() const;
    void didChangeText() override;

signals:
    // The attribute pass restyled these ranges.
    void didStyleRanges(const QList<quillmar::Range>& ranges);
    // A cell editor's text changed; it reaches the note at the next
    // writeBackCellEdits().
    void cellEditChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class NoteFoldingHost;
    using TextSystem = QMTextSystem;

    NoteTextView(std::unique_ptr<TextSystem> system, QWidget* parent);

    // --- Rendering ---
    void renderMarkdownDocument(const std::optional<QList<Range>>& selections);
    void renderPlainDocument();
    void applyFoldingAttributes();
    void observeTextStorage();
    void recordTextEdit(TextStorage::EditMask mask, Range range, std::int64_t delta);
    // The render itself, also of a newly loaded text, where nothing is kept.
    void renderDocument(bool revealingSelection);
    bool changeTextKeepingPlace(TextChange& change, bool replacingWhenRefused);
    // Runs a key or input method event; when it changed the text, the person
    // typed last at the carets it left.
    void handleTyping(const std::function<void()>& handle);
    // Where the caret of the table cell editor that has the window's keys
    // stands in the text; none without one.
    std::optional<std::int64_t> cellEditCaretLocation() const;
    // Makes the replacements of the change as one undo step; false when the
    // view refused the edit.
    bool replaceChangedStretches(TextChange& change);
    // Registers the undo of a change of the text in changed, which replaced
    // replacedText while selection was the selection: plain text, whose
    // styling follows as after any edit, both ways. Keeping the styling
    // instead would fix the attributes of every paragraph first, seconds on
    // a note of millions of lines.
    void registerPlainTextUndo(Range changed, QString replacedText, std::vector<Range> selection);
    void outlineBuildDidFinish();
    void updateHeaderToggleInset();
    void removeHeaderToggleViews();
    void removeFoldingState();
    void scrollReaction();
    bool isBusy() const { return isUpdatingContent_ || isPaintingAttachments_; }
    bool isComposing() const { return isChangingMarkedText_ || hasMarkedText(); }
    // Runs the attribute pass and reports the ranges it restyled.
    void styleRanges(const QList<MDToken>& tokens, const QList<MDHeaderBlock>& blocks,
                     const QList<Range>& collapsedRanges, const QList<Range>& ranges);
    // The tokens of a range of text, parsed on their own with the outline's
    // references (or none).
    static QList<MDToken> tokens(const SplitText& text, Range range,
                                 const QHash<QString, QString>& referenceURLs);
    QList<MDToken> outlineTokens(Range range) const;
    void pinLargeImages(const QList<MDToken>& tokens);
    // The folded blocks moved along an edit that left them whole; none when
    // the edit changed a folded heading or its body (the caller re-renders).
    std::optional<QList<MDHeaderBlock>> foldedBlocksAfterEdit(const TextEdit& edit, Range reparsed);
    void restoreCollapsedMarks(const QList<Range>& ranges);
    // The lines of headings outside the re-parsed range that have a body but
    // no fold toggle while their markup is hidden: an edit below gave them
    // their first body line, and their toggle comes with restyling the line.
    QList<Range> headingsWithoutToggle(const QList<MDHeaderBlock>& blocks, Range reparsed) const;
    void updateCollapsedHeaderInsertionCaret();

    // --- Inline widgets ---
    void placeAttachmentWidgets();
    // Each takes the attachments inside the overlay.
    void placeHeaderToggles(const QList<MessageAttachmentPointer>& inside,
                            MDHeaderToggleView::Style style);
    void placeCodeBlocks(const QList<MessageAttachmentPointer>& inside);
    void placeSeparators(const QList<MessageAttachmentPointer>& inside);
    void placeCheckboxes(const QList<MessageAttachmentPointer>& inside);
    void placeTables(const QList<MessageAttachmentPointer>& inside);
    void placeMedia(const QList<MessageAttachmentPointer>& inside);
    // Adds the view over the text at a frame (document coordinates) when it
    // is not there yet, else moves it when the frame changed.
    void placeSubview(QWidget* view, const QRectF& frame, bool above);
    void disposeWidgetView(QWidget* view);
    // Cuts every inline widget off from this view as its destruction begins:
    // whatever the teardown then sends them (focus, enter and leave under
    // the pointer), they no longer reach it.
    void releaseInlineWidgets();
    // The bounding rectangle of a range's glyphs in the text container.
    QRectF attachmentRect(Range range);
    // The height of the media an attachment shows (a live height wins).
    double mediaHeight(const MessageAttachment& attachment);
    MDCodeBlockViewController* codeBlockAt(const QPointF& documentPoint);
    // Brings the copy button to the code block under the pointer (none: away).
    void trackCodeBlockHover(std::optional<QPointF> documentPoint);
    QPointF documentPointFromWindow(const QPointF& windowPoint) const;

    // --- Widget-driven edits ---
    // The replacement protocol: one text change, the update pass, then the
    // selections (given, else the old ones adjusted). False when refused.
    bool replaceSource(Range range, const QString& text,
                       const std::optional<QList<Range>>& selections = std::nullopt);
    using TableEdit = std::function<std::optional<MarkdownTableEdit>(const MDToken&, QStringView)>;
    TableWidgetController* applyTableEdit(std::int64_t tableLocation, const TableEdit& edit);
    MessageAttachmentPointer tableAttachment(std::int64_t tableLocation) const;
    TableWidgetController* tableController(std::int64_t tableLocation) const;
    bool rewriteMedia(const MessageAttachmentPointer& attachment, std::optional<double> width,
                      std::optional<MDMediaAlignment> alignment,
                      const std::optional<QString>& path);

    // --- Input ---
    void unfoldBeforeInserting(const QString& text);
    void afterMarkedTextChange(bool wasChanging);

    // Owned as a child object (see TextSystem).
    TextSystem* system_ = nullptr;
    std::unique_ptr<NoteFoldingHost> foldingHost_;
    std::unique_ptr<HeaderFolding> folding_;
    std::unique_ptr<EditorOutline> outline_;

    FormattedRanges formattedRanges_;
    FormattedRanges pinnedRanges_;
    bool isFormatted_ = false;
    QList<Range> formattedSelections_;
    TextStorage* observedTextStorage_ = nullptr;
    QMetaObject::Connection storageObservation_;
    std::optional<double> renderedMediaLayoutWidth_;
    bool needsAttachmentLayoutUpdate_ = false;
    bool isUpdatingContent_ = false;
    // The view's own attribute pass runs: its changes leave isFormatted_ alone.
    bool isStyling_ = false;
    bool isPaintingAttachments_ = false;
    bool hasDeferredMarkedTextUpdate_ = false;
    bool isChangingMarkedText_ = false;
    QList<MDHeaderToggleView*> headerToggleViews_;
    QList<MDHeaderToggleView*> headerEllipsisViews_;
    QPointer<MDCodeBlockActionController> codeblockActionController_;
    QPointer<MDCodeBlockViewController> hoveredCodeBlock_;
    // The checkbox pressed by the last mouse press; toggled on release over it.
    QPointer<MDCheckboxViewController> pendingCheckboxToggle_;
    CollapsedHeaderInsertionCaretView* collapsedHeaderInsertionCaretView_ = nullptr;
    std::optional<Range> overlayTextRange_;
    std::optional<QRectF> overlayRect_;
    // Set only during the overlay pass right after an incremental edit.
    bool isPlacingAfterEdit_ = false;
    bool needsOverlayPaint_ = false;
    bool isPreparingContent_ = false;
    QList<Range> deferredLayoutRanges_;
    QList<Range> plainLayoutRanges_;
    bool rendersMarkdown_ = true;
    bool showsMarkdownMarkup_ = false;
    // The one pending chunk: a single-shot timer and what it runs.
    QTimer chunkTimer_;
    bool chunkFormats_ = false;
    // Shift was held by the key press being handled.
    bool shiftKeyPress_ = false;
    // The carets as the person's last typing left them; none once the text
    // was loaded or changed by someone else since.
    std::optional<std::vector<Range>> typedCarets_;
    // Every change of the text counts, so that an event that typed is told
    // from one that only moved the carets.
    std::uint64_t textChanges_ = 0;
};

} // namespace quillmar
