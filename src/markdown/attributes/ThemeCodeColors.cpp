/*
 * Translates a code colour key to a theme key and asks the shared theme service for it on each
 * call, caching nothing here.
 */
#include "markdown/attributes/ThemeCodeColors.h"

#include "theme/ThemeService.h"

namespace quillmar {

QColor ThemeCodeColors::color(CodeColorKey key) const {
    return ThemeService::shared().color(themeColorKey(key));
}

ThemeColorKey ThemeCodeColors::themeColorKey(CodeColorKey key) {
    switch (key) {
    case CodeColorKey::text:
        return ThemeColorKey::codeText;
    case CodeColorKey::comment:
        return ThemeColorKey::codeComment;
    case CodeColorKey::keyword:
        return ThemeColorKey::codeKeyword;
    case CodeColorKey::string:
        return ThemeColorKey::codeString;
    case CodeColorKey::number:
        return ThemeColorKey::codeNumber;
    case CodeColorKey::type:
        return ThemeColorKey::codeType;
    case CodeColorKey::function:
        return ThemeColorKey::codeFunction;
    case CodeColorKey::property:
        return ThemeColorKey::codeProperty;
    }
    // Reached only by a value outside the cases above. With no default case, compilers can warn
    // when a new key is left unhandled.
    return ThemeColorKey::codeText;
}

} // namespace quillmar
