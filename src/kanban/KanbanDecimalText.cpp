/*
 * Writes and reads numbers as text in a form that does not depend on the user's locale.
 */
#include "kanban/KanbanDecimalText.h"

#include <algorithm>
#include <charconv>

namespace quillmar {

QString kanbanDecimalText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    // Nothing but digits and minus signs means a whole number, so 280 becomes "280.0", while "0.5"
    // and "1e+30" stay as they are.
    const bool wholeNumber =
        !text.isEmpty() &&
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() || c == u'-'; });
    if (wholeNumber) {
        text += QStringLiteral(".0");
    }
    return text;
}

std::optional<double> kanbanDecimalValue(const QString& text) {
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // std::from_chars accepts a minus sign but no plus, so a leading plus is skipped first.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The stop test refuses leftovers: "12px" gives none, not 12.
    if (latin.isEmpty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace quillmar
