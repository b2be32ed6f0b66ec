/*
 * Ends an inline rename when the field emits editingFinished, then swaps the field for the label
 * and the button, as far as these are set.
 */
#include "theme/ChatEditorNameTextField.h"

#include "theme/RenamableItem.h"

namespace quillmar {

ChatEditorNameTextField::ChatEditorNameTextField(QWidget* parent)
    : NoFocusRingTextField(parent) {
    connect(this, &QLineEdit::editingFinished, this, &ChatEditorNameTextField::finishEditing);
}

void ChatEditorNameTextField::finishEditing() {
    if (fileModel_ && fileModel_->displayName() != text()) {
        fileModel_->rename(text());
        // Read back because the name given can differ from the typed one; the label copies this
        // text.
        setText(fileModel_->displayName());
    }
    if (renameButton_ && window()->isVisible()) {
        renameButton_->setFocus();
    }
    hide();
    if (chatLabel_) {
        chatLabel_->setText(text());
        chatLabel_->show();
    }
    if (renameButton_) {
        renameButton_->show();
    }
}

} // namespace quillmar
