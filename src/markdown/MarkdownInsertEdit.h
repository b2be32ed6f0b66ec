#pragma once

#include "platform/core/Range.h"

#include <QString>
#include <QStringView>

namespace quillmar {

// The entries of the insert-markdown menu.
enum class MarkdownInsertItem { link, checkbox, media, header, codeBlock, inlineCode, table };

// The text edit behind an insert-menu entry: wraps the selection in the
// construct (link, checklist, heading, code) or inserts an empty template at
// the end of the selection, and says what to select afterwards. Pure text
// computation: it reads no state and touches no view. All offsets are UTF-16.
struct MarkdownInsertEdit {
    Range range;         // of the text before the edit; empty for an insertion
    QString replacement; // put in place of range
    Range selectedRange; // in the edited text

    friend bool operator==(const MarkdownInsertEdit&, const MarkdownInsertEdit&) = default;

    // Always produces an edit; a selection outside the text is clamped to it.
    static MarkdownInsertEdit make(MarkdownInsertItem item, QStringView text, Range selectedRange);
};

} // namespace quillmar
