#include "chat/ChatViewController.h"
#include "storage/FileModel.h"
#include "storage/PathComponents.h"

#include <QVBoxLayout>

namespace quillmar {

// --- The file gone from its path -------------------------------------------------------

void ChatViewController::setFileGone() {
    fileGone_ = FileGone::searching;
    // A read of the path would find nothing.
    cancelRead();
}

void ChatViewController::fileWasFound() {
    fileGone_.reset();
    delete fileGoneNotice_.data();
    if (std::exchange(changedWhileFileGone_, false))
        saveChat(*chatModel_);
}

void ChatViewController::fileStaysGone() {
    fileGone_ = FileGone::gone;
    showFileGoneNotice();
    if (changedWhileFileGone_)
        keepChatAside();
}

void ChatViewController::forgetFileGone() {
    fileGone_.reset();
    changedWhileFileGone_ = false;
    keptCopy_ = std::make_shared<std::optional<UnsavedChatCopy::Copy>>();
    delete fileGoneNotice_.data();
}

void ChatViewController::keepChatAside() {
    // A secret chat is kept sealed, or not at all.
    std::optional<QString> password;
    if (secretMetadata_ && secretMetadata_->isSecret) {
        if (!secretPassword_ || isLocked())
            return;
        password = secretPassword_;
    }
    const ChatPointer saved = chatModel_;
    ChatFileSave::keepAside(saved, *fileModel_, password, secretMetadata_, keptCopy_,
                            [self = QPointer(this), saved, url = fileModel_->url()](
                                const std::optional<ChatFileSave::Written>& written) {
                                if (self)
                                    self->finishSave(saved, url, written);
                            });
}

void ChatViewController::showFileGoneNotice() {
    if (!isViewLoaded())
        return;
    const QString name = lastPathComponent(fileModel_->url());
    //: Chat pane notice when another program deleted the chat's file or moved it away, before
    //: anything changed in the chat since; %1 is the file's name
    QString text = tr("“%1” was deleted or moved away by another program. The chat is still "
                      "here, and nothing is written where it was: what you add to it is kept in a "
                      "copy in the Local source.")
                       .arg(name);
    if (const auto& copy = *keptCopy_) {
        //: Chat pane notice when another program deleted the chat's file or moved it away,
        //: and the chat is kept in a copy; %1 is the file's name, %2 the full path of the copy
        text = tr("“%1” was deleted or moved away by another program. The chat is still here, "
                  "and nothing is written where it was: it is kept in “%2”.")
                   .arg(name, copy->path);
    }
    if (fileGoneNotice_) {
        fileGoneNotice_->messageLabel()->setText(text);
        return;
    }
    auto* shown = new PaneNoticeView(text);
    // It goes once the file is found.
    shown->closeButton()->hide();
    auto* layout = static_cast<QVBoxLayout*>(view()->layout());
    layout->insertWidget(layout->indexOf(chatContainerView_), shown);
    fileGoneNotice_ = shown;
}

} // namespace quillmar
