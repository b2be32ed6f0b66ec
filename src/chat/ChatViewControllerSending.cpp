/*
 * Takes the typed text to a running reply and keeps the message table, the input and the stop
 * button in step with the chat. A send or resend picks a path from the vendor's id, makes a client
 * first if that path needs one, changes the messages and only then starts the reply; the copilot
 * path makes its client later, once a token has come back. Table rows are indexes into
 * chatModel_->messages, so the table has to be told after that list changes. The state of the
 * input controls is worked out anew from the chat by updateInputControls, whatever was set by hand
 * before.
 */
#include "assistant/LLMService.h"
#include "chat/ChatFinder.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatOptionMenus.h"
#include "chat/ChatTableView.h"
#include "chat/ChatViewController.h"
#include "chat/RowChatAttachmentCell.h"
#include "chat/RowChatSystemCell.h"
#include "chat/RowChatUserCell.h"
#include "llm/client/LLMClient.h"
#include "settings/CopilotAuthToken.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/SystemService.h"
#include "storage/VendorModel.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace quillmar {

namespace {

enum class SendPath { codex, acp, responses, copilot, chatCompletion };

// Only the ACP test is a prefix match, so "acp_x" takes the ACP path while "codex_cli_x" is no
// match. An unknown or empty id falls through to chat completion.
SendPath sendPathFor(const QString& vendorID) {
    if (vendorID == u"codex_cli")
        return SendPath::codex;
    if (vendorID.startsWith(u"acp_"))
        return SendPath::acp;
    if (vendorID == u"open_ai")
        return SendPath::responses;
    if (vendorID == u"github_copilot_ai")
        return SendPath::copilot;
    return SendPath::chatCompletion;
}

// Copilot also ends in a chat completion but is left out here: its client can be made only after
// the token arrives, in continueSend. The codex and ACP calls take no client.
bool needsClient(SendPath path) {
    return path == SendPath::responses || path == SendPath::chatCompletion;
}

} // namespace

// --- Sending ---------------------------------------------------------------------------

std::shared_ptr<LLMClient> ChatViewController::makeClient() {
    const auto vendor = Global::resolvedVendor(chatModel_->vendorSelection());
    // The keychain values have to be in the vendor before the configuration is derived from it. A
    // null result means that no configuration could be made, and callers must check for it.
    vendor->loadKeychainValues(LLMService::vendorKeychain());
    const auto configuration = chatModel_->service().clientConfiguration(*vendor);
    if (!configuration)
        return nullptr;
    return std::make_shared<LLMClient>(*configuration);
}

// Every early return comes before the first change, so a refused send leaves the text, the
// messages and the controls as they were. Only empty text is refused; a single space is sent.
void ChatViewController::send() {
    if (!takesChanges())
        return;
    const QString text = chatTextView_->string();
    if (text.isEmpty())
        return;
    const auto vendor = Global::resolvedVendor(chatModel_->vendorSelection());
    const SendPath path = sendPathFor(vendor->id);
    std::shared_ptr<LLMClient> client;
    if (needsClient(path)) {
        // Without a configuration the text stays for the user to send later.
        client = makeClient();
        if (!client)
            return;
    }
    // The context block is taken at the moment of sending and stored with the message. Outside the
    // note assistant the prompt stays empty.
    const QString prompt = isNoteAssistant_ ? currentContextBlock() : QString();
    ++personChanges_;
    chatModel_->messages.append(
        MessageModel::make(QStringLiteral("user"), text, QStringLiteral("text"), prompt, true));
    // Set before the path starts, since a path that fails during the call ends in
    // appendErrorMessage, which hides the button and makes the input editable again. Setting these
    // afterwards would undo that.
    setStopButtonVisible(true);
    chatTextView_->setEditable(false);
    startSendPath(vendor, client);
    chatTextView_->setString(QString());
    placeHolderLabel_->setVisible(chatTextView_->string().isEmpty());
    updateInputHeight();
}

// Sends again from a message already in the chat, with the same checks as send, and leaves the
// text in the input alone.
void ChatViewController::resend(const MessagePointer& message) {
    if (!takesChanges() || !message)
        return;
    const auto vendor = Global::resolvedVendor(chatModel_->vendorSelection());
    const SendPath path = sendPathFor(vendor->id);
    std::shared_ptr<LLMClient> client;
    if (needsClient(path)) {
        client = makeClient();
        if (!client)
            return;
    }
    const qsizetype index = chatModel_->messages.indexOf(message);
    ++personChanges_;
    // The message object itself is reused, so what the earlier attempt left on it is cleared. A
    // user message in the note assistant also gets the context as it is now.
    message->retries = 0;
    message->tools.clear();
    if (isNoteAssistant_ && message->role == u"user")
        message->prompt = currentContextBlock();
    if (index >= 0) {
        // A user message is answered again; an answer is generated again
        // from the messages before it.
        const qsizetype count = chatModel_->messages.size();
        // With five messages and the user message at index 2, 5 - 2 - 1 = 2 go and the question
        // stays last. With an answer at index 2, 5 - 2 = 3 go, the answer among them.
        removeLastMessages(message->role == u"user" ? count - index - 1 : count - index);
        noteRowsChangedAndScrollToEnd();
    }
    setStopButtonVisible(true);
    chatTextView_->setEditable(false);
    startSendPath(vendor, client);
}

