#pragma once

#include "assistant/AttachedFiles.h"
#include "assistant/ChatModel.h"
#include "platform/core/Dispatch.h"
#include "support/BackgroundPoolGate.h"
#include "support/FileOpenCounter.h"

#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>

namespace quillmar::test {

// Puts the file at attachedPath in front of the chat's question and sends
// with the background pool held: the send comes back without having read
// the file, its reply waiting. The question then changes, which the request
// built once the pool runs again must not show.
inline void sendWithThePoolHeld(ChatModel& chat, const QString& attachedPath,
                                const std::function<void()>& send) {
    chat.messages.prepend(AttachedFiles::makeFileMessage(attachedPath));
    FileOpenCounter attachedFileOpens(attachedPath);
    BackgroundPoolGate gate(*dispatch::backgroundPool());
    send();
    EXPECT_EQ(attachedFileOpens.opens(), 0);
    EXPECT_TRUE(chat.messages.last()->loading);
    chat.messages[1]->content = QStringLiteral("Changed after sending");
}

} // namespace quillmar::test
