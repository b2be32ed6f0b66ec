/*
 * Keeps characters in a string and attributes in a run store, and reports changes through
 * edited(). length() comes from the runs, so an edit has to change both by the same amount.
 * Requests outside the text return an error before anything is touched.
 */
#include "platform/text/PlainTextStorage.h"

namespace quillmar {

namespace {

constexpr QStringView ClassName = u"TextStorage";

} // namespace

PlainTextStorage::PlainTextStorage(QObject* parent)
    : TextStorage(parent) {}

// Fills the members directly without calling edited(). With empty text no run is made and the
// attributes are dropped.
PlainTextStorage::PlainTextStorage(const QString& text, const Attributes& attributes,
                                   QObject* parent)
    : TextStorage(parent) {
    characters_ = text;
    if (!text.isEmpty())
        runs_.replace(0, 0, text.size(), attributes);
}

TextResult<Attributes> PlainTextStorage::attributesAtIndex(std::int64_t index,
                                                           Range* effectiveRange) {
    // An index equal to the length is refused too, so an empty storage has no valid index.
    if (index < 0 || index >= runs_.totalLength())
        return std::unexpected(TextRangeError::indexBeyondLength(ClassName, index, length()));
    const auto at = runs_.locate(index);
    const AttributeRun& run = runs_.chunks()[at.chunk].runs[at.run];
    if (effectiveRange)
        *effectiveRange = Range(at.start, run.length);
    return run.attributes;
}

TextResult<> PlainTextStorage::replaceCharacters(Range range, const QString& string) {
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::unexpected(TextRangeError::rangeBeyondLength(ClassName, range, length()));
    Attributes attributes;
    if (length() > 0) {
        // New text takes the attributes of the first replaced character, or of the one before an
        // insertion: inserting at 5 reads 4, inserting at 0 reads 0.
        const std::int64_t source =
            range.length > 0 ? range.location : std::max<std::int64_t>(0, range.location - 1);
        const auto at = runs_.locate(source);
        attributes = runs_.chunks()[at.chunk].runs[at.run].attributes;
    }
    characters_.replace(range.location, range.length, string);
    runs_.replace(range.location, range.length, string.size(), attributes);
    // Called once both stores agree. Replacing 3 units by 5 reports a range of length 5 and a
    // change of +2.
    edited(EditedCharacters, Range(range.location, string.size()), string.size() - range.length);
    return {};
}

TextResult<> PlainTextStorage::setAttributes(const Attributes& attributes, Range range) {
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::unexpected(TextRangeError::rangeBeyondLength(ClassName, range, length()));
    if (range.isEmpty())
        return {};
    // The old dictionaries of the range are replaced whole, not merged.
    runs_.replace(range.location, range.length, range.length, attributes);
    edited(EditedAttributes, range, 0);
    return {};
}

} // namespace quillmar
