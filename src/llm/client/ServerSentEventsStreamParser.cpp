#include "llm/client/ServerSentEventsStreamParser.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <limits>

namespace quillmar {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char colon = ':';
constexpr char space = ' ';

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // A byte-order mark inside a value is kept as U+FEFF, not skipped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Digits only, fitting a signed 64-bit integer; anything else is ignored.
std::optional<qint64> retryValue(const QByteArray& value) {
    if (value.isEmpty())
        return std::nullopt;
    qint64 result = 0;
    for (const char byte : value) {
        if (byte < '0' || byte > '9')
            return std::nullopt;
        const int digit = byte - '0';
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

} // namespace

QString ServerSentEventsStreamParser::ParsingError::localizedDescription() const {
    if (kind == Kind::DecodingFieldNameFailed)
        //: Error of a streamed AI answer: a line's field name is not UTF-8 text
        return QCoreApplication::translate(
            "ServerSentEventsStreamParser",
            "The server sent a streamed event whose field name is not UTF-8 text.");
    //: Error of a streamed AI answer: an event or id field value is not UTF-8 text
    return QCoreApplication::translate(
        "ServerSentEventsStreamParser",
        "The server sent a streamed event whose event or id is not UTF-8 text.");
}

void ServerSentEventsStreamParser::processData(const QByteArray& chunk) {
    if (isFirstChunk_ && chunk.startsWith("\xEF\xBB\xBF"))
        pending_ += chunk.sliced(3);
    else
        pending_ += chunk;
    isFirstChunk_ = false;

    // A line ends at LF (dropping a CR right before it) or at a CR that
    // another byte follows; a CR at the very end waits for the next chunk,
    // which may begin with its LF. Scanning resumes where the previous chunk
    // stopped, so a long line arriving in many chunks is scanned once.
    qsizetype lineStart = 0;
    const qsizetype size = pending_.size();
    for (qsizetype i = scanned_; i < size; ++i) {
        const char byte = pending_[i];
        if (byte == lf) {
            qsizetype lineEnd = i;
            if (lineEnd > lineStart && pending_[lineEnd - 1] == cr)
                --lineEnd;
            processLine(pending_.sliced(lineStart, lineEnd - lineStart));
            lineStart = i + 1;
        } else if (byte == cr && i + 1 < size && pending_[i + 1] != lf) {
            processLine(pending_.sliced(lineStart, i - lineStart));
            lineStart = i + 1;
        }
    }
    pending_.remove(0, lineStart);
    // A trailing CR is looked at again with the byte that follows it.
    scanned_ = pending_.endsWith(cr) ? pending_.size() - 1 : pending_.size();
}

void ServerSentEventsStreamParser::processLine(const QByteArray& line) {
    if (line.isEmpty()) {
        dispatchEvent();
        return;
    }
    if (line.front() == colon)
        return;
    const qsizetype colonIndex = line.indexOf(colon);
    const QByteArray nameBytes = colonIndex < 0 ? line : line.first(colonIndex);
    QByteArray value = colonIndex < 0 ? QByteArray() : line.sliced(colonIndex + 1);
    if (value.startsWith(space))
        value.remove(0, 1);

    std::optional<ParsingError> error;
    if (const auto name = decodeUtf8(nameBytes))
        error = processField(*name, value, line);
    else
        error = ParsingError{ParsingError::Kind::DecodingFieldNameFailed, nameBytes, line};
    if (error && onError)
        onError(*error);
}

std::optional<ServerSentEventsStreamParser::ParsingError>
ServerSentEventsStreamParser::processField(const QString& name, const QByteArray& value,
                                           const QByteArray& line) {
    if (name == u"event") {
        const auto text = decodeUtf8(value);
        if (!text)
            return ParsingError{ParsingError::Kind::DecodingFieldValueFailed, value, line};
        eventTypeBuffer_ = *text;
    } else if (name == u"data") {
        dataBuffer_ += value;
        dataBuffer_ += lf;
    } else if (name == u"id") {
        if (value.contains('\0'))
            return std::nullopt;
        const auto text = decodeUtf8(value);
        if (!text)
            return ParsingError{ParsingError::Kind::DecodingFieldValueFailed, value, line};
        lastEventIdBuffer_ = *text;
    } else if (name == u"retry") {
        if (const auto retry = retryValue(value))
            retry_ = retry;
    }
    return std::nullopt;
}

void ServerSentEventsStreamParser::dispatchEvent() {
    if (dataBuffer_.isEmpty()) {
        eventTypeBuffer_.clear();
        retry_.reset();
        return;
    }
    if (dataBuffer_.endsWith(lf))
        dataBuffer_.chop(1);
    Event event;
    event.id = lastEventIdBuffer_;
    event.data = std::move(dataBuffer_);
    event.decodedData = decodeUtf8(event.data).value_or(QString());
    event.eventType = eventTypeBuffer_.isEmpty() ? QStringLiteral("message") : eventTypeBuffer_;
    event.retry = retry_;
    dataBuffer_.clear();
    eventTypeBuffer_.clear();
    retry_.reset();
    if (onEventDispatched)
        onEventDispatched(event);
}

} // namespace quillmar
