#pragma once

#include <QString>

namespace quillmar {

// Names the note a draft becomes: the words of its first non-blank line.
class DraftNoteName {
public:
    // A title keeps at most this many user-perceived characters.
    static constexpr qsizetype maximumTitleLength = 80;

    DraftNoteName() = delete;

    // The first line that is not blank once spaces and tabs are trimmed, with
    // its leading "#", "." and spaces and its closing full stops skipped, cut
    // to maximumTitleLength characters; empty when there is no such line.
    static QString title(const QString& text);
    // The title cleaned as a file name, without extension; "Untitled" when
    // nothing is left of it.
    static QString baseName(const QString& text);
};

} // namespace quillmar
