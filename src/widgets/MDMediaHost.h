#pragma once

#include "markdown/MDMediaOptions.h"
#include "markdown/MessageAttachment.h"

#include <QString>
#include <optional>

namespace quillmar {

class MDMediaViewController;

// What a media widget asks of the note editor that hosts it: the line height
// that follows a resize drag, the re-layout of lines whose media changed size,
// and the rewrites of its link. The note editor implements it; the widget
// finds it on its text view, so this library needs nothing of the editor.
// Every rewrite is one undoable edit and answers whether the text changed.
class MDMediaHost {
public:
    virtual ~MDMediaHost() = default;

    // Overrides the height of the widget's line while it is resized; none
    // ends the override.
    virtual void setLiveMediaHeight(std::optional<double> height,
                                    MDMediaViewController& controller) = 0;
    // The natural size of the media under key changed: re-lays out its lines.
    virtual void mediaSizeDidChange(const QString& key) = 0;

    // Writes a width or an alignment into the link's alternative text.
    virtual bool setMediaWidth(double width, const MessageAttachmentPointer& attachment) = 0;
    virtual bool setMediaAlignment(MDMediaAlignment alignment,
                                   const MessageAttachmentPointer& attachment) = 0;
    // Points the link at another file, keeping its options.
    virtual bool replaceMediaPath(const QString& path,
                                  const MessageAttachmentPointer& attachment) = 0;
    // Replaces the whole link; an empty text deletes it.
    virtual bool replaceMediaText(const MessageAttachmentPointer& attachment,
                                  const QString& markdown) = 0;
};

} // namespace quillmar
