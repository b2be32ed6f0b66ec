/*
 * Turns a text difference into the replacements an editor applies, all in the constructor. Each
 * stretch becomes one replacement carrying its new text, and the replaced old text is copied last,
 * once the outer bounds are known. The difference must lead from shown to text, since its ranges
 * index both.
 */
#include "editor/TextChange.h"

namespace quillmar {

TextChange::TextChange(QStringView shown, QString text, TextDifference difference,
                       const std::optional<HeightEstimate>& estimate)
    : text_(std::move(text))
    , difference_(std::move(difference)) {
    const std::vector<TextDifference::Stretch>& stretches = difference_.stretches();
    if (stretches.empty())
        return;
    // With 65 stretches, a single replacement runs from the first start to the last end, unchanged
    // text between them included.
    if (stretches.size() > MaximumSeparateReplacements) {
        replacements_.push_back(
            {Range::fromBounds(stretches.front().before.location, stretches.back().before.end()),
             Range::fromBounds(stretches.front().after.location, stretches.back().after.end()),
             {},
             std::nullopt});
    } else {
        for (const TextDifference::Stretch& stretch : stretches)
            replacements_.push_back({stretch.before, stretch.after, {}, std::nullopt});
    }
    for (Replacement& replacement : replacements_) {
        replacement.text = text_.mid(replacement.after.location, replacement.after.length);
        if (estimate && replacement.after.length >= ScannedLength)
            replacement.paragraphs.emplace(replacement.text, *estimate);
    }
    // Replacing 3 ..< 5 and 9 ..< 10 saves 3 ..< 10.
    const Range span =
        Range::fromBounds(replacements_.front().before.location, replacements_.back().before.end());
    replacedText_ = shown.sliced(span.location, span.length).toString();
}

} // namespace quillmar
