#include "chat/RowChatAttachmentCell.h"

#include "chat/MessageUserTextView.h"
#include "chat/QuickLookHelper.h"
#include "theme/Alert.h"
#include "theme/FileViewerReveal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace quillmar {

RowChatAttachmentCell::RowChatAttachmentCell(QWidget* parent)
    : RowChatUserCell(false, parent) {}

void RowChatAttachmentCell::copyAction(QToolButton*) {
    const QUrl url = QUrl::fromLocalFile(userTextView()->string());
    if (QFileInfo::exists(url.toLocalFile())) {
        revealInFileViewer(url);
        return;
    }
    showAlert(QCoreApplication::translate("RowChatAttachmentCell", "Error", "Alert title"),
              QCoreApplication::translate("RowChatAttachmentCell",
                                          "File does not exist at path: %1", "Alert message")
                  .arg(url.toLocalFile()));
}

void RowChatAttachmentCell::sendAction() {
    QuickLookHelper(QUrl::fromLocalFile(userTextView()->string()), window()).show();
}

} // namespace quillmar
