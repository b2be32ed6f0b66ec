#pragma once

#include "theme/ThemeColorKey.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <expected>

namespace quillmar {

enum class ThemeDefinitionError { notJson, notAnObject, missingName, missingBase, missingColors };

// Developer text of an error, for the log (theme files ship with the
// application, so the user never sees these).
QString describe(ThemeDefinitionError error);

// The content of a theme file: {"name": …, "base": …, "colors": {key: colour}}.
struct ThemeDefinition {
    QString name;
    QString base;
    // Colours in normal form. Unknown keys and colours without a normal form
    // (also values that are not strings) are left out one by one.
    QHash<ThemeColorKey, QString> colors;

    static std::expected<ThemeDefinition, ThemeDefinitionError> parse(const QByteArray& json);
};

} // namespace quillmar
