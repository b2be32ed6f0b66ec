#pragma once

#include "editor/HeaderFoldingView.h"
#include "editor/TextEdit.h"
#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "markdown/MessageAttachment.h"
#include "platform/core/Range.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace quillmar {

// The folding of headings in the note editor: which headings are folded,
// how a fold is marked, toggled and remembered per file, how folds open by
// themselves when hidden text is shown, deleted or typed into, how carets
// stay out of folded bodies, and the insertion caret after a folded section.
//
// A heading is folded while its marker carries the "QuillmarCollapsedHeader"
// mark, which moves with the text. A freshly loaded note takes its folds from
// the application state store; every later render takes them from the marks.
// Each change of a fold is stored at once for the note's file (notes without
// a file keep folds only while open). Everything is off while header toggles
// are not allowed. Main thread only.
class HeaderFolding : public QObject {
    Q_OBJECT

public:
    struct PendingInsertion {
        QString blockID;
        std::int64_t headerLocation = 0;
        friend bool operator==(const PendingInsertion&, const PendingInsertion&) = default;
    };

    // The view outlives this object (it owns it).
    explicit HeaderFolding(HeaderFoldingView& view, QObject* parent = nullptr);

    bool allowsHeaderToggles() const { return allowsHeaderToggles_; }
    // Turning toggles off drops the rendered blocks, the insertion caret and
    // every fold mark; the caller renders again.
    void setAllowsHeaderToggles(bool allows);

    // --- The render's part ------------------------------------------------------------
    // A note was loaded: its first render with headings takes the folds from
    // the stored state.
    void noteDidLoad() {
        loadedTextHasNoFoldingMarks_ = true;
        editsSinceLoad_.reset();
    }
    // A character edit. Until the stored folds are read, their headings are
    // found where the edits since loading moved them.
    void textDidChange(const TextEdit& edit) {
        if (loadedTextHasNoFoldingMarks_)
            editsSinceLoad_ = TextEdit::merged(editsSinceLoad_, edit);
    }
    // The header blocks of a render, folded by the marks in the text, or by
    // the stored state when the text carries none. None while toggles are not
    // allowed. Stores nothing: a render without an outline has no headings to
    // tell, and must not erase the note's folds.
    QList<MDHeaderBlock> makeHeaderBlocks(const QList<MDToken>& headings, QStringView text);
    // Stores the folded ids of the blocks of a render made from an outline
    // (an empty set removes the note's entry).
    void saveFoldedHeaders(const QList<MDHeaderBlock>& blocks);
    void setRenderedHeaderBlocks(QList<MDHeaderBlock> blocks);
    // After an incremental edit: the folded blocks, moved along with the
    // text, stand for the render; their ids are stored again when the edit
    // changed them (an edit above a fold moves its heading).
    void moveFoldedBlocks(QList<MDHeaderBlock> foldedBlocks);
    // Ends a render: marks the folded headings (or, without toggles, removes
    // every mark). After a render with headings (resolvedFolds) the marks
    // decide from now on; a render without them (the outline of a long note
    // is still being built) leaves the stored folds to the next one.
    void didRender(bool resolvedFolds);
    // Turning markdown off: no blocks, no insertion caret, no marks.
    void removeFoldingState();

    const QList<MDHeaderBlock>& renderedHeaderBlocks() const { return renderedHeaderBlocks_; }
    const QSet<QString>& collapsedHeaderIDs() const { return collapsedHeaderIDs_; }
    // The bodies to render folded, in heading order.
    const QList<Range>& collapsedBodyRanges() const { return collapsedBodyRanges_; }
    bool loadedTextHasNoFoldingMarks() const { return loadedTextHasNoFoldingMarks_; }
    // Where the text carries a true fold mark; empty for a just-loaded note.
    QList<Range> collapsedHeaderMarkRanges() const;

