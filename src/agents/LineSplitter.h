#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace quillmar {

// Splits a byte stream into lines at line feeds (0x0A) on the raw bytes, so a
// chunk may end anywhere, even inside a UTF-8 character; lines are decoded
// only once whole. A carriage return before the line feed stays in the line.
// A line that grows past PeerBufferLimit without its line feed overflows the
// splitter: it drops what it holds and takes nothing more, and its owner ends
// the peer with the bound's message.
class LineSplitter {
public:
    // Appends chunk and returns the lines it completed, without line feeds.
    // Each byte is scanned once, so a long line arriving in many chunks stays
    // linear.
    QList<QByteArray> append(QByteArrayView chunk);
    // The bytes after the last line feed; the splitter is empty afterwards.
    QByteArray takeRemainder();
    bool overflowed() const { return overflowed_; }

private:
    bool overflowed_ = false;
    QByteArray buffer_;
    qsizetype scanned_ = 0;
};

} // namespace quillmar
