#include "chat/ChatTitleField.h"

#include "platform/core/NotificationCenter.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"

namespace quillmar {

ChatTitleField::ChatTitleField(QWidget* parent)
    : QLineEdit(parent) {
    setObjectName(QStringLiteral("chatTitleField"));
    setFrame(false);
    //: Chat file title field
    setToolTip(tr("Chat name"));
    connect(this, &QLineEdit::editingFinished, this, &ChatTitleField::renameChatAction);
    NotificationCenter::defaultCenter().addObserver(this, notifications::sourceListUpdated,
                                                    [this](const Notification&) {
                                                        if (!hasFocus())
                                                            showFileName();
                                                    });
}

void ChatTitleField::setFileModel(std::shared_ptr<FileModel> fileModel) {
    fileModel_ = std::move(fileModel);
    showFileName();
}

void ChatTitleField::showFileName() {
    setText(fileModel_ ? fileModel_->displayName() : QString());
}

void ChatTitleField::renameChatAction() {
    if (!fileModel_)
        return;
    if (text() != fileModel_->displayName())
        (void)fileModel_->rename(text());
    showFileName();
}

} // namespace quillmar
