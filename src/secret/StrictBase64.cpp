#include "secret/StrictBase64.h"

namespace quillmar {

namespace {

bool isAlphabetCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

} // namespace

QString StrictBase64::encode(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toBase64());
}

std::optional<QByteArray> StrictBase64::decode(QStringView text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Up to two pads, only at the very end.
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == u'=') {
        ++padding;
    }
    const qsizetype dataLength = text.size() - padding;
    for (qsizetype i = 0; i < dataLength; ++i) {
        if (!isAlphabetCharacter(text[i].unicode())) {
            return std::nullopt;
        }
    }
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    return result.decoded;
}

} // namespace quillmar
