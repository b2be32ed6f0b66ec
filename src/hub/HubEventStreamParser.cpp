/*
 * Cuts a byte stream into lines and gathers event and data fields until an empty line emits them.
 * Incomplete lines and unfinished blocks stay in the members between calls. After an overflow,
 * reset() is needed before parsing anew.
 */
#include "hub/HubEventStreamParser.h"

namespace quillmar {

namespace {

QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

HubEventStreamParser::Result HubEventStreamParser::append(const QByteArray& chunk) {
    Result result;
    buffer_.append(chunk);
    // The limit covers kept bytes plus the new chunk: 60,000 and 6,000 overflow, even if the chunk
    // holds complete lines.
    if (buffer_.size() > maximumBufferBytes) {
        result.overflow = true;
        return result;
    }
    qsizetype start = 0;
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n', start)) {
        qsizetype lineEnd = end;
        if (lineEnd > start && buffer_[lineEnd - 1] == '\r')
            --lineEnd;
        // Decoding whole lines only keeps a character split between chunks intact.
        const QString line = QString::fromUtf8(buffer_.sliced(start, lineEnd - start));
        start = end + 1;
        if (line.isEmpty()) {
            // An empty line emits an event even when no field came before it, with name and data
            // empty.
            result.events.push_back({event_, data_});
            event_.clear();
            data_.clear();
        } else if (line.startsWith(u"event:")) {
            event_ = trimmedSpacesAndTabs(line.sliced(6));
        } else if (line.startsWith(u"data:")) {
            data_ += line.sliced(5).toUtf8() + '\n';
            if (data_.size() > maximumBufferBytes) {
                result.overflow = true;
                break;
            }
        }
    }
    buffer_.remove(0, start);
    return result;
}

void HubEventStreamParser::reset() {
    buffer_.clear();
    event_.clear();
    data_.clear();
}

} // namespace quillmar
