/*
 * Feeds byte streams to the parser and compares the events and errors that its callbacks report.
 * One table of streams is run whole and then cut at each pair of byte positions, so the same rows
 * check both the grammar and the buffering between chunks. Other tests use random bytes, very long
 * input, and generated text whose expected events come from the eventsource-parser package run in
 * Node. They all go through parseChunks, which makes a new parser for each call, so no buffered
 * bytes or last id pass from one stream to the next.
 */
#include "NodePeer.h"
#include "llm/client/ServerSentEventsStreamParser.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace quillmar {

// GoogleTest finds this printer through the namespace of the event's type, so it has to stand in
// quillmar itself and not in the unnamed namespace below.
void PrintTo(const ServerSentEventsStreamParser::Event& event, std::ostream* out) {
    *out << "Event(type: " << event.eventType.toStdString()
         << ", data: " << event.data.toStdString()
         << ", id: " << event.id.value_or(QStringLiteral("none")).toStdString()
         << ", retry: " << (event.retry ? std::to_string(*event.retry) : "none") << ")";
}

namespace {

using Event = ServerSentEventsStreamParser::Event;
using ParsingError = ServerSentEventsStreamParser::ParsingError;

// Events and errors are kept in separate lists, so a comparison covers the order within each list
// but not how the two were interleaved.
struct Parsed {
    std::vector<Event> events;
    std::vector<ParsingError> errors;
    // Lets a test compare a split run with a whole run in one step, errors included.
    bool operator==(const Parsed&) const = default;
};

// Both callbacks are set before the first chunk is processed, since events are reported while
// processData runs. Nothing tells the parser that the stream has ended, so an event still waiting
// for its empty line does not appear in the result.
Parsed parseChunks(const std::vector<QByteArray>& chunks) {
    Parsed parsed;
    ServerSentEventsStreamParser parser;
    parser.onEventDispatched = [&](const Event& event) { parsed.events.push_back(event); };
    parser.onError = [&](const ParsingError& error) { parsed.errors.push_back(error); };
    for (const auto& chunk : chunks)
        parser.processData(chunk);
    return parsed;
}

Parsed parse(const QByteArray& stream) {
    return parseChunks({stream});
}

// Builds an expected event from its data, giving the same bytes once raw and once decoded. That
// suits only valid UTF-8, which is why the row with an invalid data byte spells out its Event by
// hand.
Event event(const QByteArray& data, const QString& type = QStringLiteral("message"),
            std::optional<QString> id = std::nullopt, std::optional<qint64> retry = std::nullopt) {
    return {std::move(id), data, QString::fromUtf8(data), type, retry};
}

// The compiler passes the length of the literal, so a NUL inside it is kept. The row with a NUL in
// its id needs this, as a conversion from a plain character pointer would end the stream there.
QByteArray operator""_qba(const char* text, size_t size) {
    return QByteArray(text, qsizetype(size));
}

struct StreamCase {
    const char* name;
    QByteArray stream;
    std::vector<Event> events;
    // Rows that leave this out expect no error at all.
    size_t errorCount = 0;
};

// Bytes that are not UTF-8 are handled by where they stand. In a field name or an event value they
// count as one error, and the data that follows is still delivered. In data they are no error: the
// event keeps the raw bytes and has no decoded text.
std::vector<StreamCase> streamCases() {
    // Rows that use bare CR end in a colon because a final CR might be the first half of a CR LF.
    // In "data: a\r\rdata: b\r\r:" the colon settles the last line end, so b is delivered, and
    // being a comment it adds no event of its own.
    return {
        {"OneDataLine", "data: a\n\n", {event("a")}},
        {"TwoDataLinesJoinWithLineFeed", "data: a\ndata: b\n\n", {event("a\nb")}},
        {"NoSpaceAfterColon", "data:a\n\n", {event("a")}},
        {"SecondSpaceStays", "data:  a\n\n", {event(" a")}},
        {"FieldWithoutColonHasEmptyValue", "data\n\n", {event("")}},
        {"EmptyLineWithoutDataForgetsTypeAndRetry",
         "event: x\nretry: 5\n\ndata: a\n\n",
         {event("a")}},
        {"EventTypeAppliesToOneEvent",
         "event: update\ndata: a\n\ndata: b\n\n",
         {event("a", QStringLiteral("update")), event("b")}},
        {"EmptyEventTypeIsMessage", "event:\ndata: a\n\n", {event("a")}},
        {"CommentsAreIgnored", ": data: x\n:\ndata: a\n\n", {event("a")}},
        {"CarriageReturnsEndLines", "data: a\rdata: b\r\r:", {event("a\nb")}},
        {"CrLfEndsLines", "data: a\r\ndata: b\r\n\r\n", {event("a\nb")}},
        {"TwoCarriageReturnsAreTwoLineEnds", "data: a\r\rdata: b\r\r:", {event("a"), event("b")}},
        {"ByteOrderMarkIsDropped",
         "\xEF\xBB\xBF"
         "data: a\n\n",
         {event("a")}},
        {"IdStaysForLaterEvents",
         "id: 7\ndata: a\n\ndata: b\n\nid: 8\ndata: c\n\n",
         {event("a", "message", "7"), event("b", "message", "7"), event("c", "message", "8")}},
        {"IdWithNulIsIgnored",
         "id: 7\ndata: a\n\nid: x\0y\ndata: b\n\n"_qba,
         {event("a", "message", "7"), event("b", "message", "7")}},
        {"RetryAppliesToNextEventOnly",
         "retry: 3000\ndata: a\n\ndata: b\n\n",
         {event("a", "message", std::nullopt, 3000), event("b")}},
        {"InvalidRetriesAreIgnored",
         "retry: 30a\nretry:\nretry: 99999999999999999999\ndata: a\n\n",
         {event("a")}},
        {"LargestRetryIsKept",
         "retry: 9223372036854775807\ndata: a\n\n",
         {event("a", "message", std::nullopt, 9223372036854775807LL)}},
        {"UnknownFieldsAreIgnored", "foo: bar\ndata: a\n\n", {event("a")}},
        {"FieldNameNotUtf8IsReportedOnce", "\xFF\xFE: x\ndata: a\n\n", {event("a")}, 1},
        {"EventValueNotUtf8IsReported", "event: \xFF\ndata: a\n\n", {event("a")}, 1},
        {"DataNotUtf8KeepsBytes", "data: \xFF\n\n", {Event{{}, "\xFF", {}, "message", {}}}},
        {"LastEventWithoutEmptyLineIsNotDelivered", "data: a\n\ndata: b\n", {event("a")}},
        {"TrailingBytesAreNotDelivered", "data: a\n\ndata: b", {event("a")}},
        {"MultibyteText",
         "data: h\xC3\xA9llo \xF0\x9F\x98\x80\n\n",
         {event("h\xC3\xA9llo \xF0\x9F\x98\x80")}},
    };
}

TEST(ServerSentEventsStreamParser, ParsesEveryStreamOfTheTable) {
    for (const auto& row : streamCases()) {
        SCOPED_TRACE(row.name);
        const Parsed parsed = parse(row.stream);
        EXPECT_EQ(parsed.events, row.events);
        EXPECT_EQ(parsed.errors.size(), row.errorCount);
    }
}

// Each stream is cut into three chunks at each pair of positions. The nine bytes of "data: a\n\n"
// alone give 10 * 11 / 2 = 55 splits, so the streams of the table should stay short.
TEST(ServerSentEventsStreamParser, YieldsTheSameEventsWhenSplitAtEveryByteBoundary) {
    for (const auto& row : streamCases()) {
        SCOPED_TRACE(row.name);
        const Parsed whole = parse(row.stream);
        // The bounds include both ends, and second may equal first, so empty chunks are tried at
        // the start, in the middle and at the end.
        for (qsizetype first = 0; first <= row.stream.size(); ++first) {
            for (qsizetype second = first; second <= row.stream.size(); ++second) {
                const Parsed split =
                    parseChunks({row.stream.first(first), row.stream.sliced(first, second - first),
                                 row.stream.sliced(second)});
                // A byte-order mark is only recognised whole at the start of
                // the first chunk.
                if (row.stream.startsWith("\xEF\xBB\xBF") && first < 3)
                    continue;
                ASSERT_EQ(split, whole) << "split at " << first << " and " << second;
            }
        }
    }
}

TEST(ServerSentEventsStreamParser, LineEndingsAgree) {
    // The closing comment marker ends the last CR line, which would otherwise
    // wait for a possible LF.
    const QByteArray lf = "event: e\nid: 1\ndata: a\ndata: b\n\ndata: c\n\n:";
    // The three variants differ in nothing but their line ends, each derived from the LF text.
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    EXPECT_EQ(parse(lf), parse(crlf));
    EXPECT_EQ(parse(lf), parse(cr));
    // The comparisons above would also hold if nothing were parsed, so the count is checked too:
    // one event with the joined lines a and b, and one with c.
    EXPECT_EQ(parse(lf).events.size(), 2u);
}

TEST(ServerSentEventsStreamParser, KeepsAByteOrderMarkOfALaterChunk) {
    const Parsed parsed = parseChunks({"data: a\n\n", "\xEF\xBB\xBF"
                                                      "data: b\n\n"});
    ASSERT_EQ(parsed.events.size(), 1u); // the second line's name is "\uFEFFdata"
    // An empty first chunk uses up the chance to drop a mark, so the one in the second chunk stays
    // part of the field name and no event results.
    EXPECT_EQ(parseChunks({"", "\xEF\xBB\xBF"
                               "data: b\n\n"})
                  .events.size(),
              0u);
}

TEST(ServerSentEventsStreamParser, HandlesALongRunOfLinesInOnePass) {
    QByteArray stream;
    for (int i = 0; i < 20000; ++i)
        stream += "data: " + QByteArray::number(i) + "\n\n";
    // Each number is an event of its own, so a lost or merged one changes the count.
    EXPECT_EQ(parse(stream).events.size(), 20000u);
    // The line with its ends is 200008 bytes and arrives in 28573 pieces of at most 7 bytes. A
    // parser that searched its whole buffer again for each piece would take quadratic time, which
    // shows only as a slow test because no time is measured.
    QByteArray longLine = "data: " + QByteArray(200000, 'x') + "\n\n";
    std::vector<QByteArray> pieces;
    for (qsizetype i = 0; i < longLine.size(); i += 7)
        pieces.push_back(longLine.mid(i, 7));
    EXPECT_EQ(parseChunks(pieces).events.size(), 1u);
}

TEST(ServerSentEventsStreamParser, RandomBytesGiveTheSameEventsHoweverTheyAreSplit) {
    // The letters are those of data, event, id and retry. With the colon, space, line ends,
    // digits, the bytes of a byte-order mark, an invalid byte and NUL, even short random streams
    // often reach the special cases.
    static const char alphabet[] = {'d', 'a', 't', ':', ' ', '\r',   '\n',   'e',    'v',    'n',
                                    'i', 'r', 'y', '0', '9', '\xFF', '\xEF', '\xBB', '\xBF', '\0'};
    // A fixed seed makes a failing round come back on the next run.
    QRandomGenerator random(42);
    for (int round = 0; round < 3000; ++round) {
        QByteArray stream;
        // The length is drawn once and lies between 0 and 199, so empty streams occur as well.
        for (int i = int(random.bounded(200)); i > 0; --i)
            stream += alphabet[random.bounded(int(sizeof alphabet))];
        std::vector<QByteArray> chunks;
        // Chunks are 1 to 8 bytes long. The last may be cut short by the end of the stream, in
        // which case the position runs past the end and the loop stops.
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype size = 1 + qsizetype(random.bounded(8));
            chunks.push_back(stream.mid(at, size));
            at += size;
        }
        if (stream.startsWith("\xEF\xBB\xBF") && !chunks.empty() && chunks.front().size() < 3)
            continue; // a mark is only recognised whole in the first chunk
        // The stream is printed as hex since it may hold NUL, line ends and invalid UTF-8.
        ASSERT_EQ(parseChunks(chunks), parse(stream)) << stream.toHex().toStdString();
    }
}

