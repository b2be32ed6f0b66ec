#pragma once

#include "llm/wire/harness/FixtureTypes.h"

#include <QString>
#include <QStringList>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <vector>

namespace quillmar::wire::test {

// One case of a fixture file. A fixture file is a JSON array of cases:
//
//   {
//     "name": "OptionalNullDecodesAbsent",   unique within the file
//     "type": "SampleMessage",               a name registered in FixtureTypes
//     "input": { ... },                      the JSON value to decode, or
//     "inputText": "...",                    the raw text to decode
//     "options": 1,                          ParsingOptions raw value in the decoder context
//     "contextInteger": 3,                   a bare integer under "parsingOptions" instead
//     "expect": {
//       "output": { ... },                   decodes and encodes to exactly this JSON
//                                            (members, their order, number kinds)
//       "roundTrip": true,                   decodes and encodes to exactly the input
//       "equal": [ { ... } ],                each decodes to an equal value with an equal hash
//       "notEqual": [ { ... } ],             each decodes to an unequal value
//       "error": {                           fails to decode; only the listed parts are checked
//         "kind": "keyNotFound",             typeMismatch, valueNotFound, keyNotFound,
//         dataCorrupted "path": "choices[0].message",      the coding path (for keyNotFound: of the
//         object) "key": "role", "type": "String", "description": "...", "underlyingCount": 2,
//         "underlying": [ { "kind": ... } ]  the first underlying errors, checked the same way
//       }
//     }
//   }
struct FixtureCase {
    QString file;
    nlohmann::ordered_json json;

    QString name() const;
};

// The cases of every *.json file of `folder`, in file and then case order. A
// file that cannot be read becomes one case that fails with the reason.
std::vector<FixtureCase> loadFixtureCases(const QString& folder);

// Runs one case; the failures found, or an empty list.
QStringList runFixtureCase(const FixtureTypes& types, const FixtureCase& fixture);

// A GoogleTest parameter name: "<file>_<case>" in letters, digits and "_".
std::string fixtureCaseName(const FixtureCase& fixture);

void PrintTo(const FixtureCase& fixture, std::ostream* stream);

} // namespace quillmar::wire::test
