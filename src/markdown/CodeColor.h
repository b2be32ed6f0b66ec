#pragma once

#include "platform/core/Range.h"

#include <QColor>

namespace quillmar {

// The eight code colours of a theme (the theme keys codeText, codeComment,
// codeKeyword, codeString, codeNumber, codeType, codeFunction, codeProperty).
enum class CodeColorKey : quint8 {
    text,
    comment,
    keyword,
    string,
    number,
    type,
    function,
    property
};

// Resolves code colours; the theme service provides the real one, so that
// code follows the current theme and the user's overrides.
class CodeColorLookup {
public:
    virtual ~CodeColorLookup() = default;
    virtual QColor color(CodeColorKey key) const = 0;
};

// One run of code in one colour, in UTF-16 units of the code.
struct CodeColorSpan {
    Range range;
    CodeColorKey key = CodeColorKey::text;
    QColor color;

    friend bool operator==(const CodeColorSpan&, const CodeColorSpan&) = default;
};

} // namespace quillmar