// The client is null on the codex, ACP and copilot paths. The path is worked out from the same
// vendor the caller used to decide on a client, so the two agree.
void ChatViewController::startSendPath(const std::shared_ptr<VendorModel>& vendor,
                                       const std::shared_ptr<LLMClient>& client) {
    switch (sendPathFor(vendor->id)) {
    case SendPath::codex:
        chatModel_->sendWithCodexCLI();
        break;
    case SendPath::acp:
        chatModel_->sendWithACPAgent();
        break;
    case SendPath::responses:
        chatModel_->sendResponses(client);
        break;
    case SendPath::copilot:
        requestAuthTokenThenSend(vendor);
        break;
    case SendPath::chatCompletion:
        chatModel_->sendChatCompletion(client);
        break;
    }
}

void ChatViewController::requestAuthTokenThenSend(const std::shared_ptr<VendorModel>& vendor) {
    // A request function set in the environment takes the place of the built-in one.
    auto request = environment_.requestCopilotToken ? environment_.requestCopilotToken
                                                    : &CopilotAuthToken::requestAuthToken;
    // The answer may come after the pane is gone, and then nothing is sent. The captured pointer
    // keeps the vendor alive until then.
    request(vendor, [self = QPointer<ChatViewController>(this),
                     vendor](std::optional<QString> token, double expiresAt) {
        if (self)
            self->continueSend(token, expiresAt, vendor);
    });
}

void ChatViewController::continueSend(const std::optional<QString>& copilotToken, double expiresAt,
                                      const std::shared_ptr<VendorModel>& vendor) {
    if (!copilotToken) {
        //: Chat error message
        appendErrorMessage(
            tr("Could not get the authentication token. Please check your Vendor Settings."));
        return;
    }
    // Stored before makeClient runs, because makeClient takes no token and reads only the resolved
    // vendor.
    vendor->tmpAuthKey = copilotToken;
    vendor->tmpAuthExpiresAt = expiresAt;
    if (auto client = makeClient()) {
        chatModel_->sendChatCompletion(client);
        return;
    }
    //: Chat error message
    appendErrorMessage(tr("Could not create LLM stream. Please check your Vendor Settings."));
}

// Ends a send that never got a reply: the error becomes a row of the chat, and the controls that
// send or resend had switched over are released. The save comes last so that it includes the row.
void ChatViewController::appendErrorMessage(const QString& text) {
    auto message =
        MessageModel::make(QStringLiteral("system"), text, QStringLiteral("text"), QString(), true);
    message->error = true;
    chatModel_->messages.append(message);
    setStopButtonVisible(false);
    if (chatTextView_)
        chatTextView_->setEditable(true);
    noteRowsChangedAndScrollToEnd();
    reloadLastMessageRow(true);
    saveChat(*chatModel_);
}

void ChatViewController::stopAction() {
    chatModel_->stopReply(true);
    // A stopped model listing has no reply whose end would hide the button.
    updateInputControls();
}

void ChatViewController::setStopButtonVisible(bool visible) {
    if (stopButton_)
        stopButton_->setVisible(visible);
}

void ChatViewController::updateInputControls() {
    if (!isViewLoaded())
        return;
    // Input stays off while an answer runs. Otherwise the chat must take changes and not be
    // loading, and the note assistant needs its own flag as well. A locked chat shows no stop
    // button even while answering.
    bool enabled = false;
    if (isAnswering()) {
        setStopButtonVisible(!isLocked());
    } else {
        setStopButtonVisible(false);
        enabled =
            takesChanges() && !isLoading_ && (!isNoteAssistant_ || noteAssistantInputEnabled_);
    }
    chatTextView_->setEditable(enabled);
    contextButton_->setEnabled(enabled);
    optionMenus_->setEnabled(enabled);
    noteAssistantChatMenuButton_->setEnabled(isNoteAssistant_ && enabled);
}

void ChatViewController::updateInputHeight() {
    if (!isViewLoaded())
        return;
    // Rounded up so that a part of a pixel is not cut off: 40.2 counts as 41 before the extra
    // height and the limits apply.
    const int text = static_cast<int>(std::ceil(chatTextView_->usedTextHeight()));
    chatContainerView_->setFixedHeight(
        std::clamp(text + InputExtraHeight, MinimumInputHeight, MaximumInputHeight));
}

void ChatViewController::updateInputBar() {
    if (!isViewLoaded())
        return;
    optionMenus_->updateInputBar();
}

