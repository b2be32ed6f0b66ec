/*
 * Checks how a JSON schema is derived from an example value of a C++ type, and how the schema's
 * name is cleaned on the way out. A type takes part by offering example() and schemaExample(),
 * whose fields are wrapped by exampleOf. Deriving and cleaning happen when the request is written,
 * so errors and the printed notice turn up there and not when the format is made. Tests that
 * expect a notice, or none, capture standard output around that step.
 */
#include "JsonBody.h"
#include "llm/chat/ChatQuery.h"
#include "llm/chat/JSONSchemaField.h"
#include "llm/chat/PropertyValue.h"
#include "llm/chat/SchemaName.h"

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

enum class Mood { calm, busy };
// The argument only selects the overload by its type; its value is ignored. The order of this list
// is the order of the schema's enum array.
std::vector<QString> caseNames(Mood) {
    return {"calm", "busy"};
}

// An enumeration that does not list its case names.
enum class Unnamed { one };

// Serves both as a nested object in Plan and as the element of lists.
struct Place {
    QString city;
    double latitude = 0;
    SchemaExample schemaExample() const {
        return SchemaExample::object(
            {{"city", exampleOf(city)}, {"latitude", exampleOf(latitude)}});
    }
};

// Has one field for each kind of value the derivation handles, so one schema covers them all.
struct Plan {
    QString title;
    std::optional<qint64> limit;
    QDateTime due;
    Mood mood = Mood::calm;
    Place place;
    std::vector<QString> tags;
    bool done = false;

    // The optional and the list must hold something: an unset limit would fail with
    // nilFoundInExample and an empty list with typeUnsupported. The values themselves, such as 5
    // or "a", don't reach the schema.
    static Plan example() {
        return {"Trip", 5,   QDateTime::currentDateTimeUtc(), Mood::busy, {"Bonn", 50.7},
                {"a"},  true};
    }
    // The order of the fields here is the order of both properties and required in the schema.
    SchemaExample schemaExample() const {
        return SchemaExample::object({{"title", exampleOf(title)},
                                      {"limit", exampleOf(limit)},
                                      {"due", exampleOf(due)},
                                      {"mood", exampleOf(mood)},
                                      {"place", exampleOf(place)},
                                      {"tags", exampleOf(tags)},
                                      {"done", exampleOf(done)}});
    }
};

// The response format of a query, or the error that writing it gives.
std::expected<OrderedJson, wire::EncodingError> responseFormatOf(const ChatResponseFormat& format) {
    // The format is written as part of a whole query, so an error takes the same way out as in a
    // real request.
    const ChatQuery query{.model = "m", .responseFormat = format};
    const auto bytes = wire::encode(query);
    if (!bytes)
        return std::unexpected(bytes.error());
    return OrderedJson::parse(bytes->toStdString())["response_format"];
}

TEST(StructuredOutput, DerivedSchemaDescribesEveryKind) {
    // "Plan" needs no cleaning, so nothing may be printed. The capture is ended before the first
    // assertion that can leave the test, since GoogleTest allows only one at a time.
    testing::internal::CaptureStdout();
    const auto format = responseFormatOf(ChatResponseFormat::derivedJsonSchema<Plan>("Plan"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(format);
    // An optional field is still listed as required; that it may be missing shows only in its
    // type, ["integer","null"]. Nested objects refuse additional properties just like the outer
    // one.
    EXPECT_EQ(*format, json(R"({"type":"json_schema","json_schema":{"name":"Plan","strict":true,
        "schema":{"type":"object","additionalProperties":false,"properties":{
            "title":{"type":"string"},
            "limit":{"type":["integer","null"]},
            "due":{"type":"string","description":"String that represents a date formatted in iso8601"},
            "mood":{"type":"string","enum":["calm","busy"]},
            "place":{"type":"object","additionalProperties":false,"properties":{
                "city":{"type":"string"},"latitude":{"type":"number"}},
                "required":["city","latitude"]},
            "tags":{"type":"array","items":{"type":"string"}},
            "done":{"type":"boolean"}},
          "required":["title","limit","due","mood","place","tags","done"]}}})"));
}

// Null is admitted separately at each level: once for the optional list and once for its optional
// elements.
TEST(StructuredOutput, OptionalObjectsAndArraysAdmitNull) {
    const std::optional<std::vector<std::optional<Place>>> places =
        std::vector<std::optional<Place>>{Place{"Bonn", 1}};
    const auto schema = derivePropertyValue(exampleOf(places));
    ASSERT_TRUE(schema);
    EXPECT_EQ(bodyOf(AnyJSONDocument(schema->toDocument())),
              json(R"({"type":["array","null"],"items":{"type":["object","null"],
                  "additionalProperties":false,"properties":{"city":{"type":"string"},
                  "latitude":{"type":"number"}},"required":["city","latitude"]}})"));
}

