/*
 * Gathers chunks in buffer_, cuts finished lines off its front and keeps the unfinished tail for
 * the next call.
 */
#include "agents/LineSplitter.h"

#include "platform/core/PeerBufferLimit.h"

namespace quillmar {

QList<QByteArray> LineSplitter::append(QByteArrayView chunk) {
    if (overflowed_) {
        return {};
    }
    buffer_.append(chunk);
    QList<QByteArray> lines;
    qsizetype lineStart = 0;
    // Bytes before scanned_ are known to hold no feed, so the first search skips them; later
    // searches start just after the feed found.
    for (qsizetype feed = buffer_.indexOf('\n', scanned_); feed >= 0;
         feed = buffer_.indexOf('\n', lineStart)) {
        lines.append(buffer_.sliced(lineStart, feed - lineStart));
        lineStart = feed + 1;
    }
    buffer_.remove(0, lineStart);
    scanned_ = buffer_.size();
    if (buffer_.size() > PeerBufferLimit::bytes()) {
        overflowed_ = true;
        buffer_ = QByteArray();
        scanned_ = 0;
    }
    return lines;
}

QByteArray LineSplitter::takeRemainder() {
    scanned_ = 0;
    return std::exchange(buffer_, {});
}

} // namespace quillmar
