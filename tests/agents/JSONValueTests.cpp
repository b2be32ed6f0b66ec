/*
 * Feeds JSON text and untyped Qt values to the JSON value type, then to the message and tool
 * decoders built on it, and compares the results with typed values or exact text. Decoding
 * failures show up as empty optionals, so a refused input is checked with a plain false. Encoding
 * is checked in both directions: first against literal text, then by decoding that text again. The
 * cases share no state and can run in any order.
 */
#include "agents/JSONValue.h"
#include "agents/MCPMessage.h"
#include "agents/MCPTool.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// On a failed parse this records a non-fatal failure with the text and returns a null value, so
// the caller's comparison still runs. That makes the expectation inside the helper essential for
// the "null" row, where a failed parse would otherwise look like a match.
JSONValue parsed(const char* json) {
    const auto value = JSONValue::parse(QByteArrayView(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value.value_or(JSONValue());
}

TEST(JSONValue, DecodesEachKindAndKeepsBooleansApartFromNumbers) {
    struct Row {
        const char* json;
        JSONValue expected;
    };
    // Numbers with an integral value compare equal to integers however they are spelled: "3.0"
    // equals 3 and "1e3" equals 1000. 18446744073709551615 is 2^64 - 1, above the largest qint64,
    // so it is expected as a double, while the smallest qint64 must stay exact.
    const Row rows[] = {
        {"null", JSONValue()},
        {"true", true},
        {"false", false},
        {"1", 1},
        {"0", 0},
        {"3", 3},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"3.0", 3},
        {"1e3", 1000},
        {"3.5", 3.5},
        {"18446744073709551615", 18446744073709551615.0},
        {"\"3\"", "3"},
        {"\"\"", ""},
        {"[1, \"s\", null, {\"k\": true}]",
         JSONValue::Array{1, "s", JSONValue(), JSONValue::Object{{"k", true}}}},
        {"{}", JSONValue::Object{}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parsed(row.json), row.expected) << row.json;
    }
    // The kinds are asked for directly, because a comparison that treated true and 1 as equal
    // would let a mix-up pass the table above.
    EXPECT_EQ(parsed("[1, true]").arrayValue()->at(1).kind(), JSONValue::Kind::Bool);
    EXPECT_EQ(parsed("[1, true]").arrayValue()->at(0).kind(), JSONValue::Kind::Int);
    // Input that ends inside an array gives no value at all, not the part read so far.
    EXPECT_FALSE(JSONValue::parse("[1,"));
}

TEST(JSONValue, EncodesWithoutWrapperAndRoundTrips) {
    const JSONValue value = JSONValue::Object{{"flag", true},
                                              {"one", 1},
                                              {"zero", 0},
                                              {"half", 0.5},
                                              {"list", JSONValue::Array{false, JSONValue(), "x"}},
                                              {"empty", JSONValue::Object{}}};
    // The members were given as flag, one, zero and so on, but the text has them sorted by key.
    // Kinds must survive too: true is not written as 1, nor 0 as false.
    EXPECT_EQ(value.compactJSON(),
              R"({"empty":{},"flag":true,"half":0.5,"list":[false,null,"x"],"one":1,"zero":0})");
    EXPECT_EQ(JSONValue::parse(value.compactJSON()), value);
}

TEST(JSONValue, ConvertsUntypedValuesKeepingKinds) {
    // Besides plain values, the map holds a string list, which must become an ordinary array, and
    // a date and raw bytes, for which JSON has no kind. Those two turn into null under their keys;
    // they are not dropped and do not fail the whole conversion. The current time therefore never
    // reaches a comparison.
    const QVariantMap untyped{{"bool", true},
                              {"int", 1},
                              {"zero", qint64{0}},
                              {"double", 2.5},
                              {"text", QStringLiteral("t")},
                              {"list", QVariantList{false, 7}},
                              {"strings", QStringList{"a"}},
                              {"null", QVariant::fromValue(nullptr)},
                              {"date", QDateTime::currentDateTimeUtc()},
                              {"data", QByteArray("raw")}};
    const JSONValue value = JSONValue::fromAny(untyped);
    const JSONValue expected = JSONValue::Object{{"bool", true},
                                                 {"int", 1},
                                                 {"zero", 0},
                                                 {"double", 2.5},
                                                 {"text", "t"},
                                                 {"list", JSONValue::Array{false, 7}},
                                                 {"strings", JSONValue::Array{"a"}},
                                                 {"null", JSONValue()},
                                                 {"date", JSONValue()},
                                                 {"data", JSONValue()}};
    EXPECT_EQ(value, expected);

    // And back: booleans come back as Bool, numbers as numbers.
    const QVariantMap back = *value.dictionaryValue();
    EXPECT_EQ(back.value("bool").typeId(), QMetaType::Bool);
    // The int went in as a 32-bit value but comes back as LongLong, so callers must not expect the
    // original integer width.
    EXPECT_EQ(back.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.value("zero").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.value("double").typeId(), QMetaType::Double);
    EXPECT_EQ(back.value("list").toList().at(0).typeId(), QMetaType::Bool);
    EXPECT_EQ(back.value("null").typeId(), QMetaType::Nullptr);
    // Converting a second time changes nothing: the date and the bytes became null the first time
    // and stay null.
    EXPECT_EQ(JSONValue::fromAny(back), JSONValue::fromAny(untyped));
}

TEST(JSONValue, DictionaryValueOnlyForObjects) {
    // An empty object yields an empty map, while an array or null yields no map, so callers can
    // tell "no members" from "not an object".
    EXPECT_EQ(JSONValue(JSONValue::Object{}).dictionaryValue(), QVariantMap());
    EXPECT_FALSE(JSONValue(JSONValue::Array{}).dictionaryValue());
    EXPECT_FALSE(JSONValue().dictionaryValue());
}

TEST(MCPMessage, DecodesResponsesByTheRules) {
    const auto response = MCPMessage::decode(R"({"jsonrpc":"2.0","id":"7","result":{}})");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->id, QStringLiteral("7"));
    EXPECT_EQ(response->result, JSONValue(JSONValue::Object{}));

    // An explicit null result is still a valid message, but its result reads as absent.
    const auto nullResult = MCPMessage::decode(R"({"jsonrpc":"2.0","id":"1","result":null})");
    ASSERT_TRUE(nullResult);
    EXPECT_FALSE(nullResult->result);

    // The unknown member "extra" does not make the message invalid, and the error's optional data
    // is kept.
    const auto failure = MCPMessage::decode(
        R"({"jsonrpc":"2.0","id":"2","error":{"code":-32602,"message":"bad","data":[1]},"extra":1})");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, (MCPError{-32602, "bad", JSONValue::Array{1}}));

    // Each text breaks one rule: a numeric id, no version member, an error without a code, an
    // error without a message, a fractional code, a method that is not a string, an array at the
    // top, and text that is not JSON.
    const char* rejected[] = {
        R"({"jsonrpc":"2.0","id":7,"result":{}})",
        R"({"id":"7","result":{}})",
        R"({"jsonrpc":"2.0","id":"7","error":{"message":"m"}})",
        R"({"jsonrpc":"2.0","id":"7","error":{"code":1}})",
        R"({"jsonrpc":"2.0","id":"7","error":{"code":1.5,"message":"m"}})",
        R"({"jsonrpc":"2.0","method":5})",
        R"([])",
        R"(not json)",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(MCPMessage::decode(QByteArrayView(text))) << text;
    }
}

