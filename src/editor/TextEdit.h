#pragma once

#include "platform/core/Range.h"

#include <cstdint>
#include <optional>

namespace quillmar {

// The union of one or more character edits, in the coordinates of the current
// text: the units location ..< end are new or changed, and before the edits
// that stretch was end - delta - location units long.
struct TextEdit {
    std::int64_t location = 0;
    std::int64_t end = 0;
    std::int64_t delta = 0;

    std::int64_t oldLength() const { return end - delta - location; }
    std::int64_t newLength() const { return end - location; }

    // Combines an earlier edit with a later one. The later edit's range
    // before it happened ends at later.end - later.delta; when that lies
    // inside or before the earlier edit's end, the earlier end moves by the
    // later delta, else the later end holds.
    static TextEdit merged(const TextEdit& earlier, const TextEdit& later);
    // The same with either side absent; none when both are.
    static std::optional<TextEdit> merged(const std::optional<TextEdit>& earlier,
                                          const std::optional<TextEdit>& later);

    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

} // namespace quillmar