// Each row breaks one rule, except the last. The dictionary fails although it has an entry, and a
// list fails when empty but works with one element.
TEST(StructuredOutput, DerivationFailuresNameTheirCause) {
    using Error = StructuredOutputError;
    const std::optional<qint64> nothing;
    const std::vector<Place> empty;
    const std::map<QString, double> dictionary{{"a", 1}};
    const std::vector<Place> mixed{{"a", 1}};
    const struct {
        const char* name;
        SchemaExample example;
        // Unset means that the derivation should succeed.
        std::optional<Error> error;
    } rows[] = {
        {"emptyOptional", SchemaExample::object({{"limit", exampleOf(nothing)}}),
         Error::nilFoundInExample},
        {"emptyList", SchemaExample::object({{"places", exampleOf(empty)}}),
         Error::typeUnsupported},
        {"dictionary", SchemaExample::object({{"scores", exampleOf(dictionary)}}),
         Error::typeUnsupported},
        {"unnamedEnum", SchemaExample::object({{"kind", exampleOf(Unnamed::one)}}),
         Error::enumsConformance},
        {"firstElementOnly", exampleOf(mixed), std::nullopt},
    };
    for (const auto& row : rows) {
        const auto schema = derivePropertyValue(row.example);
        // Must be an ASSERT: reading error() from a result that holds a value is undefined
        // behaviour.
        ASSERT_EQ(schema.has_value(), !row.error) << row.name;
        if (row.error) {
            EXPECT_EQ(schema.error(), *row.error) << row.name;
        }
    }
    // The three escaped bytes are the UTF-8 form of a curly quote. The escape ends by itself
    // before the "s", which is not a hex digit.
    EXPECT_EQ(structuredOutputErrorDescription(Error::nilFoundInExample),
              QString::fromUtf8("Found nils when serializing the StructuredOutput\xE2\x80\x98s "
                                "example. Provide values for all optional properties in the "
                                "example."));
    EXPECT_TRUE(structuredOutputErrorDescription(Error::typeUnsupported)
                    .startsWith("Unsupported type. Supported types: "));
}

// Its example leaves the optional unset, so deriving a schema from it fails.
struct EmptyLimit {
    std::optional<qint64> limit;
    static EmptyLimit example() { return {}; }
    SchemaExample schemaExample() const {
        return SchemaExample::object({{"limit", exampleOf(limit)}});
    }
};

// Making the format succeeds; the missing value is only found on writing, and the encoding error
// then carries the type and description of the derivation error.
TEST(StructuredOutput, FailedDerivationFailsTheWholeRequest) {
    const auto format = responseFormatOf(ChatResponseFormat::derivedJsonSchema<EmptyLimit>("x"));
    ASSERT_FALSE(format);
    EXPECT_EQ(format.error().typeName, "StructuredOutputError");
    EXPECT_EQ(format.error().debugDescription,
              structuredOutputErrorDescription(StructuredOutputError::nilFoundInExample));
    EXPECT_EQ(format.error().localizedDescription(),
              structuredOutputErrorDescription(StructuredOutputError::nilFoundInExample));
}

