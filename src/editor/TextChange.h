#pragma once

#include "platform/core/Range.h"
#include "platform/core/TextDifference.h"
#include "platform/text/ParagraphIndex.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmar {

// A text that replaces the one an editor shows, ready to be taken in
// (NoteTextView::showChangedText()): the difference from the text shown, the
// stretches the editor replaces with their new text, the text they replace
// (for the undo), and the paragraphs of each long replacement, scanned
// ahead. Made on any thread; for a long note off the main thread, so that
// the main thread only applies it and copies no text.
class TextChange {
public:
    // Each replacement moves the rest of the text along, so beyond this many
    // stretches the text between the first and the last is replaced as one:
    // the carets still map through every stretch.
    static constexpr std::size_t MaximumSeparateReplacements = 64;
    // Replacements whose new text is at least this long have their
    // paragraphs scanned ahead: scanning this much takes the main thread a
    // few milliseconds at most, and a note of millions of lines half a
    // second.
    static constexpr std::int64_t ScannedLength = 65'536;

    struct Replacement {
        // In the text shown, and in the new text.
        Range before;
        Range after;
        // The units of after.
        QString text;
        // Those of text when it is long; taken by the edit that makes it.
        std::optional<ScannedParagraphs> paragraphs;
    };

    // The change from shown, as difference tells it, to text. With an
    // estimate (the editor's LayoutManager::heightEstimate()), the
    // paragraphs of long replacements are scanned here.
    TextChange(QStringView shown, QString text, TextDifference difference,
               const std::optional<HeightEstimate>& estimate = std::nullopt);

    const QString& text() const { return text_; }
    const TextDifference& difference() const { return difference_; }
    // In text order; none when the texts are the same.
    std::vector<Replacement>& replacements() { return replacements_; }
    // The units of the text shown from the first replacement's start to the
    // last one's end.
    QString& replacedText() { return replacedText_; }

private:
    QString text_;
    TextDifference difference_;
    std::vector<Replacement> replacements_;
    QString replacedText_;
};

} // namespace quillmar
