/*
 * Tests the wire layer through the sample records: nesting limits, encoding, equality and hashing,
 * error texts, parsing options and use from several threads. Most tests decode a small JSON text
 * or build a value, then compare exact bytes or exact error fields, so a change in wording or key
 * order shows up here. The final part changes valid documents at random and checks a general rule:
 * whatever decodes must encode to JSON that decodes to an equal value. Its random helpers work on
 * Json trees directly, through decodeJson and encodeJson, without going through text.
 */
#include "SampleRecords.h"
#include "llm/wire/CanonicalText.h"
#include "llm/wire/Decoder.h"
#include "llm/wire/Wire.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace quillmar::wire {
namespace {

using namespace quillmar::wire::sample;

// Returns the raw bytes, so spacing and key order count in comparisons. A failed encode is
// reported and gives an empty array, which lets the rest of the test run.
QByteArray encoded(const auto& value) {
    const auto bytes = encode(value);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(QByteArray());
}

TEST(WireNesting, DocumentNestedPastTheCapFailsCleanly) {
    // The depth is far beyond the cap of 256, so the limit has to take effect while reading.
    // Recursing through all 100000 levels first could exhaust the stack before an error was
    // returned.
    const int depth = 100000;
    const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
    const auto decoded = decode<FreeFormValue>(text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, DecodingError::Kind::DataCorrupted);
    EXPECT_EQ(decoded.error().debugDescription,
              QStringLiteral("The value is nested deeper than 256 levels."));
}

TEST(WireNesting, BytesAfterTheValueFail) {
    // The explicit length 8 keeps the zero byte and the four letters after it; without it the
    // QByteArray would end at the zero and hold just the valid "[1]". The second text has a
    // complete value followed by another one, which must fail as well.
    for (const QByteArray& text : {QByteArray("[1]\0AAAA", 8), QByteArray("[1] [2]")}) {
        const auto decoded = decode<FreeFormValue>(text);
        ASSERT_FALSE(decoded.has_value()) << text.toStdString();
        EXPECT_EQ(decoded.error().kind, DecodingError::Kind::DataCorrupted);
    }
}

TEST(WireNesting, InMemoryDocumentNestedPastTheCapFailsCleanly) {
    // This tree is built in memory, so no text parser sees it and the decoder has to enforce the
    // depth limit itself. Moving json into the new array avoids copying the whole tree in each
    // round.
    Json json = Json::array();
    for (int i = 0; i < 20000; ++i)
        json = Json::array({std::move(json)});
    const auto decoded = decodeJson<SampleFreeForm>(Json::object({{"value", std::move(json)}}));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, DecodingError::Kind::DataCorrupted);
    // The path is one step longer than the cap, which shows that the decoder stopped there and did
    // not descend all 20000 levels.
    EXPECT_EQ(decoded.error().codingPath.size(), size_t(Decoder::maximumDepth + 1));
}

TEST(WireNesting, DocumentsWithinTheCapDecode) {
    // 200 levels are below the cap of 256. The input has no spaces, so the encoded bytes can be
    // compared with it directly.
    const int depth = 200;
    const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
    const auto decoded = decode<FreeFormValue>(text);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().debugText().toStdString();
    EXPECT_EQ(encoded(*decoded), text);
}

TEST(WireEnumerations, RawValuesCasesAndLookUp) {
    EXPECT_EQ(rawValue(SampleImage::DetailPayload::_auto), QStringLiteral("auto"));
    EXPECT_EQ(fromRawValue<SampleImage::DetailPayload>(QStringLiteral("high")),
              SampleImage::DetailPayload::high);
    // Look-up needs the exact raw value: neither different case nor the C++ name _auto is
    // accepted.
    EXPECT_EQ(fromRawValue<SampleImage::DetailPayload>(QStringLiteral("High")), std::nullopt);
    EXPECT_EQ(fromRawValue<SampleImage::DetailPayload>(QStringLiteral("_auto")), std::nullopt);
    const std::vector<SampleMessage::Role> roles = {
        SampleMessage::Role::system, SampleMessage::Role::user, SampleMessage::Role::assistant,
        SampleMessage::Role::tool};
    EXPECT_EQ(allCases<SampleMessage::Role>(), roles);
    EXPECT_EQ(rawValue(SampleText::_TypePayload::text), QStringLiteral("text"));
}

