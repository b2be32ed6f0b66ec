#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace quillmar {

// How the sidebar search matches: the three switches of its options menu.
struct NoteSearchOptions {
    bool matchCase = false;
    bool matchWholeWord = false;
    bool useRegularExpression = false;

    // The JSON object {"matchCase": ..., "matchWholeWord": ...,
    // "useRegularExpression": ...}.
    QByteArray encoded() const;
    // Reads that object; none unless it is an object holding all three members
    // as booleans (other members are ignored).
    static std::optional<NoteSearchOptions> decoded(QByteArrayView json);

    friend bool operator==(const NoteSearchOptions&, const NoteSearchOptions&) = default;
};

} // namespace quillmar