// Random streams of valid UTF-8 built from a vocabulary of lines and line
// endings, for the comparison with the npm package.
QString randomStream(QRandomGenerator& random) {
    // The last text is empty, which yields fields with a colon but no value.
    static const QStringList texts = {QStringLiteral("a"),
                                      QStringLiteral("hello world"),
                                      QStringLiteral("{\"k\": 1}"),
                                      QStringLiteral(" x: y"),
                                      QStringLiteral("h\u00e9 \u65e5\u672c"),
                                      QStringLiteral("\U0001F600"),
                                      QString()};
    static const QStringList endings = {QStringLiteral("\n"), QStringLiteral("\r\n"),
                                        QStringLiteral("\r")};
    QString stream;
    const int lines = 1 + int(random.bounded(30));
    for (int i = 0; i < lines; ++i) {
        const QString text = texts[random.bounded(texts.size())];
        // Of nine equally likely outcomes, three give a data field with a colon, one a bare data
        // field and two an empty line, so events are completed often enough to compare.
        switch (random.bounded(9)) {
        case 0:
        case 1:
            stream += QStringLiteral("data: ") + text;
            break;
        case 2:
            stream += QStringLiteral("data:") + text;
            break;
        case 3:
            stream +=
                QStringLiteral("event: ") + (text.isEmpty() ? QString() : QStringLiteral("up"));
            break;
        case 4:
            stream += QStringLiteral("id: ") + QString::number(random.bounded(100));
            break;
        case 5:
            stream += QStringLiteral(": comment ") + text;
            break;
        case 6:
            stream += QStringLiteral("data");
            break;
        default:
            break; // an empty line
        }
        // The ending is drawn anew for each line, so one stream mixes all three. A line ended by
        // CR and followed by an empty line ended by LF forms a single CR LF, and no event is
        // completed there.
        stream += endings[random.bounded(endings.size())];
    }
    return stream;
}