// Name and C++ type decide equality, not the example's values. That matters because
// Plan::example() reads the clock, so two examples can differ.
TEST(StructuredOutput, DerivedFormatsCompareByNameAndType) {
    using Format = ChatResponseFormat;
    EXPECT_EQ(Format::derivedJsonSchema<Plan>("a"), Format::derivedJsonSchema<Plan>("a"));
    EXPECT_NE(Format::derivedJsonSchema<Plan>("a"), Format::derivedJsonSchema<Plan>("b"));
    EXPECT_NE(Format::derivedJsonSchema<Plan>("a"), Format::derivedJsonSchema<EmptyLimit>("a"));
}

// Spaces become underscores, and other characters outside ASCII letters, digits, "_" and "-" are
// dropped: "My plan!" turns into "My_plan". Names are cut to 64 characters, so 70 become 64 while
// exactly 64 pass untouched. If nothing is left, "sample" is used.
TEST(SchemaName, CleansNamesAndSaysSoEachTime) {
    const QString seventy(70, QLatin1Char('a'));
    const struct {
        QString given;
        QString sent;
    } rows[] = {
        {"My plan!", "My_plan"},
        {"!!!", "sample"},
        {"", "sample"},
        {seventy, QString(64, QLatin1Char('a'))},
        {"Notiz Ä-1_x", "Notiz_-1_x"},
        {"ok_name-1", "ok_name-1"},
        {QString(64, QLatin1Char('b')), QString(64, QLatin1Char('b'))},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(sanitizedSchemaName(row.given), row.sent) << row.given.toStdString();
        const std::string notice = testing::internal::GetCapturedStdout();
        // The notice is printed only when cleaning changed the name.
        if (row.given == row.sent)
            EXPECT_EQ(notice, "");
        else
            EXPECT_EQ(notice, "The name was changed to " + row.sent.toStdString() +
                                  " to satisfy the API requirements. See more: "
                                  "https://platform.openai.com/docs/api-reference/chat/create\n");
    }
}

// The format keeps the name as given and cleans it again on each write, so the second pass must
// print the notice too. Each pass needs its own capture, because reading the output ends it.
TEST(SchemaName, DerivedFormatPrintsTheNoticeEachTimeItIsWritten) {
    const auto format = ChatResponseFormat::derivedJsonSchema<Plan>("my plan");
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStdout();
        const auto body = responseFormatOf(format);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)["json_schema"]["name"], "my_plan");
        EXPECT_NE(testing::internal::GetCapturedStdout().find("changed to my_plan"),
                  std::string::npos);
    }
}

// Fields are written in the order given. The type is given twice, and the later "array" is the one
// that counts, in the first one's place. A type may also be a list, an enum may mix strings and
// numbers, and if_ takes a plain boolean as its schema.
TEST(SchemaFields, BuildersWriteTheirKeywords) {
    using F = JSONSchemaField;
    using Type = JSONSchemaInstanceType;
    const AnyJSONSchema schema({
        F::type(Type::Name::object),
        F::type(Type::Name::array),
        F::title("t"),
        F::properties(
            {{"q", AnyJSONSchema({F::type(Type::types({"string", "null"})), F::enum_({"a", 1}),
                                  F::minimum(0.5), F::maxLength(3)})}}),
        F::required({"q"}),
        F::additionalProperties(false),
        F::if_(true),
        F::ref("#/x"),
    });
    EXPECT_EQ(bodyOf(schema), json(R"({"type":"array","title":"t",
        "properties":{"q":{"type":["string","null"],"enum":["a",1],"minimum":0.5,"maxLength":3}},
        "required":["q"],"additionalProperties":false,"if":true,"$ref":"#/x"})"));
}

} // namespace
} // namespace quillmar::test
