#pragma once

#include "secret/SecretContentBiometricRequest.h"
#include "secret/SecretPasswordMemory.h"
#include "secret/views/BiometricGlyphView.h"
#include "theme/ViewController.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar {

class LockImageView;
class SecretContentViewControllerDelegate;

// The lock screen a host lays over a secret note, chat or board while it is
// locked: a padlock, a title, a subtitle and either a password field with an
// "Unlock" button or, where the item allows it, a biometric unlock that
// starts by itself whenever the screen can show the prompt. It verifies
// nothing: it hands the typed password, or the remembered one after a
// biometric unlock, to its delegate, and the host reports a wrong password
// back through passwordErrorLabel().
//
// Modes: in password mode (isUsingPassword()) the password field, "Unlock"
// and, after a biometric attempt ended, "Use biometrics" show; otherwise only
// "Use Password…" shows while the biometric attempt runs. Each showing of a
// locked item tries biometrics once by itself; leaving the application,
// losing the key window or hiding the screen cancels a running attempt and
// allows a new one when the application or the window becomes active again.
//
// Main thread only.
class SecretContentViewController : public ViewController {
    Q_OBJECT
public:
    struct Environment {
        // Remembered passwords; its biometric factory makes the context of
        // each attempt.
        SecretPasswordMemory passwordMemory = SecretPasswordMemory();
        // Whether this application is the active one; none asks Qt. Changes
        // are heard from QGuiApplication::applicationStateChanged either way.
        std::function<bool()> applicationIsActive;
    };

    // With the standard user defaults, fprintd on the system bus and Qt's
    // application state.
    explicit SecretContentViewController(QObject* parent = nullptr);
    explicit SecretContentViewController(Environment environment, QObject* parent = nullptr);
    ~SecretContentViewController() override;

    // Not owned; the host outlives the lock screen or clears this first.
    SecretContentViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SecretContentViewControllerDelegate* delegate) { delegate_ = delegate; }

    // True (the default) paints the theme's common background behind the
    // screen; false leaves it clear. Takes effect at the next applyTheme().
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws) { drawsBackground_ = draws; }

    // Hosts may switch the mode and write the field and the error label; then
    // they call updateUnlockControls() and resumeUnlock().
    bool isUsingPassword() const { return isUsingPassword_; }
    void setUsingPassword(bool usingPassword) { isUsingPassword_ = usingPassword; }
    QLineEdit* passwordField() const { return passwordField_; }
    // Shown or hidden (keeping its place) in place of an alpha of 1 or 0.
    QLabel* passwordErrorLabel() const { return passwordErrorLabel_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    QWidget* artworkView() const { return artworkView_; }
    LockImageView* lockImageView() const { return lockImageView_; }
    QWidget* passwordStack() const { return passwordStack_; }
    QWidget* choiceStack() const { return choiceStack_; }
    QWidget* contentStack() const { return contentStack_; }
    QPushButton* usePasswordButton() const { return usePasswordButton_; }
    QPushButton* unlockButton() const { return unlockButton_; }
    QPushButton* useBiometricsButton() const { return useBiometricsButton_; }
    // The glyph of the running biometric attempt; none otherwise.
    BiometricGlyphView* authenticationView() const { return authenticationView_; }

    bool isLocked() const { return isLocked_; }
    bool canUnlockWithBiometrics() const { return canUnlockWithBiometrics_; }

    // Sets the item and its state. Another item (URL or id), or the same item
    // locking again, resets the screen: a running attempt is cancelled, the
    // field and the error emptied, and biometric mode chosen when allowed. The
    // same item still locked keeps the typed password and the shown error.
    // The screen shows exactly while the item is locked.
    void configure(bool isLocked, bool canUnlockWithBiometrics,
                   const std::optional<QUrl>& contentURL, const std::optional<QString>& contentID);
    // Continues after the host changed the state: at the next event-loop turn
    // focuses the password field in password mode, else tries biometrics.
    void resumeUnlock();
    // Refreshes the texts, what shows and what is enabled from the state.
    void updateUnlockControls();

    void applyTheme() override;

    // The actions of the buttons and the password field.
    void usePassword();
    void useBiometrics();
    void submitPassword();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpViews();
    QPushButton* makeActionButton(const QString& title);
    void hidePasswordError();
    void showPasswordError(const QString& text);

    bool isBiometricRequestRunning() const { return biometricRequest_ != nullptr; }
    bool isApplicationActive() const;
    bool isInKeyWindow() const;
    bool canPresentBiometricPrompt() const;
    void scheduleBiometricUnlock();
    void startBiometricUnlockIfNeeded();
    void handleBiometricResult(const SecretContentBiometricRequest::Result& result,
                               const QUuid& requestID, const QUrl& contentURL,
                               const QString& contentID);
    void cancelBiometricUnlock();
    // Ends a running attempt for good for this showing, so that the next
    // activation may start a new one.
    void stopBiometricAttempt();
    void focusPasswordField();

    void authenticationMayStart();
    void applicationDidResignActive();
    void windowDidResignKey();

    Environment environment_;
    SecretContentViewControllerDelegate* delegate_ = nullptr;
    bool drawsBackground_ = true;

    // Made with the controller; owned by it until a host takes the view.
    QPointer<QWidget> root_;
    QWidget* contentStack_ = nullptr;
    QWidget* artworkView_ = nullptr;
    LockImageView* lockImageView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QWidget* choiceStack_ = nullptr;
    QWidget* passwordStack_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLabel* passwordErrorLabel_ = nullptr;
    QPushButton* usePasswordButton_ = nullptr;
    QPushButton* unlockButton_ = nullptr;
    QPushButton* useBiometricsButton_ = nullptr;
    QPointer<BiometricGlyphView> authenticationView_;

    std::shared_ptr<SecretContentBiometricRequest> biometricRequest_;
    std::optional<QUuid> requestID_;
    std::optional<QUrl> contentURL_;
    std::optional<QString> contentID_;
    bool isLocked_ = false;
    bool canUnlockWithBiometrics_ = false;
    bool isUsingPassword_ = true;
    bool attemptedBiometrics_ = false;
};

} // namespace quillmar
