#pragma once

#include "platform/text/TextAttributes.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace quillmar {

// One stretch of equal attributes, by length in UTF-16 units.
struct AttributeRun {
    std::int64_t length = 0;
    Attributes attributes;
};

// A string with its attribute runs, as storages take and give whole texts. The
// run lengths add up to the string's length.
struct AttributedString {
    QString string;
    std::vector<AttributeRun> runs;

    AttributedString() = default;
    AttributedString(QString text, const Attributes& attributes)
        : string(std::move(text)) {
        if (!string.isEmpty())
            runs.push_back({string.size(), attributes});
    }
};

} // namespace quillmar
