// Copy, cut and paste with several carets, input-method composition with
// several carets, and leaving multi-caret mode with Escape.

#include "platform/core/StrictJson.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextStorage.h"
#include "textkit/MultiCursorTextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QRegularExpression>

namespace quillmar {

// The clipboard type that holds only the line count of each copied entry, as a JSON array. The
// text travels beside it as plain text, so programs that do not know the type still paste the
// joined lines.
const QString MultiCursorTextView::MultipleTextSelectionType =
    QStringLiteral("application/x-quillmar-multiple-text-selection");

namespace {

// The line counts of the multiple-selection form, or none when the data is not
// a JSON array of non-negative integers.
std::optional<std::vector<std::int64_t>> lineCounts(const QByteArray& data) {
    const auto document = parseQtJsonStrictly(data);
    if (!document || !document->isArray())
        return std::nullopt;
    std::vector<std::int64_t> counts;
    for (const QJsonValue& value : document->array()) {
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number != std::floor(number))
            return std::nullopt;
        counts.push_back(std::int64_t(number));
    }
    return counts;
}

} // namespace

// Writes every entry's text, joined by newlines, together with the number of lines in each.
// Entries holding "a\nb" and "c" give the text "a\nb\nc" and the counts [2,1], from which
// pasteSelections can find the borders again.
void MultiCursorTextView::copy() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::copy();
    QStringList texts;
    QJsonArray counts;
    for (const Range entry : *multiCursorSelectedRanges_) {
        const QString text = textIn(layoutManager()->characterRangeForGlyphRange(entry));
        texts.append(text);
        // An entry without a newline is one line, and so is an empty caret, so each entry keeps a
        // place in the list.
        counts.append(qint64(text.count(u'\n') + 1));
    }
    auto* data = new QMimeData;
    data->setData(MultipleTextSelectionType, QJsonDocument(counts).toJson(QJsonDocument::Compact));
    data->setText(texts.join(u'\n'));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void MultiCursorTextView::cut() {
    if (!multiCursorSelectedRanges_)
        return TextSelectionTextView::cut();
    // The copy has to come first, because the deletion removes the text it reads.
    copy();
    deleteSelection();
}

// Chooses between three routes. Clipboard data with valid line counts is dealt out piece by piece,
// except that a single piece goes whole to each of several carets. Other text is also inserted at
// each of several carets. What remains goes to the standard paste.
void MultiCursorTextView::paste() {
    const std::vector<Range> ranges = multiCursorSelectedRanges();
    const std::size_t count = ranges.size();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(MultipleTextSelectionType) && data->hasText()) {
        if (const auto counts = lineCounts(data->data(MultipleTextSelectionType))) {
            const QString text = data->text();
            if (count >= 2 && counts->size() == 1)
                insertText(text, ranges);
            else
                performUndoable(false, [&] { pasteSelections(text, *counts); });
            return;
        }
    }
    if (count >= 2 && data && data->hasText()) {
        insertText(data->text(), ranges);
        return;
    }
    TextSelectionTextView::paste();
}

