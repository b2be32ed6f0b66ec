/*
 * Runs Qt's UTF-8 decoder once over the whole input and discards the text if it met an error.
 */
#include "platform/core/StrictUtf8.h"

#include <QStringDecoder>

namespace quillmar {

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes, InitialByteOrderMark mark) {
    // Stateless makes a sequence cut off at the end an error, not state awaiting more bytes.
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (mark == InitialByteOrderMark::keep) {
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    // decode() is lazy: converting to QString does the work, so hasError() must come after.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quillmar
