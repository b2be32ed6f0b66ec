/*
 * Turns the three search switches into a JSON object and back. Both directions share the key
 * constants, so renaming one makes text encoded earlier undecodable. Decoding is all or nothing:
 * no default stands in for a missing member.
 */
#include "storage/NoteSearchOptions.h"

#include "platform/core/StrictJson.h"

#include <nlohmann/json.hpp>

namespace quillmar {

namespace {
constexpr const char* matchCaseKey = "matchCase";
constexpr const char* matchWholeWordKey = "matchWholeWord";
constexpr const char* useRegularExpressionKey = "useRegularExpression";
} // namespace

QByteArray NoteSearchOptions::encoded() const {
    const nlohmann::ordered_json object = {{matchCaseKey, matchCase},
                                           {matchWholeWordKey, matchWholeWord},
                                           {useRegularExpressionKey, useRegularExpression}};
    return QByteArray::fromStdString(object.dump());
}

std::optional<NoteSearchOptions> NoteSearchOptions::decoded(QByteArrayView json) {
    const auto parsed = parseJsonStrictly(json);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const nlohmann::json& object = *parsed;
    const auto flag = [&object](const char* key) -> std::optional<bool> {
        const auto member = object.find(key);
        // A value of another type is refused, not converted: {"matchCase": 1} gives none, just as
        // a missing member does.
        if (member == object.end() || !member->is_boolean()) {
            return std::nullopt;
        }
        return member->get<bool>();
    };
    const auto matchCase = flag(matchCaseKey);
    const auto matchWholeWord = flag(matchWholeWordKey);
    const auto useRegularExpression = flag(useRegularExpressionKey);
    if (!matchCase || !matchWholeWord || !useRegularExpression) {
        return std::nullopt;
    }
    // Filled by position, so the order must follow the struct's declaration; swapped bools would
    // still compile.
    return NoteSearchOptions{*matchCase, *matchWholeWord, *useRegularExpression};
}

} // namespace quillmar
