#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// The wiki link being typed around the caret, for autocompletion.
struct MDFileTokenContext {
    // From the first "[" of "[[" to after the closing "]]" when it follows on
    // the caret's line, else to the caret.
    Range tokenRange;
    // The text between the brackets (up to "]]", else up to the caret).
    Range contentRange;
    QString searchTerm; // the text of contentRange, untrimmed

    friend bool operator==(const MDFileTokenContext&, const MDFileTokenContext&) = default;

    // The link around the caret, or none when the caret is not inside an open
    // "[[" on its line.
    static std::optional<MDFileTokenContext> make(QStringView text, std::int64_t caretLocation);
};

} // namespace quillmar
