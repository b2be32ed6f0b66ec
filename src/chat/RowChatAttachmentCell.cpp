/*
 * Turns the user row into a read-only row for a file path and gives its two actions a meaning for
 * files. Both actions take the path from the text view. The missing mark comes from the message
 * instead and is worked out in setMessage(), so a file that vanishes later is marked at the next
 * assignment.
 */
#include "chat/RowChatAttachmentCell.h"

#include "assistant/AttachedFiles.h"
#include "chat/MessageUserTextView.h"
#include "chat/QuickLookHelper.h"
#include "theme/Alert.h"
#include "theme/FileViewerReveal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

namespace quillmar {

namespace {

// The missing mark sits right of the action bar, under the bubble.
constexpr int MarkMargin = 15;
constexpr int MarkBottom = 18;

} // namespace

// Passing false makes the text read-only and also leaves the cell unregistered as the text view's
// delegate, so Return does not lead to sendAction().
RowChatAttachmentCell::RowChatAttachmentCell(QWidget* parent)
    : RowChatUserCell(false, parent)
    , missingLabel_(new QLabel(this)) {
    missingLabel_->setObjectName(QStringLiteral("missingLabel"));
    //: Chat attachment row: the attached file is gone from its path
    missingLabel_->setText(tr("File not found"));
    QPalette palette = missingLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    missingLabel_->setPalette(palette);
    // The label is in no layout, so it gets its size here; resizeEvent() needs its width to align
    // it to the right.
    missingLabel_->adjustSize();
    missingLabel_->hide();
}

void RowChatAttachmentCell::setMessage(MessagePointer message) {
    RowChatUserCell::setMessage(message);
    missingLabel_->setVisible(this->message() && AttachedFiles::state(*this->message()) ==
                                                     AttachedFiles::State::missing);
}

void RowChatAttachmentCell::resizeEvent(QResizeEvent* event) {
    RowChatUserCell::resizeEvent(event);
    // In a row 400 wide and 80 high, a label 90 wide lands at x 295 and y 63, one pixel below the
    // bubble's lower edge at 62.
    missingLabel_->move(width() - missingLabel_->width() - MarkMargin, height() - MarkBottom + 1);
}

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
    // The helper checks that the file exists, and its dialog outlives this temporary object.
    QuickLookHelper(QUrl::fromLocalFile(userTextView()->string()), window()).show();
}

} // namespace quillmar