TEST(WireEncoding, AbsentOptionalsAreLeftOutAndRequiredOnesWritten) {
    const SampleMessage message{.role = SampleMessage::Role::assistant};
    EXPECT_EQ(encoded(message), R"({"role":"assistant"})");
    // An optional that holds an empty value is not an absent one. The default QString is written
    // as "" and the empty vector as [], while the message above, with both unset, writes just its
    // role.
    const SampleMessage empty{.role = SampleMessage::Role::user,
                              .content = QString(),
                              .toolCalls = std::vector<SampleToolCall>{}};
    EXPECT_EQ(encoded(empty), R"({"role":"user","content":"","tool_calls":[]})");
}

TEST(WireEncoding, NullablePayloadBuiltWithValue1DiffersFromOneDecodedFromTheSameText) {
    const SampleNullableString built{.value1 = QStringLiteral("x")};
    EXPECT_EQ(encoded(built), R"("x")");
    const auto decoded = decode<SampleNullableString>(R"("x")");
    ASSERT_TRUE(decoded.has_value());
    // The free-form member took the string too, and this extra member is what makes the decoded
    // value unequal to the built one.
    EXPECT_TRUE(decoded->value2.has_value());
    EXPECT_FALSE(built == *decoded);
}

TEST(WireEncoding, AnyOfWritesEveryPresentRecordIntoOneObject) {
    // Both records write "type". The image comes second, so its value replaces "text", but the key
    // stays in first place where the text record put it.
    const SampleOutput output{
        .value1 = SampleText{.text = QStringLiteral("a")},
        .value2 = SampleImage{.url = {.value1 = QStringLiteral("u")}},
    };
    EXPECT_EQ(encoded(output), R"({"type":"image","text":"a","url":"u"})");
    EXPECT_EQ(encoded(SampleOutput{}), "null");
}

TEST(WireEncoding, FreeFormScalarBesideARecordIsNotWritten) {
    // The URL has no string, just a free-form object, and that object becomes the value of "url"
    // without any wrapper.
    const SampleImage image{.url = {.value2 = FreeFormValue(FreeFormObject{{"k", 1}})}};
    EXPECT_EQ(encoded(image), R"({"type":"image","url":{"k":1}})");
    const SampleNullableString onlyFreeForm{.value2 = FreeFormValue(true)};
    EXPECT_EQ(encoded(onlyFreeForm), "true");
}

TEST(WireEncoding, KeyedFormWrapsEveryLevel) {
    const SampleEvent event{.value =
                                SampleSubEvent{.value = SampleText{.text = QStringLiteral("d")}}};
    // Each keyed level adds two layers, the name of the case and "_0". With two such levels, the
    // text record lies four keys deep.
    EXPECT_EQ(encoded(event), R"({"nested":{"_0":{"delta":{"_0":{"type":"text","text":"d"}}}}})");
}

TEST(WireEncoding, NumbersJsonCannotHoldFailToEncode) {
    const SampleNumbers numbers{.ratio = std::numeric_limits<double>::quiet_NaN()};
    const auto bytes = encode(numbers);
    ASSERT_FALSE(bytes.has_value());
    // The error names the member at fault, not merely the record. For the array below the path is
    // an index: the 1 at [0] is fine and the infinity at [1] fails.
    EXPECT_EQ(bytes.error().pathText(), QStringLiteral("ratio"));
    EXPECT_EQ(bytes.error().debugDescription,
              QStringLiteral("Unable to encode Double.nan directly in JSON."));

    const FreeFormValue array(FreeFormValue::Array{1, std::numeric_limits<double>::infinity()});
    const auto arrayBytes = encode(array);
    ASSERT_FALSE(arrayBytes.has_value());
    EXPECT_EQ(arrayBytes.error().pathText(), QStringLiteral("[1]"));
}

TEST(WireEncoding, PrettyPrintingIndents) {
    // The second argument is the number of spaces per level; the calls without it write compact
    // JSON.
    const auto bytes = encode(SampleLabel{.text = QStringLiteral("t")}, 2);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, "{\n  \"text\": \"t\"\n}");
}

