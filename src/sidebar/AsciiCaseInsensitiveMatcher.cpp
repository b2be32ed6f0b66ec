#include "sidebar/AsciiCaseInsensitiveMatcher.h"

#include "sidebar/AsciiFolding.h"

#include <algorithm>

namespace quillmar {

namespace {

char16_t lowered(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

} // namespace

AsciiCaseInsensitiveMatcher::AsciiCaseInsensitiveMatcher(const QString& needle) {
    needle_.reserve(needle.size());
    for (const QChar unit : needle) {
        needle_ += QChar(lowered(unit.unicode()));
    }
    const qsizetype length = needle_.size();
    skip_.fill(std::max<qsizetype>(length, 1));
    for (qsizetype index = 0; index + 1 < length; ++index) {
        skip_[needle_[index].unicode() & 0x7F] = length - 1 - index;
    }
}

bool AsciiCaseInsensitiveMatcher::isAscii(QStringView text) {
    // One pass without early exit, which the compiler vectorizes; most notes
    // are ASCII throughout.
    char16_t any = 0;
    for (const QChar unit : text) {
        any |= unit.unicode();
    }
    return any < 0x80;
}

qsizetype AsciiCaseInsensitiveMatcher::indexIn(QStringView text, qsizetype from) const {
    return find(text, from, lowered);
}

qsizetype AsciiCaseInsensitiveMatcher::indexInFolded(QStringView text, qsizetype from) const {
    return find(text, from, [](char16_t unit) -> char16_t {
        if (unit < 0x80) {
            return lowered(unit);
        }
        // A unit that folds to no ASCII takes a value no needle unit has; so
        // does each half of a surrogate pair.
        const quint8 folded = AsciiFolding::of(unit);
        return folded < 0x80 ? folded : char16_t(0x100 | folded);
    });
}

template <typename Fold>
qsizetype AsciiCaseInsensitiveMatcher::find(QStringView text, qsizetype from, Fold fold) const {
    const qsizetype length = needle_.size();
    if (length == 0) {
        return -1;
    }
    const char16_t* units = text.utf16();
    const char16_t* needle = QStringView(needle_).utf16();
    const char16_t lastUnit = needle[length - 1];
    for (qsizetype position = std::max<qsizetype>(from, 0); position + length <= text.size();) {
        const char16_t probe = fold(units[position + length - 1]);
        if (probe == lastUnit) {
            qsizetype index = length - 2;
            while (index >= 0 && fold(units[position + index]) == needle[index]) {
                --index;
            }
            if (index < 0) {
                return position;
            }
        }
        // A unit beyond ASCII takes the skip of some ASCII unit: never more
        // than the needle's length, so no occurrence is skipped.
        position += skip_[probe & 0x7F];
    }
    return -1;
}

} // namespace quillmar
