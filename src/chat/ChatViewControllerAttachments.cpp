// Attaching files to the chat through the context button: a menu above the
// button, a file picker, and one file row per chosen file. The rows go out
// with the next request as the attached-file context.

#include "assistant/AttachedFiles.h"
#include "chat/ChatViewController.h"

#include <QFileDialog>
#include <QMenu>
#include <QToolButton>

namespace quillmar {

namespace {

// The gap between the menu and the top of the context button.
constexpr int ContextMenuGap = 15;

} // namespace

void ChatViewController::contextAction() {
    if (!contextMenu_) {
        contextMenu_ = new QMenu(view());
        contextMenu_->setObjectName(QStringLiteral("contextMenu"));
        //: Chat attachment menu
        contextMenu_->addAction(tr("Attach Files…"), this, &ChatViewController::addTextField);
    }
    // Above the button, inside the window.
    QWidget* superview = contextButton_->parentWidget();
    const QRect frame = contextButton_->geometry();
    const QPoint corner(frame.x(), frame.y() - contextMenu_->sizeHint().height() - ContextMenuGap);
    contextMenu_->popup(superview->mapToGlobal(corner));
}

void ChatViewController::addTextField() {
    auto* panel = new QFileDialog(view()->window());
    panel->setObjectName(QStringLiteral("attachmentPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    //: Chat attachment file picker
    panel->setWindowTitle(tr("Open Text File"));
    //: Chat attachment file picker
    panel->setLabelText(QFileDialog::FileName, tr("Choose file"));
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Picking only: no new folders.
    panel->setOption(QFileDialog::ReadOnly, true);
    panel->setSizeGripEnabled(true);
    panel->setWindowModality(Qt::WindowModal);
    // The widget dialog reports its choice only as paths.
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        QList<QUrl> files;
        for (const QString& path : paths)
            files.append(QUrl::fromLocalFile(path));
        appendAttachments(files);
    });
    panel->open();
}

void ChatViewController::appendAttachments(const QList<QUrl>& files) {
    for (const QUrl& file : files) {
        if (!file.isLocalFile())
            continue;
        const MessagePointer row = AttachedFiles::makeFileMessage(file.toLocalFile());
        chatModel_->messages.append(row);
        attachedSinceWrite_.append(row);
    }
    noteRowsChangedAndScrollToEnd();
}

QList<MessagePointer> ChatViewController::unsavedAttachments() const {
    QList<MessagePointer> rows;
    if (attachedSinceWrite_.isEmpty())
        return rows;
    for (const MessagePointer& message : chatModel_->messages) {
        if (attachedSinceWrite_.contains(message))
            rows.append(message);
    }
    return rows;
}

void ChatViewController::forgetWrittenAttachments(const ChatModel& written) {
    // The write copied the chat as it was when its turn came. Rows are only
    // added at the end since, or removed with all after them (nothing reads
    // the file while it is being written), so a row the write took is at its
    // own place in the copy: the same file there.
    const auto& messages = chatModel_->messages;
    attachedSinceWrite_.removeIf([&](const MessagePointer& row) {
        const qsizetype index = messages.indexOf(row);
        if (index < 0)
            return true;
        if (index >= written.messages.size())
            return false;
        const MessageModel& copy = *written.messages.at(index);
        return copy.kind == row->kind && copy.content == row->content;
    });
}

} // namespace quillmar
