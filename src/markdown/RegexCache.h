#pragma once

#include "platform/core/RegularExpression.h"

#include <QString>
#include <optional>

namespace quillmar {

// The compiled expressions of the code highlighter, shared by every caller
// under one lock, so a pattern is compiled at most once while the cache has
// room. It keeps at most 64 expressions; later patterns are compiled on every
// call. A pattern that does not compile gives none and is not cached.
class RegexCache {
public:
    static constexpr qsizetype capacity = 64;

    static std::optional<RegularExpression> expression(const QString& pattern,
                                                       RegexOptions options);
    static qsizetype size();
};

} // namespace quillmar
