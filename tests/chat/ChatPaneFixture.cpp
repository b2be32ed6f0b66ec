/*
 * Builds a chat pane on a temporary folder and a test vendor, and drives it through real files and
 * key presses. A test writes a chat file, opens it in the pane, types into it and reads the record
 * back from disk. The pane reads and saves in the background, so opening and reading back wait for
 * that work to end. The configured vendor list is global, so teardown takes the vendor out again.
 */
#include "ChatPaneFixture.h"

#include "assistant/ChatModelCodec.h"
#include "assistant/ChatOrchestrationServices.h"
#include "chat/ChatInputTextView.h"
#include "secret/SecretContentFileAccess.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/InstalledService.h"
#include "storage/SystemService.h"

#include <QFile>
#include <QTest>

namespace quillmar::test {

void ChatPaneFixture::SetUp() {
    installChatOrchestrationServices();
    // As the application does: secret chat files are written sealed.
    InstalledService<SecretContentAccess>::install(std::make_shared<SecretContentFileAccess>());
    vendor->id = QStringLiteral("loopback_test");
    vendor->name = QStringLiteral("Loopback");
    vendor->subPath = QStringLiteral("/v1");
    Global::configuredVendors().append(vendor);
    makePane({});
}

void ChatPaneFixture::makePane(ChatViewController::Environment environment) {
    // The new pane is built before the assignment destroys the old one, so the old stream is ended
    // first and the two never overlap with an answer running.
    if (pane)
        pane->stopStreaming();
    pane = std::make_unique<ChatViewController>(std::move(environment));
    pane->view()->resize(700, 900);
    pane->view()->show();
}

void ChatPaneFixture::TearDown() {
    if (pane)
        pane->stopStreaming();
    pane.reset();
    // The saves the pane left end before the folder goes.
    EXPECT_TRUE(ChatFileQueue::finishAll(std::chrono::milliseconds(hangGuardMs)));
    Global::configuredVendors().removeAll(vendor);
}

QUrl ChatPaneFixture::writeChat(const QString& name,
                                const QList<std::pair<QString, QString>>& messages) {
    auto chat = ChatModel::make();
    chat->vendor = vendor->id;
    chat->model = QStringLiteral("gpt-test");
    for (const auto& [role, content] : messages)
        chat->messages.append(MessageModel::make(role, content, QStringLiteral("text"), {}, true));
    const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
    const auto file = FileModel::create(url);
    // EXPECT, because ASSERT needs a function returning void; a failed save marks the test failed
    // and the URL is still returned.
    EXPECT_TRUE(SystemService::saveChat(*chat, *file, std::nullopt));
    return url;
}

void ChatPaneFixture::openChat(const QUrl& url) {
    pane->open(FileModel::create(url), SystemService::modificationDate(url));
    // A timeout here leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(waitUntil([this] { return !pane->isLoading(); }));
}

ChatPointer ChatPaneFixture::readChat(const QUrl& url) const {
    // The pane writes its file off the main thread.
    if (pane && !waitUntil([this] { return !pane->isWritingFile(); }))
        return nullptr;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto chat = ChatModelCodec::decode(QByteArrayView(file.readAll()));
    return chat ? *chat : nullptr;
}

void ChatPaneFixture::typeAndPressReturn(const QString& text, Qt::KeyboardModifiers modifiers) {
    ChatInputTextView* input = pane->inputTextView();
    input->setFocus();
    QTest::keyClicks(input, text);
    // The modifiers go with Return alone: none sends the text, while Shift turns "line" into
    // "line\n".
    QTest::keyClick(input, Qt::Key_Return, modifiers);
}

} // namespace quillmar::test
