/*
 * Builds a form-data body by appending the written entries in list order and then the closing
 * boundary. buildBody tests each entry for missing content before it writes anything of it, and
 * valueText turns a value into its text, with doubleText handling the floating-point ones. The
 * boundary must not occur in the bytes of a part; the builder does not look for it there.
 */
#include "llm/endpoints/MultipartFormData.h"

#include <charconv>
#include <cmath>

namespace quillmar {

namespace {

constexpr char crlf[] = "\r\n";

QByteArray doubleText(double value) {
    // NaN and infinity are handled before to_chars because their text has neither '.' nor 'e':
    // infinity would leave the last step as "inf.0".
    if (std::isnan(value))
        return QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("inf") : QByteArrayLiteral("-inf");
    // Fixed notation between 1e-4 and 1e16, exponent notation outside, each
    // with the fewest digits that read back the same value.
    const double magnitude = std::fabs(value);
    // Zero needs its own test, as it lies below 1e-4 and would otherwise come out as "0e+00".
    const auto format = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)
                            ? std::chars_format::fixed
                            : std::chars_format::scientific;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QByteArray text(buffer, result.ptr - buffer);
    // Fixed notation writes one as "1", which becomes "1.0" here; 1e16 is already "1e+16" and
    // stays.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

} // namespace

MultipartFormDataBodyBuilder::MultipartFormDataBodyBuilder(
    QString boundary, std::vector<MultipartFormDataEntry> entries)
    : boundary_(std::move(boundary))
    , entries_(std::move(entries)) {}

QByteArray MultipartFormDataBodyBuilder::valueText(const MultipartFormDataEntry::Value& value) {
    return std::visit(
        [](const auto& held) -> QByteArray {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, QString>)
                return held.toUtf8();
            else if constexpr (std::is_same_v<T, bool>)
                return held ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
            else if constexpr (std::is_same_v<T, qint64>)
                return QByteArray::number(held);
            else
                return doubleText(held);
        },
        value);
}

QByteArray MultipartFormDataBodyBuilder::buildBody() const {
    const QByteArray boundaryLine = "--" + boundary_.toUtf8() + crlf;
    QByteArray body;
    for (const auto& entry : entries_) {
        if (const auto* file = std::get_if<MultipartFormDataEntry::File>(&entry.entry)) {
            if (!file->fileName || !file->fileData)
                continue;
            body += boundaryLine;
            body += "Content-Disposition: form-data; name=\"" + file->paramName.toUtf8() +
                    "\"; filename=\"" + file->fileName->toUtf8() + "\"" + crlf;
            body += "Content-Type: " + file->contentType.toUtf8() + crlf + crlf;
            // Appended by its size, so zero bytes inside a binary file are kept.
            body += *file->fileData;
            body += crlf;
        } else {
            const auto& string = std::get<MultipartFormDataEntry::String>(entry.entry);
            // Tests for an absent value, not an empty one: an empty string still gets a part, with
            // an empty body.
            if (!string.value)
                continue;
            body += boundaryLine;
            body += "Content-Disposition: form-data; name=\"" + string.paramName.toUtf8() + "\"" +
                    crlf + crlf;
            body += valueText(*string.value) + crlf;
        }
    }
    // Written even when no entry was, so the body is then just this line.
    body += "--" + boundary_.toUtf8() + "--" + crlf;
    return body;
}

} // namespace quillmar
