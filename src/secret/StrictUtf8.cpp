/*
 * Decodes the whole array in one stateless call, so a sequence cut off at its end is an error
 * instead of pending input.
 */
#include "secret/StrictUtf8.h"

#include <QStringDecoder>

namespace quillmar {

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quillmar
