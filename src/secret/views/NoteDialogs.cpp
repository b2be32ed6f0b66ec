/*
 * Builds the modal dialogs about secret content and binds them to the replaceable functions of
 * NoteDialogs. The helpers run a dialog to its end and return the typed text or the choice made,
 * without judging it, so an empty password can come back from either prompt.
 * askNewSecretContentPassword() calls the functions and not the helpers, so answers put in their
 * place go through its checks too.
 */
#include "secret/views/NoteDialogs.h"

#include "theme/Alert.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The default button that accepts the dialog, then "Cancel".
QDialogButtonBox* acceptOrCancelButtons(QDialog& dialog, const QString& acceptTitle) {
    // Made without a parent: the layout it is added to hands it to the dialog, which then deletes
    // it.
    auto* buttons = new QDialogButtonBox;
    // As the default button it is also pressed by Enter in a password field.
    buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole)->setDefault(true);
    //: Alert button
    buttons->addButton(QCoreApplication::translate("NoteViewController", "Cancel"),
                       QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

void runSecretContentAlert(const QString& message) {
    //: Secret content alert
    quillmar::showAlert(QCoreApplication::translate("NoteViewController", "Secret Content"),
                        message);
}

// "Set Up Secret Content": a message, an informative text and two password
// fields above "Save" and "Cancel". Each showing starts with empty fields.
std::optional<NoteDialogs::SecretPasswords> runSecretContentSetup(QWidget* parent) {
    // The dialog lives on the stack and is destroyed on return, together with the widgets its
    // layout has given it.
    QDialog dialog(parent);
    //: Secret content alert
    dialog.setWindowTitle(
        QCoreApplication::translate("NoteViewController", "Set Up Secret Content"));
    auto* layout = new QVBoxLayout(&dialog);
    //: Secret content alert
    auto* message =
        new QLabel(QCoreApplication::translate("NoteViewController", "Set Up Secret Content"));
    // Starts from the label's own font, so only the weight differs from the other labels.
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    //: Secret content alert
    layout->addWidget(new QLabel(
        QCoreApplication::translate("NoteViewController", "Set a password for this content.")));
    //: Secret content alert
    layout->addWidget(new QLabel(QCoreApplication::translate("NoteViewController", "Password")));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setMinimumWidth(360);
    layout->addWidget(password);
    //: Secret content alert
    layout->addWidget(
        new QLabel(QCoreApplication::translate("NoteViewController", "Confirm Password")));
    auto* confirmation = new QLineEdit;
    confirmation->setEchoMode(QLineEdit::Password);
    layout->addWidget(confirmation);
    layout->addWidget(
        acceptOrCancelButtons(dialog,
                              //: Alert button
                              QCoreApplication::translate("NoteViewController", "Save")));
    // Cancel, Escape and closing the window all end with a result other than Accepted.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Both texts go back as typed; askNewSecretContentPassword() compares them.
    return NoteDialogs::SecretPasswords{password->text(), confirmation->text()};
}

bool runTurnOffConfirmation(QWidget* parent) {
    QMessageBox alert(parent);
    //: Secret content alert
    alert.setText(QCoreApplication::translate("NoteViewController", "Turn Off Secret Content?"));
    //: Secret content alert
    alert.setInformativeText(
        QCoreApplication::translate("NoteViewController", "This content will open normally."));
    // Kept for the comparison below: with custom buttons, the value exec() returns does not tell
    // which one was used.
    QPushButton* turnOff =
        //: Alert button
        alert.addButton(QCoreApplication::translate("NoteViewController", "Turn Off"),
                        QMessageBox::AcceptRole);
    //: Alert button
    alert.addButton(QCoreApplication::translate("NoteViewController", "Cancel"),
                    QMessageBox::RejectRole);
    alert.exec();
    // Escape counts as Cancel, the only button with the reject role, so it gives false as well.
    return alert.clickedButton() == turnOff;
}

// "Unlock Secret Note": a password field above "Unlock" and "Cancel". The
// field has the focus, so the user can type at once.
std::optional<QString> runAssistantUnlockPrompt(QWidget* parent) {
    QDialog dialog(parent);
    //: Secret content alert
    const QString title = QCoreApplication::translate("NoteViewController", "Unlock Secret Note");
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(title);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    //: Secret content alert
    auto* informative = new QLabel(QCoreApplication::translate(
        "NoteViewController",
        "The assistant needs to read this secret note. Enter the content password to continue."));
    informative->setWordWrap(true);
    layout->addWidget(informative);
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    field->setFixedSize(360, 24);
    //: Secret content alert
    field->setPlaceholderText(QCoreApplication::translate("NoteViewController", "Password"));
    layout->addWidget(field);
    layout->addWidget(
        acceptOrCancelButtons(dialog,
                              //: Alert button
                              QCoreApplication::translate("NoteViewController", "Unlock")));
    // The field is not on screen yet; Qt gives it the focus once exec() shows the dialog.
    field->setFocus(Qt::OtherFocusReason);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // May be empty: that means "Unlock" was pressed with nothing typed, while no value at all
    // means the user cancelled.
    return field->text();
}

} // namespace

// Asks again until both fields hold the same text and it is not empty: "abc" with "abd" shows the
// mismatch alert and opens the dialog once more, with nothing carried over from the last round.
// askSecretContentPasswords and showSecretContentAlert must be set, since calling an empty
// std::function throws.
std::optional<QString> NoteDialogs::askNewSecretContentPassword(QWidget* parent) const {
    for (;;) {
        const auto passwords = askSecretContentPasswords(parent);
        if (!passwords)
            return std::nullopt;
        // Tested before the comparison, because two empty fields agree with each other and would
        // pass it.
        if (passwords->password.isEmpty()) {
            //: Secret content alert
            showSecretContentAlert(
                QCoreApplication::translate("NoteViewController", "Enter a content password."));
            continue;
        }
        // The comparison is exact, so a difference in case or a trailing space counts as a
        // mismatch.
        if (passwords->confirmation != passwords->password) {
            //: Secret content alert
            showSecretContentAlert(
                QCoreApplication::translate("NoteViewController", "Passwords do not match."));
            continue;
        }
        return passwords->password;
    }
}

NoteDialogs NoteDialogs::standard() {
    NoteDialogs dialogs;
    dialogs.showAlert = [](const QString& title, const QString& text) {
        // The qualified name reaches the free function; within this struct, plain showAlert is the
        // member.
        quillmar::showAlert(title, text);
    };
    dialogs.showSecretContentAlert = runSecretContentAlert;
    dialogs.askSecretContentPasswords = runSecretContentSetup;
    dialogs.confirmTurnOffSecretContent = runTurnOffConfirmation;
    dialogs.askAssistantUnlockPassword = runAssistantUnlockPrompt;
    return dialogs;
}

} // namespace quillmar
