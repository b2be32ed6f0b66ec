#pragma once

#include "theme/NoFocusRingTextField.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <memory>

namespace quillmar {

class RenamableItem;

// Inline editor of a chat's title. When editing ends it renames the chat's
// file to the typed name (unless it is the current name), shows the name
// actually given, and hands the title back to the label and the rename button.
class ChatEditorNameTextField : public NoFocusRingTextField {
    Q_OBJECT
public:
    explicit ChatEditorNameTextField(QWidget* parent = nullptr);

    void setRenameButton(QAbstractButton* button) { renameButton_ = button; }
    void setChatLabel(QLabel* label) { chatLabel_ = label; }
    void setFileModel(std::shared_ptr<RenamableItem> fileModel) {
        fileModel_ = std::move(fileModel);
    }

private:
    void finishEditing();

    QPointer<QAbstractButton> renameButton_;
    QPointer<QLabel> chatLabel_;
    std::shared_ptr<RenamableItem> fileModel_;
};

} // namespace quillmar