TEST(WireValues, EqualValuesHashAlikeInHashedContainers) {
    QSet<SampleText> texts;
    // The first two texts look the same but differ in code points: one has a single é, the other
    // an e followed by a combining accent. They count as equal and must hash alike, or the set
    // would hold three entries instead of two.
    texts.insert(SampleText{.text = QStringLiteral("caf\u00e9")});
    texts.insert(SampleText{.text = QStringLiteral("cafe\u0301")});
    texts.insert(SampleText{.text = QStringLiteral("cafe")});
    EXPECT_EQ(texts.size(), 2);

    // The same members are given in a different order, and neither equality nor the hash may
    // depend on it. The order inside the array is kept the same.
    const FreeFormValue a(FreeFormObject{{"a", 1}, {"b", FreeFormValue::Array{2.5, "x"}}});
    const FreeFormValue b(FreeFormObject{{"b", FreeFormValue::Array{2.5, "x"}}, {"a", 1}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // An integer 3 and a floating-point 3.0 are different kinds of free-form value, and the hash
    // tells them apart.
    EXPECT_NE(qHash(FreeFormValue(qint64(3))), qHash(FreeFormValue(3.0)));
}

TEST(WireValues, OptionalPresenceTakesPartInEqualityAndHash) {
    const SampleChoice absent{.message = {.role = SampleMessage::Role::user}};
    SampleChoice present = absent;
    // Zero is the double's default value, so the two choices differ only in whether logprob is
    // present. Equality and hash must both notice that.
    present.logprob = 0.0;
    EXPECT_FALSE(absent == present);
    EXPECT_NE(qHash(absent), qHash(present));
}

TEST(WireText, CanonicalEquivalence) {
    struct Row {
        const char* a;
        const char* b;
        bool equal;
    };
    const Row rows[] = {
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"\u00c5", "A\u030a", true},              // precomposed and decomposed ring
        {"\u212b", "\u00c5", true},               // the Angstrom sign is canonically Å
        {"\uac00", "\u1100\u1161", true},         // Hangul syllable and its jamo
        {"\ufb01", "fi", false},                  // a compatibility ligature is not canonical
        {"e\u0301\u0323", "e\u0323\u0301", true}, // combining marks reorder canonically
    };
    for (const Row& row : rows) {
        const QString a = QString::fromUtf8(row.a);
        const QString b = QString::fromUtf8(row.b);
        EXPECT_EQ(canonicallyEqual(a, b), row.equal) << row.a << " / " << row.b;
        // Equal texts must have equal hashes, but unequal ones may collide, so the hash is checked
        // for the equal rows alone.
        if (row.equal) {
            EXPECT_EQ(canonicalHash(a), canonicalHash(b)) << row.a;
        }
    }
}

TEST(WireErrors, LocalizedDescriptionsFollowTheKind) {
    // An absent key and a value of the wrong type are separate kinds of error with separate user
    // texts. The first input lacks "text"; the second has it, but as a number.
    const auto missing = decode<SampleLabel>("{}");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().localizedDescription(),
              QStringLiteral("The data couldn’t be read because it is missing."));
    const auto malformed = decode<SampleLabel>(R"({"text": 1})");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(malformed.error().localizedDescription(),
              QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
}

TEST(WireErrors, EncodingErrorsShowTheCodecsUserTextWhenSet) {
    const auto bytes = encode(SampleNumbers{.ratio = std::numeric_limits<double>::infinity()});
    ASSERT_FALSE(bytes.has_value());
    // No user text is set on an ordinary encoding failure, so the generic sentence is used. Once
    // userDescription is filled in it replaces that sentence, and it also takes part in comparing
    // errors.
    EXPECT_FALSE(bytes.error().userDescription);
    const QString generic =
        QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");
    EXPECT_EQ(bytes.error().localizedDescription(), generic);

    EncodingError explained = bytes.error();
    explained.userDescription = QStringLiteral("Give the example a value for every field.");
    EXPECT_EQ(explained.localizedDescription(), *explained.userDescription);
    EXPECT_NE(explained, bytes.error());
}

TEST(WireErrors, DebugTextListsUnderlyingErrors) {
    // The number 5 is neither a string nor an array, so both alternatives of the union fail. The
    // text has a line for the union and an indented line for each attempt, hence two line breaks
    // and none at the end.
    const auto decoded = decode<SampleContent>("5");
    ASSERT_FALSE(decoded.has_value());
    const QString text = decoded.error().debugText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("valueNotFound SampleContent at \"\"")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("  typeMismatch Array<SamplePart>")));
}

