/*
 * Builds the error texts for refused indexes and ranges; callers decide beforehand that a request
 * is out of bounds, as nothing here checks it.
 */
#include "platform/text/TextRangeError.h"

namespace quillmar {

TextRangeError TextRangeError::indexBeyondLength(QStringView className, std::int64_t index,
                                                 std::int64_t length) {
    return {QStringLiteral("%1: index %2 beyond length %3").arg(className).arg(index).arg(length)};
}

TextRangeError TextRangeError::rangeBeyondLength(QStringView className, Range range,
                                                 std::int64_t length) {
    return {QStringLiteral("%1: range %2 beyond length %3")
                .arg(className, rangeToString(range))
                .arg(length)};
}

QString rangeToString(Range range) {
    // The second number is the length, not the end: a range from 4 to 7 reads {4, 3}.
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

} // namespace quillmar
