#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <expected>

namespace quillmar {

// An index or range outside a text. Such a request is a caller's fault; the
// storage changes nothing and answers this error, whose description names the
// storage class, the request and the length.
struct TextRangeError {
    QString description;

    // "<Class>: index 5 beyond length 3"
    static TextRangeError indexBeyondLength(QStringView className, std::int64_t index,
                                            std::int64_t length);
    // "<Class>: range {4, 3} beyond length 6"
    static TextRangeError rangeBeyondLength(QStringView className, Range range,
                                            std::int64_t length);
};

// "{location, length}", the usual written form of a range.
QString rangeToString(Range range);

template <typename T = void> using TextResult = std::expected<T, TextRangeError>;

} // namespace quillmar
