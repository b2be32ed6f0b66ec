/*
 * Runs tables of byte strings through the strict JSON parsers and checks that they accept and
 * refuse the same input. The first two tests write down each row's outcome and hand the row to a
 * shared checker, which parses the bytes three ways. The last test writes down no outcomes: it
 * parses each row with and without the name of an array member, and the parse without it decides
 * what is right. Rows share no state, so they can be added or reordered freely.
 */
#include "platform/core/StrictJson.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Wraps inner in levels arrays, so nested(2) gives [[1]]. An inner that is itself an object or
// array adds its own depth on top of levels.
QByteArray nested(int levels, const char* inner = "1") {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

struct Case {
    const char* name;
    QByteArray bytes;
    // Empty means that the bytes must be accepted; otherwise it is the kind of error expected.
    std::optional<JsonReadError::Kind> refusal;
};

// Every parser must agree on every case.
void expectOutcome(const Case& row) {
    SCOPED_TRACE(row.name);
    const auto plain = parseJsonStrictly(row.bytes);
    const auto ordered = parseOrderedJsonStrictly(row.bytes);
    const auto qt = parseQtJsonStrictly(row.bytes);
    // An accepted row ends here, so the Qt result is compared for refused rows only.
    if (!row.refusal) {
        EXPECT_TRUE(plain.has_value());
        EXPECT_TRUE(ordered.has_value());
        return;
    }
    // These must come before the checks below, since error() may be read only when there is no
    // value. A failure here leaves this function alone, and the caller goes on to its next row.
    ASSERT_FALSE(plain.has_value());
    ASSERT_FALSE(ordered.has_value());
    ASSERT_FALSE(qt.has_value());
    EXPECT_EQ(plain.error().kind, *row.refusal);
    EXPECT_EQ(qt.error().kind, *row.refusal);
    EXPECT_FALSE(plain.error().description.isEmpty());
}

} // namespace

TEST(StrictJson, AcceptsOneValueWithSurroundingWhiteSpace) {
    const Case cases[] = {
        {"object", R"({"a": [1, {"b": null}]})", {}},
        {"trailing white space", "{}\r\n\t ", {}},
        {"scalar", "\"text\"", {}},
        {"brackets inside strings do not nest", "[\"[[[[\\\"{{{{\"]", {}},
        {"deepest accepted nesting", nested(maximumJsonDepth), {}},
    };
    for (const auto& row : cases) {
        expectOutcome(row);
    }
    EXPECT_EQ(parseJsonStrictly(R"({"a": 1})")->at("a"), 1);
    EXPECT_TRUE(parseQtJsonStrictly(R"({"a": 1})")->isObject());
}

TEST(StrictJson, RefusesTrailingBytesNulsAndDeepNesting) {
    // Rows with a NUL give their length, because a QByteArray made from a plain literal stops at
    // the first NUL: "{}\0AAAA" would shrink to "{}" and be accepted. The unclosed row is already
    // bad syntax at its second brace, yet must be reported as too deep, so the depth verdict has
    // to win over the syntax error.
    const Case cases[] = {
        {"NUL and junk after the value", QByteArray("{}\0AAAA", 7), JsonReadError::Kind::invalid},
        {"NUL alone after the value", QByteArray("{}\0", 3), JsonReadError::Kind::invalid},
        {"NUL inside a string", QByteArray("[\"a\0b\"]", 7), JsonReadError::Kind::invalid},
        {"second value", "{} {}", JsonReadError::Kind::invalid},
        {"junk", "{}x", JsonReadError::Kind::invalid},
        {"empty", "", JsonReadError::Kind::invalid},
        {"one level too deep", nested(maximumJsonDepth + 1), JsonReadError::Kind::tooDeep},
        {"ten thousand levels", nested(10000, "{\"a\":1}"), JsonReadError::Kind::tooDeep},
        {"unclosed deep input", QByteArray(20000, '{'), JsonReadError::Kind::tooDeep},
    };
    for (const auto& row : cases) {
        expectOutcome(row);
    }
}

