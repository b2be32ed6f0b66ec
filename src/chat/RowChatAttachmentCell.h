#pragma once

#include "chat/RowChatUserCell.h"

class QLabel;

namespace quillmar {

// A file the user attached: its path in a bubble, read-only, marked when the
// file is gone from that path. Copy shows the file in the file manager; send
// opens a preview of it.
class RowChatAttachmentCell : public RowChatUserCell {
    Q_OBJECT

public:
    explicit RowChatAttachmentCell(QWidget* parent = nullptr);

    void setMessage(MessagePointer message) override;
    // Shown while the attached file is missing.
    QLabel* missingLabel() const { return missingLabel_; }

    void copyAction(QToolButton* sender) override;
    void sendAction() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* missingLabel_;
};

} // namespace quillmar
