#pragma once

#include "assistant/MessageModel.h"

namespace quillmar {

// How a message row asks its chat view to send again from a message or to
// delete it (with everything after it).
class RowChatCellDelegate {
public:
    virtual ~RowChatCellDelegate() = default;
    virtual void resend(const MessagePointer& message) = 0;
    virtual void deleteMessage(const MessagePointer& message) = 0;
};

} // namespace quillmar
