#pragma once

#include <QString>

namespace quillmar {

// One theme the user can select.
struct InstalledTheme {
    QString id;   // "builtin:" and the theme's short name
    QString name; // shown to the user
    QString base; // "auto", "light" or "dark"

    bool operator==(const InstalledTheme&) const = default;
};

} // namespace quillmar
