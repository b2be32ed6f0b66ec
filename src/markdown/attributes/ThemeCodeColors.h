#pragma once

#include "markdown/CodeColor.h"
#include "theme/ThemeColorKey.h"

namespace quillmar {

// The code colours of the shared theme service's effective theme, read at
// the moment they are asked for, so code follows the theme and the user's
// overrides.
class ThemeCodeColors final : public CodeColorLookup {
public:
    QColor color(CodeColorKey key) const override;

    // The theme key of a code colour (text is codeText, and so on).
    static ThemeColorKey themeColorKey(CodeColorKey key);
};

} // namespace quillmar