TEST(MCPMessage, EncodesOnlyPresentMembers) {
    MCPMessage notification;
    notification.method = QStringLiteral("notifications/initialized");
    // With no id, params, result or error set, none of them may appear, not even as null.
    EXPECT_EQ(notification.encoded(), R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

    MCPMessage request;
    request.id = QStringLiteral("1");
    request.method = QStringLiteral("tools/call");
    request.params = JSONValue::Object{{"arguments", JSONValue::Object{{"a", 1}, {"b", true}}}};
    // The comparison is by exact text, so the order of the outer members counts: version, id,
    // method, params.
    EXPECT_EQ(
        request.encoded(),
        R"({"jsonrpc":"2.0","id":"1","method":"tools/call","params":{"arguments":{"a":1,"b":true}}})");
    EXPECT_EQ(MCPMessage::decode(request.encoded()), request);
}

TEST(MCPTool, DecodesWithAndWithoutDescription) {
    // The unknown "title" is dropped on decoding, so it is missing when the tool is written back.
    // The enabeld flag starts as true without any member in the JSON, and toJSON leaves it out.
    const auto tool = MCPTool::fromJSON(
        parsed(R"({"name":"n","description":"d","inputSchema":{"type":"object"},"title":"T"})"));
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->enabeld);
    EXPECT_EQ(tool->toJSON(),
              parsed(R"({"name":"n","description":"d","inputSchema":{"type":"object"}})"));

    const auto undocumented = MCPTool::fromJSON(parsed(R"({"name":"n","inputSchema":{}})"));
    ASSERT_TRUE(undocumented);
    EXPECT_EQ(undocumented->description, QString());

    // Name and schema are required. A description may be missing, as above, but one of the wrong
    // type makes the whole tool invalid.
    EXPECT_FALSE(MCPTool::fromJSON(parsed(R"({"inputSchema":{}})")));
    EXPECT_FALSE(MCPTool::fromJSON(parsed(R"({"name":"n"})")));
    EXPECT_FALSE(MCPTool::fromJSON(parsed(R"({"name":"n","description":3,"inputSchema":{}})")));
}

} // namespace
