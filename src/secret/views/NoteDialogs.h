#pragma once

#include "secret/SecretContentService.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quillmar {

// The modal questions and messages of the note pane. Each member runs the
// application's dialog unless a test puts an answer of its own in its place.
struct NoteDialogs {
    struct SecretPasswords {
        QString password;
        QString confirmation;
    };

    // An alert with a title and an informative text, such as "Unable to Save
    // File" with the system's description of the error.
    std::function<void(const QString& title, const QString& text)> showAlert;
    // The "Secret Content" alert with one message.
    std::function<void(const QString& message)> showSecretContentAlert;
    // "Set Up Secret Content" with a password and a confirmation; none when
    // the user cancels.
    std::function<std::optional<SecretPasswords>(QWidget* parent)> askSecretContentPasswords;
    // "Turn Off Secret Content?"; true for "Turn Off".
    std::function<bool(QWidget* parent)> confirmTurnOffSecretContent;
    // "Unlock Secret Note", asked when the assistant needs the locked note:
    // the password typed, none when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> askAssistantUnlockPassword;

    // Asks for a password until one is given and confirmed, telling what was
    // wrong in between; none when the user cancels.
    std::optional<QString> askNewSecretContentPassword(QWidget* parent) const;

    // The application's dialogs.
    static NoteDialogs standard();
};

} // namespace quillmar
