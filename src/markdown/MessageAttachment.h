#pragma once

#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace quillmar {

// The widget a markdown construct is shown as.
enum class MessageAttachmentType {
    separator, // horizontal rule for a separator token
    codeBlock, // code block with copy and language actions
    checkbox,  // clickable check box
    table,     // editable table
    media,     // image, PDF, video or audio for an image token
    header,    // fold toggle of a heading with a foldable body
};

// One inline widget of a styled text: the text it stands for, its kind, the
// token it came from and, for a fold toggle, the heading's block. Shared by
// reference (the text view's list, the widget and its controller hold the same
// object, see MessageAttachmentPointer); an edit makes new attachments rather
// than changing these. Main thread only.
class MessageAttachment {
public:
    MessageAttachment(Range range, MessageAttachmentType type, MDToken token,
                      std::optional<MDHeaderBlock> headerBlock = std::nullopt,
                      QObject* controller = nullptr)
        : range_(range)
        , type_(type)
        , token_(std::move(token))
        , headerBlock_(std::move(headerBlock))
        , controller_(controller) {}

    MessageAttachment(const MessageAttachment&) = delete;
    MessageAttachment& operator=(const MessageAttachment&) = delete;

    // The token range, or for a header its heading's line range.
    Range range() const { return range_; }
    MessageAttachmentType type() const { return type_; }
    const MDToken& token() const { return token_; }
    // Present only for header attachments.
    const std::optional<MDHeaderBlock>& headerBlock() const { return headerBlock_; }

    // The controller of the widget showing the attachment, held weakly: it
    // never keeps the widget alive and reads as null once it is gone.
    QObject* controller() const { return controller_.data(); }
    void setController(QObject* controller) { controller_ = controller; }

private:
    Range range_;
    MessageAttachmentType type_;
    MDToken token_;
    std::optional<MDHeaderBlock> headerBlock_;
    QPointer<QObject> controller_;
};

using MessageAttachmentPointer = std::shared_ptr<MessageAttachment>;

} // namespace quillmar
