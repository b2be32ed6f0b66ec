#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace quillmar {

// Reads the Hub's event stream, a server-sent event stream in which only the
// event name and the data lines matter. Chunks may end anywhere, inside a line
// or a UTF-8 character. Only a line feed ends a line (a carriage return before
// it is dropped, a lone one stays in the line); "event:" names are trimmed of
// spaces and tabs, "data:" lines are kept untrimmed and each followed by a
// line feed; every other line (comments, "id:", "retry:") is ignored. An empty
// line ends the block.
//
// Both the unconsumed bytes and the data of one block are bounded, so that a
// misbehaving server cannot make the client grow without limit: a chunk that
// brings either over the limit ends parsing with overflow set, and the stream
// must be dropped. The events of that chunk dispatched before the overflow are
// still returned; a chunk that overflows the unconsumed bytes is not parsed at all.
//
// The server-sent events parser of the LLM client does not serve here: it ends
// lines at a lone carriage return, drops the space after the colon and has no
// bounds, all of which this stream's contract rules out.
class HubEventStreamParser {
public:
    // 65,536 bytes for the unconsumed buffer and for one block's data.
    static constexpr qsizetype maximumBufferBytes = 65536;

    struct Event {
        QString name;
        QByteArray data;
    };

    struct Result {
        std::vector<Event> events;
        bool overflow = false;
    };

    Result append(const QByteArray& chunk);
    // Forgets everything read so far; done for every new connection.
    void reset();

private:
    QByteArray buffer_;
    QString event_;
    QByteArray data_;
};

} // namespace quillmar