TEST(WireContext, OptionsComeOnlyFromAParsingOptionsEntry) {
    // Options are found only when the right key holds a value of the right type. A plain integer
    // under the key and real options under another key both give 0, the same as an empty context.
    EXPECT_EQ(parsingOptions({}).rawValue, 0);
    EXPECT_EQ(parsingOptions(decoderContext(ParsingOptions{3})).rawValue, 3);
    EXPECT_EQ(parsingOptions({{parsingOptionsKey(), qint64(3)}}).rawValue, 0);
    EXPECT_EQ(parsingOptions({{QStringLiteral("other"), ParsingOptions{3}}}).rawValue, 0);
    const auto lenient = decode<SampleLenient>("{}", decoderContext(ParsingOptions{1}));
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(lenient->id, QString());
}

TEST(WireConcurrency, DecodesOnManyThreadsAtOnce) {
    // First use of each codec happens here on several threads together.
    const QByteArray text = R"({"id":"r","object":"o","model":"m","choices":[{"index":0,
        "message":{"role":"assistant","tool_calls":[{"id":"a","type":"function",
        "function":{"name":"f","arguments":"{}"}}]}}],"usage":{"prompt_tokens":1,
        "completion_tokens":2}})";
    // The counter is atomic because all eight threads may raise it. Failures are counted there and
    // checked once on the main thread after joining.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambda captures text and failures by reference, so the threads must be joined before
        // these go out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto result = decode<SampleResult>(text);
                if (!result || result->choices.size() != 1 || !result->usage)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

// Random values, and random changes to valid documents of the sample
// records: every value that decodes must encode to JSON that decodes to an
// equal value, and nothing may crash on the rest.
Json randomValue(std::mt19937& random, int depth) {
    // These are keys and texts that the sample records use, so random values often come close to a
    // valid record and get past the first check. The empty string and the non-ASCII é are there as
    // edge cases.
    static const char* const keys[] = {"type", "text", "url", "id", "_0", "delta", "value", "key"};
    static const char* const texts[] = {"text", "image", "eq", "low", "", "x", "é"};
    // At depth 0 the choice ends at 5, which leaves only scalars and so ends the recursion.
    // Otherwise 6 gives an array and 7 an object. Strings have two numbers and are therefore twice
    // as likely as any other kind.
    switch (std::uniform_int_distribution<int>(0, depth > 0 ? 7 : 5)(random)) {
    case 0:
        return nullptr;
    case 1:
        return random() % 2 == 0;
    case 2:
        return qint64(std::uniform_int_distribution<int>(-3, 3)(random));
    case 3:
        return std::uniform_real_distribution<double>(-2, 2)(random);
    case 4:
    case 5:
        return texts[random() % std::size(texts)];
    case 6: {
        Json array = Json::array();
        for (int i = int(random() % 3); i > 0; --i)
            array.push_back(randomValue(random, depth - 1));
        return array;
    }
    default: {
        Json object = Json::object();
        // Up to two members are added, but the same key may be drawn twice and then the later
        // value replaces the earlier one.
        for (int i = int(random() % 3); i > 0; --i)
            object[keys[random() % std::size(keys)]] = randomValue(random, depth - 1);
        return object;
    }
    }
}

// Gathers a pointer to each node, parent before children, so that one can be picked with equal
// chance. The pointers hold only until the tree changes, which is why mutate collects them anew on
// each call.
void collectNodes(Json& json, std::vector<Json*>& nodes) {
    nodes.push_back(&json);
    // Iterating over a scalar Json yields the scalar itself once, so without this test the
    // recursion would never end.
    if (json.is_structured()) {
        for (Json& child : json)
            collectNodes(child, nodes);
    }
}

