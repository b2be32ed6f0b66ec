#include "platform/core/StrictJson.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QByteArray nested(int levels, const char* inner = "1") {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<JsonReadError::Kind> refusal;
};

// Every parser must agree on every case.
void expectOutcome(const Case& row) {
    SCOPED_TRACE(row.name);
    const auto plain = parseJsonStrictly(row.bytes);
    const auto ordered = parseOrderedJsonStrictly(row.bytes);
    const auto qt = parseQtJsonStrictly(row.bytes);
    if (!row.refusal) {
        EXPECT_TRUE(plain.has_value());
        EXPECT_TRUE(ordered.has_value());
        return;
    }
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