// Plain Return sends; with Shift, Alt, Control or Meta held the command is declined. True is
// returned even if send refuses, for instance on empty text.
bool ChatViewController::textViewDoCommand(TextView* view, const QString& command) {
    if (view != chatTextView_ || command != u"insertNewline")
        return false;
    if (chatTextView_->keyModifiers() &
        (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    send();
    return true;
}

void ChatViewController::textDidChange(TextView* view) {
    if (view != chatTextView_)
        return;
    placeHolderLabel_->setVisible(chatTextView_->string().isEmpty());
    // Measured on the next turn of the event loop, after the handling of this change has returned.
    QTimer::singleShot(0, this, &ChatViewController::updateInputHeight);
}

// --- Rows ------------------------------------------------------------------------------

RowChatCell* ChatViewController::cellForRow(int row, RowChatCell* reusable) {
    if (row < 0 || row >= chatModel_->messages.size())
        return nullptr;
    const MessagePointer& message = chatModel_->messages.at(row);
    RowChatCell* cell = nullptr;
    if (message->role == u"user") {
        const bool isFile = message->kind == u"file";
        // An attachment cell also passes the cast to RowChatUserCell, so it is ruled out by name
        // for text rows. A cell of the wrong kind counts as none, and a new one is made.
        if (isFile)
            cell = dynamic_cast<RowChatAttachmentCell*>(reusable);
        else if (reusable && !dynamic_cast<RowChatAttachmentCell*>(reusable))
            cell = dynamic_cast<RowChatUserCell*>(reusable);
        // A user row keeps the edits typed into it while it shows the same message.
        if (cell && cell->message() == message)
            return cell;
        if (!cell)
            cell = isFile ? new RowChatAttachmentCell : new RowChatUserCell;
    } else if (message->role == u"system") {
        cell = dynamic_cast<RowChatSystemCell*>(reusable);
        if (!cell)
            cell = new RowChatSystemCell;
    } else {
        // Other roles have no cell, and estimatedHeightForRow gives them a height of 0 to match.
        return nullptr;
    }
    cell->setDelegate(this);
    cell->setMessage(message);
    if (chatFinder_ && message->kind != u"file")
        chatFinder_->decorateMatches(cell->textView(), row);
    return cell;
}

int ChatViewController::estimatedHeightForRow(int row, int width) const {
    if (row < 0 || row >= chatModel_->messages.size())
        return 0;
    const MessageModel& message = *chatModel_->messages.at(row);
    if (message.role == u"user")
        return RowChatUserCell::estimatedHeight(message, width);
    if (message.role == u"system")
        return RowChatSystemCell::estimatedHeight(message, width);
    return 0;
}

// Deletes the message and all that follow it: index 3 of five removes 5 - 3 = 2. A message no
// longer in the chat removes nothing.
void ChatViewController::deleteMessage(const MessagePointer& message) {
    if (!takesChanges())
        return;
    const qsizetype index = chatModel_->messages.indexOf(message);
    if (index >= 0)
        removeLastMessages(chatModel_->messages.size() - index);
    noteRowsChangedAndScrollToEnd();
    saveChat(*chatModel_);
}

void ChatViewController::removeLastMessages(qsizetype count) {
    // The chat stops a streaming reply first, so nothing of it reaches what
    // becomes the last message.
    chatModel_->removeLastMessages(count);
}

void ChatViewController::reloadMessages() {
    if (!isViewLoaded())
        return;
    chatTableView_->reloadData();
    updateInputControls();
    scheduleFinderRefresh();
}

void ChatViewController::noteRowsChangedAndScrollToEnd() {
    if (!isViewLoaded())
        return;
    chatTableView_->noteNumberOfRowsChanged();
    // Without rows the index would be -1, so an empty chat does not scroll.
    if (chatTableView_->numberOfRows() > 0)
        chatTableView_->scrollRowToVisible(chatTableView_->numberOfRows() - 1);
    scheduleFinderRefresh();
}

void ChatViewController::reloadLastMessageRow(bool refreshModifiedDate) {
    // A call from another thread is queued to the pane's own thread and returns at once. The last
    // row is looked up when the queued call runs, so it may be a newer one.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, refreshModifiedDate] { reloadLastMessageRow(refreshModifiedDate); },
            Qt::QueuedConnection);
        return;
    }
    updateInputControls();
    if (!isViewLoaded() || chatModel_->messages.isEmpty())
        return;
    // Different counts mean rows came or went, so the table is told of that. Equal counts mean
    // only the content of the last row can have changed, as when a reply grows.
    if (chatTableView_->numberOfRows() != chatModel_->messages.size())
        chatTableView_->noteNumberOfRowsChanged();
    else
        chatTableView_->reloadRow(chatTableView_->numberOfRows() - 1);
    scheduleFinderRefresh();
    // refreshModifiedDate asks for nothing more: the chat's save before this
    // recorded the version it wrote, and the file on disk may already be
    // someone else's version, which must not pass for the chat's own.
}

void ChatViewController::reloadMessageRow(const MessagePointer& message) {
    const auto& messages = chatModel_->messages;
    // The last row goes through reloadLastMessageRow, which also brings the input controls and the
    // row count up to date. An earlier row is just redrawn, and only if the table already has it.
    if (!messages.isEmpty() && messages.last() == message) {
        reloadLastMessageRow(true);
        return;
    }
    const qsizetype row = messages.indexOf(message);
    if (!isViewLoaded() || row < 0 || row >= chatTableView_->numberOfRows())
        return;
    chatTableView_->reloadRow(int(row));
    scheduleFinderRefresh();
}

} // namespace quillmar
