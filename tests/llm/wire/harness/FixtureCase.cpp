/*
 * Runs data-driven checks of the wire codecs. The loader flattens a folder of JSON arrays into
 * cases and turns a load problem into a case with a "loadError" member, which the runner reports
 * at once. Otherwise the runner finds the type by name, decodes the input into a new value, and
 * either compares the error or passes the value to the output and comparison checks. Failures are
 * collected as text, so one run can report several.
 */
#include "llm/wire/harness/FixtureCase.h"

#include "llm/wire/Wire.h"
#include "llm/wire/WireValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

namespace quillmar::wire::test {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Invalid UTF-8 is replaced here; with the default strict handler dump() would throw and hide the
// mismatch to report.
QString text(const OrderedJson& json) {
    return QString::fromStdString(json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

QString stringAt(const OrderedJson& json, const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

// Compares an error with the parts of `expected` that the case lists.
void checkError(const DecodingError& error, const OrderedJson& expected, const QString& where,
                QStringList& failures) {
    // A case with an empty "error" object accepts any error. A listed key that is not a string
    // reads as empty and so matches only empty text.
    const auto expectText = [&](const char* key, const QString& actual) {
        if (expected.contains(key) && stringAt(expected, key) != actual)
            failures << QStringLiteral("%1 %2: expected \"%3\", got \"%4\"")
                            .arg(where, QString::fromLatin1(key), stringAt(expected, key), actual);
    };
    expectText("kind", decodingErrorKindName(error.kind));
    expectText("path", error.pathText());
    expectText("key", error.key);
    expectText("type", error.typeName);
    expectText("description", error.debugDescription);
    if (expected.contains("underlyingCount") &&
        expected["underlyingCount"].get<qsizetype>() != qsizetype(error.underlyingErrors.size()))
        failures << QStringLiteral("%1: expected %2 underlying errors, got %3")
                        .arg(where)
                        .arg(expected["underlyingCount"].get<qsizetype>())
                        .arg(error.underlyingErrors.size());
    if (expected.contains("underlying")) {
        const OrderedJson& underlying = expected["underlying"];
        // Stops here because the loop below would index past the end of underlyingErrors. Fewer
        // entries are fine: with two listed and three real errors, the first two are compared.
        if (underlying.size() > error.underlyingErrors.size()) {
            failures << QStringLiteral("%1: expected at least %2 underlying errors, got %3")
                            .arg(where)
                            .arg(underlying.size())
                            .arg(error.underlyingErrors.size());
            return;
        }
        for (size_t i = 0; i < underlying.size(); ++i)
            checkError(error.underlyingErrors[i], underlying[i],
                       QStringLiteral("%1.underlying[%2]").arg(where).arg(i), failures);
    }
}

// contextInteger wins when a case has both: {"contextInteger": 3, "options": 1} puts a plain 3
// under the key and ignores the 1.
DecoderContext contextOf(const OrderedJson& fixture) {
    if (fixture.contains("contextInteger"))
        return {{parsingOptionsKey(), fixture["contextInteger"].get<qint64>()}};
    if (fixture.contains("options"))
        return decoderContext(ParsingOptions{fixture["options"].get<qint64>()});
    return {};
}

// The pointer has lost the value's type, so it may be used only with the codec of the entry that
// made it. Callers look at error first and use the value only when there is none.
struct Decoded {
    std::shared_ptr<void> value;
    std::optional<DecodingError> error;
};

// inputText is passed on as bytes, so a case can hold text that is not valid JSON; the input
// argument is then ignored.
Decoded decodeCase(const FixtureTypes::Entry& type, const OrderedJson& fixture,
                   const OrderedJson& input) {
    Decoded decoded{type.make(), std::nullopt};
    const DecoderContext context = contextOf(fixture);
    if (fixture.contains("inputText"))
        decoded.error = decodeInto(
            type.codec(), QByteArray::fromStdString(fixture["inputText"].get<std::string>()),
            context, decoded.value.get());
    else
        decoded.error = decodeInto(type.codec(), input, context, decoded.value.get());
    return decoded;
}

// For example, 1 does not match 1.0, and {"a":1,"b":2} does not match {"b":2,"a":1}.
void checkOutput(const FixtureTypes::Entry& type, const void* value, const OrderedJson& expected,
                 QStringList& failures) {
    Json output;
    if (const auto error = encodeInto(type.codec(), value, output)) {
        failures << QStringLiteral("encoding failed: %1").arg(error->debugDescription);
        return;
    }
    // Text comparison, so member order and number kinds count.
    if (text(output) != text(expected))
        failures << QStringLiteral("encoded %1, expected %2").arg(text(output), text(expected));
}

void checkComparisons(const FixtureTypes::Entry& type, const void* value, const OrderedJson& values,
                      bool equal, QStringList& failures) {
    const Codec& codec = type.codec();
    for (const OrderedJson& other : values) {
        // The empty object acts as a case without options, so comparison values are decoded with
        // an empty context even when the case itself sets one.
        const Decoded decoded = decodeCase(type, OrderedJson::object(), other);
        if (decoded.error) {
            failures << QStringLiteral("comparison value %1 failed: %2")
                            .arg(text(other), decoded.error->debugText());
            continue;
        }
        const bool same = codec.equal(value, decoded.value.get());
        if (same != equal)
            failures << QStringLiteral("%1 %2 the input")
                            .arg(text(other), equal ? "differs from" : "equals");
        // Hashes are compared only for equal values, since unequal ones may share a hash.
        if (equal && same && hashValue(codec, value, 0) != hashValue(codec, decoded.value.get(), 0))
            failures << QStringLiteral("%1 is equal but hashes differently").arg(text(other));
    }
}

} // namespace

QString FixtureCase::name() const {
    return stringAt(json, "name");
}

std::vector<FixtureCase> loadFixtureCases(const QString& folder) {
    std::vector<FixtureCase> cases;
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // An empty or missing folder gives one failing case, so a wrong path is named in the test
    // report.
    if (files.isEmpty())
        cases.push_back({folder, {{"name", "NoFixtureFiles"}, {"loadError", "no fixture files"}}});
    for (const QString& file : files) {
        QFile in(dir.filePath(file));
        const QString base = QFileInfo(file).completeBaseName();
        if (!in.open(QIODevice::ReadOnly)) {
            cases.push_back({base, {{"name", "Unreadable"}, {"loadError", "cannot open"}}});
            continue;
        }
        // With exceptions off, malformed text yields a discarded value. That is not an array, so
        // the check below covers it as well as a top-level object.
        const auto json = OrderedJson::parse(in.readAll().toStdString(), nullptr, false);
        if (!json.is_array()) {
            cases.push_back({base, {{"name", "Unparsable"}, {"loadError", "not a JSON array"}}});
            continue;
        }
        for (const OrderedJson& item : json)
            cases.push_back({base, item});
    }
    return cases;
}

QStringList runFixtureCase(const FixtureTypes& types, const FixtureCase& fixture) {
    const OrderedJson& json = fixture.json;
    if (json.contains("loadError"))
        return {stringAt(json, "loadError")};
    const FixtureTypes::Entry* type = types.find(stringAt(json, "type"));
    if (!type)
        return {QStringLiteral("unknown type \"%1\"").arg(stringAt(json, "type"))};
    if (!json.contains("expect") || !json["expect"].is_object())
        return {QStringLiteral("the case has no \"expect\" object")};

    const OrderedJson& expect = json["expect"];
    // Null when "input" is absent, so roundTrip on a case with only inputText compares the output
    // with null.
    const OrderedJson input = json.contains("input") ? json["input"] : OrderedJson();
    const Decoded decoded = decodeCase(*type, json, input);
    QStringList failures;
    // An expected error ends the case here; output or equality members beside it are not looked
    // at.
    if (expect.contains("error")) {
        if (!decoded.error)
            failures << QStringLiteral("decoded, but an error was expected");
        else
            checkError(*decoded.error, expect["error"], QStringLiteral("error"), failures);
        return failures;
    }
    if (decoded.error)
        return {QStringLiteral("decoding failed: %1").arg(decoded.error->debugText())};
    if (expect.contains("output"))
        checkOutput(*type, decoded.value.get(), expect["output"], failures);
    if (expect.value("roundTrip", false))
        checkOutput(*type, decoded.value.get(), input, failures);
    if (expect.contains("equal"))
        checkComparisons(*type, decoded.value.get(), expect["equal"], true, failures);
    if (expect.contains("notEqual"))
        checkComparisons(*type, decoded.value.get(), expect["notEqual"], false, failures);
    return failures;
}

// File "a.b" and case "x-y" give "a_b_x_y". Names that differ only in replaced characters become
// the same, which GoogleTest rejects.
std::string fixtureCaseName(const FixtureCase& fixture) {
    std::string name = (fixture.file + QLatin1Char('_') + fixture.name()).toStdString();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

void PrintTo(const FixtureCase& fixture, std::ostream* stream) {
    *stream << fixtureCaseName(fixture);
}

} // namespace quillmar::wire::test