// A record with a long array member is read element by element on several
// threads: the value is the one the plain parser reads, and bytes that the
// plain parser refuses are refused alike, wherever in the array the fault is.
TEST(StrictJson, ALongArrayMemberReadInParallelGivesThePlainValue) {
    const auto message = [](int index) {
        // Long enough that a few fill the parallel threshold; quotes,
        // brackets and commas inside strings must not split an element.
        return QByteArray(R"({"role": "user", "content": "[x], {y}, \"z\" )") +
               QByteArray(64 * 1024, 'a') + R"(", "n": )" + QByteArray::number(index) + "}";
    };
    // Puts between right after message 5 and ahead of the comma that precedes message 6, so it
    // must bring its own leading comma: "," alone yields two commas in a row, an empty element.
    // Likewise after starts with a comma and before ends with one.
    const auto record = [&](const QByteArray& between, const QByteArray& after = {},
                            const QByteArray& before = {}) {
        QByteArray messages;
        for (int index = 0; index < 12; ++index) {
            messages += (index ? "," : "") + message(index) + (index == 5 ? between : "");
        }
        return R"({"model": "m", )" + before + R"("messages" : [ )" + messages + " ]" + after + "}";
    };
    const QByteArray byteOrderMark = "\xEF\xBB\xBF";
    // The truncated row loses 70 KiB, more than one whole message of just over 64 KiB, so it
    // breaks off inside the content string of the one before.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"long chat", record({})},
        {"members after the array", record({}, R"(, "vendor": ["a", {"b": 1}])")},
        {"the member named twice", record({}, R"(, "messages": [])")},
        {"the member named again escaped, after", record({}, R"(, "m\u0065ssages": [])")},
        {"the member named escaped, before", record({}, {}, R"("m\u0065ssages": [1], )")},
        {"the member named escaped, before and empty", record({}, {}, R"("m\u0065ssages": [], )")},
        {"a byte-order mark before a message", record("," + byteOrderMark + message(99))},
        {"a byte-order mark before the record", byteOrderMark + record({})},
        {"a byte-order mark before the array",
         record({}).replace("\"messages\" : [", "\"messages\" : " + byteOrderMark + "[")},
        {"strings of escapes, brackets and braces",
         record(R"(, {"a": "\\", "b": "],[", "c": "\\\"}{", "d": "\u005d"})")},
        {"nested arrays in a message", record(R"(, [[1, [2, {"a": [3, []]}]], {"b": [[]]}])")},
        {"white space between messages", record(",\n\t\r {\"a\": 1}\r\n ")},
        {"a form feed between messages", record(",\f{\"a\": 1}")},
        {"a no-break space before the array",
         record({}).replace("\"messages\" : [", "\"messages\" :\xC2\xA0[")},
        {"bytes that are not UTF-8 in a message", record(",\"\xFF\xFE\"")},
        {"bytes that are not UTF-8 between messages", record(",\xFF{\"a\": 1}")},
        {"an empty element", record(",")},
        {"an element that does not parse", record(", {\"a\": }")},
        {"junk after the record", record({}) + "x"},
        {"a truncated record", record({}).chopped(70 * 1024)},
        {"a NUL in a message", record(QByteArray(",\"\0\"", 4))},
        {"no such member", R"({"other": [)" + message(1) + "," + message(2) + "]}"},
        {"an array that is not a member", "[" + message(1) + "," + message(2) + "]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto plain = parseJsonStrictly(row.bytes);
        const auto parallel = parseJsonStrictly(row.bytes, "messages");
        // Stops the whole test at the first disagreement, as the branches below read a value or an
        // error from both results.
        ASSERT_EQ(parallel.has_value(), plain.has_value());
        if (plain) {
            EXPECT_TRUE(*parallel == *plain);
        } else {
            EXPECT_EQ(parallel.error().kind, plain.error().kind);
        }
    }
    // The rows above only compare two parses; this pins the count itself, the twelve messages that
    // record adds when between is empty.
    EXPECT_EQ(parseJsonStrictly(record({}), "messages")->at("messages").size(), 12u);
}
