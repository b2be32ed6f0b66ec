#pragma once

#include "storage/NoteSearchOptions.h"

#include <QString>

namespace quillmar {

// Tells one search from another: the search field's text and the options.
struct SearchQueryKey {
    QString text;
    NoteSearchOptions options;

    friend bool operator==(const SearchQueryKey&, const SearchQueryKey&) = default;
};

} // namespace quillmar
