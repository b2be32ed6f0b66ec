#include "chat/ChatTitleField.h"

#include "platform/core/NotificationCenter.h"
#include "storage/FileModel.h"
#include "storage/Notifications.h"
#include "theme/Alert.h"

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
    if (text() == fileModel_->displayName())
        return;
    const auto renamed = fileModel_->rename(text());
    showFileName();
    // A refused name (one that would hide the file) or a failed move is told,
    // with the same words as a rename in the sidebar.
    if (!renamed)
        //: Alert title
        showAlert(tr("Error"), renamed.error());
}

} // namespace quillmar
