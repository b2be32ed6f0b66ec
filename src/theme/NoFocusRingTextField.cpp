#include "theme/NoFocusRingTextField.h"

#include <QStyleOptionFrame>

namespace quillmar {

NoFocusRingTextField::NoFocusRingTextField(QWidget* parent)
    : QLineEdit(parent) {
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void NoFocusRingTextField::initStyleOption(QStyleOptionFrame* option) const {
    QLineEdit::initStyleOption(option);
    // Styles draw the focus ring from this state; the field keeps its focus.
    option->state &= ~QStyle::State_HasFocus;
}

NoFocusRingSecureTextField::NoFocusRingSecureTextField(QWidget* parent)
    : NoFocusRingTextField(parent) {
    setEchoMode(QLineEdit::Password);
}

NoFocusRingSearchField::NoFocusRingSearchField(QWidget* parent)
    : NoFocusRingTextField(parent) {
    setClearButtonEnabled(true);
}

} // namespace quillmar