// Replaces a random node, or drops or adds a member of a random object.
void mutate(Json& document, std::mt19937& random) {
    std::vector<Json*> nodes;
    collectNodes(document, nodes);
    Json& node = *nodes[random() % nodes.size()];
    // The test for emptiness must come before the modulo below, which would otherwise divide by
    // zero. For an object with members the three outcomes are about equally likely: one in three
    // here, then half of the remainder in each branch below.
    if (node.is_object() && !node.empty() && random() % 3 == 0) {
        auto it = node.begin();
        std::advance(it, random() % node.size());
        node.erase(it.key());
    } else if (node.is_object() && random() % 2 == 0) {
        // Adds the key or overwrites it. Many of the sample unions choose by "type", so this
        // reaches their decisions more often than replacing whole nodes would.
        node["type"] = randomValue(random, 1);
    } else {
        node = randomValue(random, 2);
    }
}

// Input that does not decode as T is simply skipped, and the count records how often the check
// really ran.
template <class T> void checkRoundTrips(const Json& json, int& decodedCount) {
    const auto value = decodeJson<T>(json);
    if (!value)
        return;
    ++decodedCount;
    Json written;
    // encodeJson returns an error when it fails and nothing when it succeeds, so an empty result
    // is the good case.
    ASSERT_FALSE(encodeJson(*value, written).has_value());
    const auto again = decodeJson<T>(written);
    ASSERT_TRUE(again.has_value()) << json.dump() << " -> " << written.dump();
    // Compares the values and not the JSON, because the written form may rightly differ: a
    // SampleLabel, for example, drops keys it does not know.
    EXPECT_TRUE(*again == *value) << json.dump() << " -> " << written.dump();
}

TEST(WireFuzz, DecodedValuesSurviveEncodingAndDecodingAgain) {
    const char* const seeds[] = {
        R"({"type":"text","text":"a"})",
        R"({"type":"image","url":"u","detail":"low","alt":{"k":[1]}})",
        R"([{"type":"text","text":"a"},{"type":"image","url":null}])",
        R"({"type":"eq","key":"k","value":{"a":[1,2.5]}})",
        R"({"nested":{"_0":{"delta":{"_0":{"type":"text","text":"d"}}}}})",
        R"({"image":{"_0":{"type":"image","url":"u"}}})",
        R"({"title":"t","type":"object","properties":{"x":{}}})",
        R"("low")",
    };
    // The seed is fixed so that a failure can be repeated with the same standard library.
    std::mt19937 random(12345);
    int decodedCount = 0;
    for (int i = 0; i < 20000; ++i) {
        // The seeds take turns, so each of the eight serves as the starting point 2500 times.
        Json json = Json::parse(seeds[size_t(i) % std::size(seeds)]);
        // Counting down to and including 0 gives one to three changes, so a document is never
        // passed on without at least one.
        for (int changes = int(random() % 3); changes >= 0; --changes)
            mutate(json, random);
        // Each document is tried as every one of these types, whichever seed it came from; a
        // record must cope with input meant for another.
        checkRoundTrips<SampleText>(json, decodedCount);
        checkRoundTrips<SampleImage>(json, decodedCount);
        checkRoundTrips<SamplePart>(json, decodedCount);
        checkRoundTrips<SampleContent>(json, decodedCount);
        checkRoundTrips<SampleItem>(json, decodedCount);
        checkRoundTrips<SampleOutput>(json, decodedCount);
        checkRoundTrips<SampleModelId>(json, decodedCount);
        checkRoundTrips<SampleFilter>(json, decodedCount);
        checkRoundTrips<SampleSchema>(json, decodedCount);
        checkRoundTrips<SampleEvent>(json, decodedCount);
        checkRoundTrips<SampleEffort>(json, decodedCount);
        checkRoundTrips<FreeFormValue>(json, decodedCount);
    }
    // Guards against a run in which hardly anything decodes and the checks pass without testing
    // much. If FreeFormValue accepts each document, it alone reaches 20000, so going above that
    // needs the other types to decode something too.
    EXPECT_GT(decodedCount, 20000);
}

} // namespace
} // namespace quillmar::wire