// Cuts the text into pieces by line count, gives one to each caret, and places any pieces left
// over on the lines below the last caret.
void MultiCursorTextView::pasteSelections(const QString& text,
                                          const std::vector<std::int64_t>& counts) {
    // Every newline character splits, so a carriage return and line feed pair
    // gives an empty line between them.
    static const QRegularExpression newline(
        QStringLiteral("[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(newline);
    QStringList pieces;
    qsizetype next = 0;
    // With the lines a, b, c and the counts 2 and 1, the first turn takes a and b as one piece and
    // the second takes c.
    for (const std::int64_t lineCount : counts) {
        // A count list that asks for more lines than there are is cut to what the text holds.
        const qsizetype take = std::min<qsizetype>(lineCount, lines.size() - next);
        pieces.append(lines.mid(next, take).join(u'\n'));
        next += take;
    }
    const std::size_t carets = multiCursorSelectedRanges().size();
    // Where the last entry's piece begins: the extra pieces go below it, in its column.
    std::int64_t below = 0;
    for (std::size_t index = 0; index < carets; ++index) {
        // Read again on each turn, since the previous replacement may have shifted the later
        // carets or reduced their number.
        const std::vector<Range> current = multiCursorSelectedRanges();
        if (index >= current.size())
            break;
        const Range range = layoutManager()->characterRangeForGlyphRange(current[index]);
        // When there are fewer pieces than carets, the carets left over get their own text as the
        // piece. That skips the edit below, and their selection only collapses to its end.
        const QString piece =
            index < std::size_t(pieces.size()) ? pieces[qsizetype(index)] : textIn(range);
        if (piece != textIn(range)) {
            // While this flag is set, setSelectedRanges leaves the caret set alone. Otherwise a
            // selection change caused by the edit would replace the set halfway through the loop.
            const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
            (void)replaceText(range, piece);
            adjustCaretsForEdit(range.location, range.length, piece.size());
            settingMultiCursorSelectedRanges_ = wasSetting;
        }
        below = range.location;
        const Range placed =
            layoutManager()->glyphRangeForCharacterRange(Range(range.location, piece.size()));
        replaceCaret(index, Range(placed.end(), 0));
    }
    if (std::size_t(pieces.size()) <= carets)
        return;
    std::vector<Range> placedPieces;
    for (qsizetype index = qsizetype(carets); index < pieces.size(); ++index) {
        const QString& piece = pieces[index];
        // Without a line below, a newline is added at the end of the text and the piece goes onto
        // the new line.
        if (const std::optional<std::int64_t> location = caretLocationBelow(below)) {
            if (replaceText(Range(*location, 0), piece))
                placedPieces.emplace_back(*location, piece.size());
            below = *location;
        } else {
            (void)replaceText(Range(textLength(), 0), QStringLiteral("\n"));
            const std::int64_t end = layoutManager()->numberOfGlyphs();
            (void)replaceText(Range(end, 0), piece);
            placedPieces.emplace_back(end, piece.size());
            below = layoutManager()->numberOfGlyphs();
        }
    }
    // The carets for the extra pieces join the set only now, in a single update after all the
    // insertions.
    std::vector<Range> final = multiCursorSelectedRanges();
    for (const Range piece : placedPieces)
        final.emplace_back(layoutManager()->glyphIndexForCharacterAtIndex(piece.end()), 0);
    applyCursorRanges(final);
}

// Replaces one entry and applies the set again. In single-selection mode only index 0 names an
// entry; an index beyond the set is ignored.
void MultiCursorTextView::replaceCaret(std::size_t index, Range glyphRange) {
    if (!multiCursorSelectedRanges_) {
        if (index == 0)
            applyCursorRanges({layoutManager()->characterRangeForGlyphRange(glyphRange)});
        return;
    }
    std::vector<Range> ranges = *multiCursorSelectedRanges_;
    if (index >= ranges.size())
        return;
    ranges[index] = glyphRange;
    applyCursorRanges(ranges);
}

// Keeps the last entry, with its selection if it has one. Applying a single range is what ends
// multi-caret mode.
void MultiCursorTextView::cancelOperation() {
    if (multiCursorSelectedRanges_)
        applyCursorRanges({multiCursorSelectedRanges_->back()});
}

// --- Composition ------------------------------------------------------------------------------

void MultiCursorTextView::setMarkedText(const QString& text, Range selectedRange,
                                        Range replacementRange) {
    // Stored only while nothing is remembered, as later updates of the same composition may find
    // the set already changed. In single-selection mode this stays empty, and the commit then
    // spreads nothing.
    if (!cursorsBeforeMarkedText_)
        cursorsBeforeMarkedText_ = multiCursorSelectedRanges_;
    TextSelectionTextView::setMarkedText(text, selectedRange, replacementRange);
}

void MultiCursorTextView::unmarkText() {
    // A composition ended this way forgets its carets, so no later commit can spread text to old
    // places.
    cursorsBeforeMarkedText_.reset();
    TextSelectionTextView::unmarkText();
}

void MultiCursorTextView::commitMarkedText(const QString& text) {
    // Taken out before the base call, because ending the composition may lead to unmarkText, which
    // clears the field.
    std::optional<std::vector<Range>> remembered = std::exchange(cursorsBeforeMarkedText_, {});
    // The standard view commits at the composing caret and ends the composition.
    TextSelectionTextView::insertText(text);
    if (!remembered)
        return;
    setMultiCursorSelectedRanges(*remembered);
    spreadCommittedText(text, *remembered);
}

// Repeats text committed at one caret at all the remembered ones. The composed copy is removed
// first, so that insertText can handle all carets alike and the first does not receive the text
// twice.
void MultiCursorTextView::spreadCommittedText(const QString& text,
                                              const std::vector<Range>& carets) {
    const Range first = layoutManager()->glyphRangeForCharacterRange(carets.front());
    const std::int64_t length = text.size();
    // The caret set follows the text the composition left at the first caret…
    adjustCaretsForEdit(first.location, first.length, length);
    // …which is taken out again, so the text is as before the composition.
    const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
    if (replaceText(Range(first.location, length), QString()))
        adjustCaretsForEdit(first.location, length, 0);
    // Restores the earlier value rather than false, so an outer caller that had set the flag keeps
    // its protection.
    settingMultiCursorSelectedRanges_ = wasSetting;
    insertText(text, multiCursorSelectedRanges());
}

} // namespace quillmar
