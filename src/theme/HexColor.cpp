/*
 * Reads colour texts in two steps: normalizedHexColor() validates and unifies the spelling, and
 * parseHexColor() converts only its result, so it needs no checks of its own.
 */
#include "theme/HexColor.h"

namespace quillmar {
namespace {

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::optional<QString> normalizedHexColor(QStringView text) {
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#')) {
        // Only one prefix is removed; a second one fails the digit check or the length check.
        digits = digits.mid(1);
    } else if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
        digits = digits.mid(2);
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    for (QChar c : digits) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
    }
    return QStringLiteral("#") + digits.toString().toUpper();
}

std::optional<QColor> parseHexColor(QStringView text) {
    const std::optional<QString> normal = normalizedHexColor(text);
    if (!normal) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(*normal).mid(1);
    // Pairs count from 0: "#FF8000CC" gives 255, 128, 0 and, as pair 3, alpha 204.
    auto component = [&](qsizetype pair) { return digits.mid(pair * 2, 2).toInt(nullptr, 16); };
    const int alpha = digits.size() == 8 ? component(3) : 255;
    return QColor(component(0), component(1), component(2), alpha);
}

} // namespace quillmar