TEST(ServerSentEventsStreamParser, AgreesWithEventsourceParserOnGeneratedStreams) {
    // Without the package there is nothing to compare with, so the test ends early.
    if (!test::requireNodePackage(QStringLiteral("eventsource-parser")))
        return;
    QRandomGenerator random(20261213);
    QJsonArray input;
    std::vector<QByteArray> streams;
    for (int i = 0; i < 400; ++i) {
        const QString text = randomStream(random);
        std::vector<int> offsets;
        // Up to three offsets, each from 0 to the length of the text inclusive. They count UTF-16
        // units, the unit in which both QString and JavaScript strings are indexed.
        for (int s = int(random.bounded(4)); s > 0; --s)
            offsets.push_back(int(random.bounded(text.size() + 1)));
        // Offsets are drawn in any order but describe successive cuts, so they are sorted; equal
        // ones may remain.
        std::sort(offsets.begin(), offsets.end());
        QJsonArray splits;
        for (const int offset : offsets)
            splits.append(offset);
        input.append(QJsonObject{{"text", text}, {"splits", splits}});
        streams.push_back(text.toUtf8());
    }
    test::TemporaryFolder folder;
    const QString inputPath =
        folder.write(QStringLiteral("streams.json"), QJsonDocument(input).toJson());
    const QJsonArray expected =
        QJsonDocument::fromJson(test::runNode({test::testDataPath(QStringLiteral(
                                                   "peers/eventsource-parser-events.mjs")),
                                               inputPath}))
            .array();
    // A Node run whose output is not a JSON array gives an empty array, which stops the test here
    // before the results are indexed.
    ASSERT_EQ(expected.size(), qsizetype(streams.size()));

    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(streams[i].toStdString());
        // Our own splits, at byte offsets that may fall inside a character.
        std::vector<QByteArray> chunks;
        // The chunk size depends on the stream's index: stream 7 is fed in pieces of 1 + 7 % 5 = 3
        // bytes.
        for (qsizetype at = 0; at < streams[i].size(); at += 1 + qsizetype(i % 5))
            chunks.push_back(streams[i].mid(at, 1 + qsizetype(i % 5)));
        const Parsed ours = parseChunks(chunks);
        const QJsonArray theirs = expected[qsizetype(i)].toArray();
        // Equal counts are required before the events are paired by index.
        ASSERT_EQ(qsizetype(ours.events.size()), theirs.size());
        for (qsizetype e = 0; e < theirs.size(); ++e) {
            const QJsonObject their = theirs[e].toObject();
            const Event& our = ours.events[size_t(e)];
            EXPECT_EQ(our.decodedData, their["data"].toString());
            // The package leaves the event name null where the stream gave none, while our parser
            // reports the default "message".
            EXPECT_EQ(our.eventType, their["event"].isNull() ? QStringLiteral("message")
                                                             : their["event"].toString());
            // The package forgets the id after each event; the standard keeps
            // the last one, so ids are compared where the event set its own.
            if (!their["id"].isNull()) {
                EXPECT_EQ(our.id, their["id"].toString());
            }
        }
    }
}

} // namespace
} // namespace quillmar
