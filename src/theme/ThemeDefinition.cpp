/*
 * Reads a theme file with two degrees of strictness. Wrong structure ends parse with the first
 * error met, checked in the order JSON, object, name, base, colors, while a single bad colour is
 * merely skipped. describe turns such an error into log text.
 */
#include "theme/ThemeDefinition.h"

#include "platform/core/StrictJson.h"
#include "theme/HexColor.h"

#include <nlohmann/json.hpp>

namespace quillmar {

QString describe(ThemeDefinitionError error) {
    switch (error) {
    case ThemeDefinitionError::notJson:
        return QStringLiteral("theme file is not JSON");
    case ThemeDefinitionError::notAnObject:
        return QStringLiteral("theme file is not a JSON object");
    case ThemeDefinitionError::missingName:
        return QStringLiteral("theme file has no string \"name\"");
    case ThemeDefinitionError::missingBase:
        return QStringLiteral("theme file has no string \"base\"");
    case ThemeDefinitionError::missingColors:
        return QStringLiteral("theme file has no object \"colors\"");
    }
    // The switch has no default, so a new error value needs its own case before this point.
    Q_UNREACHABLE();
}

std::expected<ThemeDefinition, ThemeDefinitionError>
ThemeDefinition::parse(const QByteArray& json) {
    const auto parsed = parseJsonStrictly(json);
    if (!parsed) {
        return std::unexpected(ThemeDefinitionError::notJson);
    }
    const nlohmann::json& root = *parsed;
    if (!root.is_object()) {
        return std::unexpected(ThemeDefinitionError::notAnObject);
    }
    // Gives nothing both for an absent field and for one of another type, so a name of 5 counts as
    // missing. An empty string passes.
    auto stringField = [&](const char* key) -> std::optional<QString> {
        const auto found = root.find(key);
        if (found == root.end() || !found->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(found->get<std::string>());
    };
    ThemeDefinition definition;
    if (auto name = stringField("name")) {
        definition.name = *name;
    } else {
        return std::unexpected(ThemeDefinitionError::missingName);
    }
    if (auto base = stringField("base")) {
        definition.base = *base;
    } else {
        return std::unexpected(ThemeDefinitionError::missingBase);
    }
    const auto colors = root.find("colors");
    if (colors == root.end() || !colors->is_object()) {
        return std::unexpected(ThemeDefinitionError::missingColors);
    }
    // If the object holds textColor with a valid colour, an unknown key and codeText with the
    // number 7, only textColor is kept.
    for (const auto& [rawKey, value] : colors->items()) {
        const auto key = themeColorKeyFromRawValue(QString::fromStdString(rawKey));
        if (!key || !value.is_string()) {
            continue;
        }
        if (auto normal = normalizedHexColor(QString::fromStdString(value.get<std::string>()))) {
            definition.colors.insert(*key, *normal);
        }
    }
    return definition;
}

} // namespace quillmar
