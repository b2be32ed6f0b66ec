#pragma once

#include "assistant/ChatModel.h"
#include "chat/ChatViewController.h"
#include "storage/SettingsWindowOpener.h"
#include "storage/VendorModel.h"
#include "support/TestSupport.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace quillmar::test {

// Records the settings pages asked for instead of opening a window.
class RecordingSettingsOpener : public SettingsWindowOpener {
public:
    void showSettings(Page page, std::function<void()>) override { pages.append(page); }
    QList<Page> pages;
};

// A chat pane on screen (offscreen platform) with a custom OpenAI-compatible
// vendor at a loopback address, and a folder for its chat files.
class ChatPaneFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the pane with one made with the environment.
    void makePane(ChatViewController::Environment environment);
    // Points the test vendor at host (an "http://127.0.0.1:<port>" address).
    void setVendorHost(const QString& host) { vendor->host = host; }
    // Writes a chat file bound to the test vendor holding the messages
    // (role, content pairs).
    QUrl writeChat(const QString& name, const QList<std::pair<QString, QString>>& messages);
    // Opens the chat file in the pane, as the main pane does, and waits for
    // its chat to be read.
    void openChat(const QUrl& url);
    // The chat file's record as read back from disk, once the pane's saves
    // have ended.
    ChatPointer readChat(const QUrl& url) const;
    // Types text into the input and presses Return with the modifiers.
    void typeAndPressReturn(const QString& text, Qt::KeyboardModifiers modifiers = {});

    ChatModel& chat() const { return *pane->chatModel(); }

    TemporaryFolder folder;
    std::shared_ptr<VendorModel> vendor = std::make_shared<VendorModel>();
    std::unique_ptr<ChatViewController> pane;
};

} // namespace quillmar::test
