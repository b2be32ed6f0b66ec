#pragma once

#include "markdown/MessageAttachment.h"

namespace quillmar {

// What a fold toggle asks of the note editor hosting it: folding or unfolding
// a heading's body. The note editor implements it; the toggle finds it on its
// text view, so this library needs nothing of the editor.
class HeaderFoldHost {
public:
    virtual ~HeaderFoldHost() = default;
    // Folds the heading of a header attachment when unfolded, else unfolds it.
    virtual void toggleHeaderFold(const MessageAttachmentPointer& attachment) = 0;
};

} // namespace quillmar
