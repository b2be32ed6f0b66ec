#pragma once

namespace quillmar {

// What a document controller shown in the centre pane offers to the secret
// content commands: the toolbar's validation, the command that sets up or
// turns off secret content, and the inactivity lock. The main content
// controller reaches its shown child only through this interface (see
// DocumentControllerCommands). Main thread only.
class SecretContentControlling {
public:
    virtual ~SecretContentControlling() = default;

    // Whether setting up or turning off secret content is possible now. A
    // secret item allows it only while unlocked; each controller adds its own
    // conditions.
    virtual bool canToggleSecretContent() const = 0;
    // The item's secret metadata is present and marks it secret.
    virtual bool isSecretContent() const = 0;
    // The item is secret and currently unlocked.
    virtual bool isSecretContentUnlocked() const = 0;
    // True sets up secret content (asks for a password and encrypts), false
    // turns it off (decrypts). Asking for the state the item already has
    // changes no file and only refreshes the lock presentation.
    virtual void setSecretContentEnabled(bool enabled) = 0;
    // Locks unlocked secret content: saves what is pending, forgets the
    // password held in memory, clears the shown content and shows the lock
    // screen. True only when it locked; an item that is not secret, not
    // unlocked, or whose pending changes could not be saved stays as it is.
    virtual bool lockSecretContent() = 0;

protected:
    SecretContentControlling() = default;
    SecretContentControlling(const SecretContentControlling&) = default;
    SecretContentControlling& operator=(const SecretContentControlling&) = default;
};

} // namespace quillmar
