#include "agents/LineSplitter.h"

#include <QStringDecoder>

namespace quillmar {

QList<QByteArray> LineSplitter::append(QByteArrayView chunk) {
    buffer_.append(chunk);
    QList<QByteArray> lines;
    qsizetype lineStart = 0;
    for (qsizetype feed = buffer_.indexOf('\n', scanned_); feed >= 0;
         feed = buffer_.indexOf('\n', lineStart)) {
        lines.append(buffer_.sliced(lineStart, feed - lineStart));
        lineStart = feed + 1;
    }
    buffer_.remove(0, lineStart);
    scanned_ = buffer_.size();
    return lines;
}

QByteArray LineSplitter::takeRemainder() {
    scanned_ = 0;
    return std::exchange(buffer_, {});
}

std::optional<QString> decodeStrictUTF8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quillmar
