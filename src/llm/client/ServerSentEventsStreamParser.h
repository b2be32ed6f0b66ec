#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace quillmar {

// Turns the bytes of an event-stream body, in chunks that may end anywhere
// (inside a line, between a CR and its LF, inside a UTF-8 character), into
// events, following the event-stream interpretation of the HTML server-sent
// events standard. Lines end at LF, CR LF or a lone CR; a byte-order mark is
// dropped only at the start of the first chunk. An event is dispatched at an
// empty line when it collected data; bytes after the last line end and an
// event without its closing empty line are never delivered.
//
// One parser serves one stream. Callbacks run synchronously inside
// processData, in stream order.
class ServerSentEventsStreamParser {
public:
    struct Event {
        // The last id accepted so far in the stream.
        std::optional<QString> id;
        // The joined data lines, without the final line feed.
        QByteArray data;
        // `data` as UTF-8, or empty when it is not valid UTF-8.
        QString decodedData;
        // The last "event" field, or "message".
        QString eventType;
        // The last valid "retry" since the previous dispatch.
        std::optional<qint64> retry;

        bool operator==(const Event&) const = default;
    };

    // A line that could not be read; the line is dropped and parsing goes on.
    struct ParsingError {
        enum class Kind { DecodingFieldNameFailed, DecodingFieldValueFailed };
        Kind kind = Kind::DecodingFieldNameFailed;
        QByteArray bytes;
        QByteArray line;

        QString localizedDescription() const;
        bool operator==(const ParsingError&) const = default;
    };

    std::function<void(const Event&)> onEventDispatched;
    std::function<void(const ParsingError&)> onError;

    void processData(const QByteArray& chunk);
    // The bytes held back: an unfinished line and the data of an unfinished event.
    qsizetype bufferedBytes() const { return pending_.size() + dataBuffer_.size(); }

private:
    void processLine(const QByteArray& line);
    std::optional<ParsingError> processField(const QString& name, const QByteArray& value,
                                             const QByteArray& line);
    void dispatchEvent();

    bool isFirstChunk_ = true;
    QByteArray dataBuffer_;
    QString eventTypeBuffer_;
    std::optional<qint64> retry_;
    std::optional<QString> lastEventIdBuffer_;
    // The bytes after the last line end, and how far they have been scanned.
    QByteArray pending_;
    qsizetype scanned_ = 0;
};

} // namespace quillmar
