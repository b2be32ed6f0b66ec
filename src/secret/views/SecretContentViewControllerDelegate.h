#pragma once

#include <QString>

namespace quillmar {

class SecretContentViewController;

// The host of a lock screen. It checks the password it is given and then
// either unlocks its content and configures the lock screen as unlocked, or
// writes an error into the lock screen's error label.
class SecretContentViewControllerDelegate {
public:
    virtual ~SecretContentViewControllerDelegate() = default;
    // On the main thread, with a typed password that is not empty, or with the
    // remembered password after a biometric unlock succeeded.
    virtual void
    secretContentViewControllerDidProvidePassword(SecretContentViewController* controller,
                                                  const QString& password) = 0;
};

} // namespace quillmar