    // --- Folds ------------------------------------------------------------------------
    // Adds or removes the fold mark over a marker range clipped to the text;
    // a range that starts outside the text or is empty changes nothing.
    void setCollapsedMark(bool collapsed, Range markerRange);
    // The folded blocks with a body of at least one unit, in text order.
    QList<MDHeaderBlock> collapsedHeaderBlocks() const;
    // The first folded block whose body contains the index.
    std::optional<MDHeaderBlock> collapsedHeaderBlock(std::int64_t index) const;
    // Folds the heading of a header attachment, or unfolds it, keeping the selection.
    void toggleHeaderFold(const MessageAttachmentPointer& attachment);
    // Opens the folds that hide part of the range, selects it, scrolls to it
    // and flashes it; a range past the end changes nothing.
    void revealRange(Range range);
    // Opens the folds (marks and stored state) and renders once; true when
    // there were any.
    bool openFolds(const QList<MDHeaderBlock>& blocks, bool preservingSelection);

    // --- Carets and edits -------------------------------------------------------------
    // Moves carets out of folded bodies (to the body's end or the heading's
    // line end, by where they came from) and stretches selections over them;
    // one result per proposed range, in order.
    QList<Range> adjustedCursorRanges(const QList<Range>& proposed,
                                      const QList<Range>& previous) const;
    // One character per selected range that a deletion would remove first.
    QList<Range> deletionRanges(bool forward) const;
    // Opens the folds a deletion would reach into; true when it opened any.
    bool unfoldHeadersBeforeDeletion(bool forward);
    // The folded blocks that inserting the text at the selection would reach into.
    QList<MDHeaderBlock> collapsedHeadersAffected(const QString& inserting) const;

    // --- The insertion caret after a folded heading -----------------------------------
    // A click right of a folded heading's ellipsis button (window coordinates)
    // puts the caret at the end of the folded body; true when it was taken.
    bool handleClickBesideEllipsis(QPointF windowPoint);
    void beginCollapsedHeaderInsertion(const MDHeaderBlock& block);
    // Shows, places or hides the caret; after every selection change and render.
    void updateCollapsedHeaderInsertionCaret();
    // Inserts typed text at the insertion caret; true when the caret was
    // active and the input was taken (also when the view refused it).
    bool insertAfterCollapsedHeader(const QString& text);
    // After an edit at a folded heading: re-renders (unless rendered), opens
    // the fold when visible text went into its body, keeps or ends the
    // insertion caret and applies the selection.
    void finishCollapsedHeaderEdit(const MDHeaderBlock& block, std::int64_t editLocation,
                                   std::int64_t editLength, const QString& text,
                                   const QList<Range>& selection, bool keepsInsertionCaret,
                                   bool isRendered);
    // The pending insertion while the single caret stays on its heading's
    // line; dropped once the caret has left it.
    std::optional<PendingInsertion> validPendingCollapsedHeaderInsertion();
    std::optional<std::int64_t> singleCaretLocation() const;
    // The marker location of the first rendered heading on the line of the index.
    std::optional<std::int64_t> headerMarkerLocation(std::int64_t index) const;

    const std::optional<QString>& collapsedHeaderInsertionBlockID() const {
        return insertionBlockID_;
    }
    // Keeps the insertion caret of a heading through an edit; the next
    // caret update drops it unless it is still valid.
    void setCollapsedHeaderInsertionBlockID(const QString& id) { insertionBlockID_ = id; }
    void clearPendingCollapsedHeaderInsertion() { pendingInsertion_.reset(); }
    const std::optional<PendingInsertion>& pendingCollapsedHeaderInsertion() const {
        return pendingInsertion_;
    }

private:
    std::int64_t textLength() const;
    // The line of the index, terminator included.
    Range lineRange(std::int64_t index) const;
    // Removes the fold mark and stores the heading as unfolded.
    void openFold(const MDHeaderBlock& block);
    void storeHeaderFolded(bool folded, const QString& id);
    void markCollapsedHeaders(const QList<MDHeaderBlock>& blocks);
    void removeAllMarks();
    // The folded block that the insertion caret belongs to.
    std::optional<MDHeaderBlock> insertionBlock() const;
    void endInsertionCaret();

    HeaderFoldingView& view_;
    bool allowsHeaderToggles_ = true;
    bool loadedTextHasNoFoldingMarks_ = false;
    std::optional<TextEdit> editsSinceLoad_;
    QList<MDHeaderBlock> renderedHeaderBlocks_;
    QSet<QString> collapsedHeaderIDs_;
    QList<Range> collapsedBodyRanges_;
    std::optional<QString> insertionBlockID_;
    std::optional<PendingInsertion> pendingInsertion_;
};

} // namespace quillmar
