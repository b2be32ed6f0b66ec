#pragma once

#include "markdown/MDHeaderBlock.h"
#include "markdown/MDToken.h"
#include "platform/core/Range.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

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

// The edits made to a text since its attachments were made, in order: each
// moved what starts at or after from by delta. Attachments catch up with the log
// when read, so an edit costs the same however many attachments follow it.
// The log forgets its oldest edits once every attachment of its list has
// applied them (base counts the forgotten ones).
struct AttachmentShiftLog {
    struct Shift {
        std::int64_t from = 0;
        std::int64_t delta = 0;
    };
    std::vector<Shift> shifts;
    std::int64_t base = 0;

    std::int64_t end() const { return base + static_cast<std::int64_t>(shifts.size()); }
};

// One inline widget of a styled text: the text it stands for, its kind, the
// token it came from and, for a fold toggle, the heading's block. Shared by
// reference (the text view's list, the widget and its controller hold the same
// object, see MessageAttachmentPointer), so an edit before it moves it and its
// widget along. Main thread only.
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
    Range range() const {
        catchUp();
        return range_;
    }
    MessageAttachmentType type() const { return type_; }
    const MDToken& token() const {
        settleShift();
        return token_;
    }
    // Present only for header attachments.
    const std::optional<MDHeaderBlock>& headerBlock() const {
        settleShift();
        return headerBlock_;
    }

    // From now on the attachment moves with the edits logged in log; it is
    // current when bound.
    void follow(std::shared_ptr<const AttachmentShiftLog> log);

    // The controller of the widget showing the attachment, held weakly: it
    // never keeps the widget alive and reads as null once it is gone.
    QObject* controller() const { return controller_.data(); }
    void setController(QObject* controller) { controller_ = controller; }

private:
    // Applies the edits logged since the last read to the range; the token and
    // the block, read only for the few attachments on screen, follow later.
    void catchUp() const {
        if (log_ && applied_ != log_->end())
            applyLoggedShifts();
    }
    void applyLoggedShifts() const;
    void settleShift() const;

    mutable Range range_;
    MessageAttachmentType type_;
    mutable MDToken token_;
    mutable std::optional<MDHeaderBlock> headerBlock_;
    mutable std::int64_t pendingShift_ = 0;
    mutable std::shared_ptr<const AttachmentShiftLog> log_;
    mutable std::int64_t applied_ = 0;
    QPointer<QObject> controller_;
};

using MessageAttachmentPointer = std::shared_ptr<MessageAttachment>;

} // namespace quillmar
