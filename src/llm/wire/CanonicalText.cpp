#include "llm/wire/CanonicalText.h"

#include <QHashFunctions>

namespace quillmar::wire {

namespace {

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool canonicallyEqual(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // ASCII text is its own canonical form, so unequal ASCII texts stay unequal.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

size_t canonicalHash(const QString& text) {
    if (isAscii(text))
        return qHash(text);
    return qHash(text.normalized(QString::NormalizationForm_C));
}

} // namespace quillmar::wire
