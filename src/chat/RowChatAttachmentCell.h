#pragma once

#include "chat/RowChatUserCell.h"

namespace quillmar {

// A file the user attached: its path in a bubble, read-only. Copy shows the
// file in the file manager; send opens a preview of it.
class RowChatAttachmentCell : public RowChatUserCell {
    Q_OBJECT

public:
    explicit RowChatAttachmentCell(QWidget* parent = nullptr);

    void copyAction(QToolButton* sender) override;
    void sendAction() override;
};

} // namespace quillmar
