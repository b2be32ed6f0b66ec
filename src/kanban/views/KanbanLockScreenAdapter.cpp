/*
 * Connects a lock screen and a board controller in both directions: the controller's calls are
 * turned into changes of the screen's controls, and a password from the screen is passed to the
 * controller. It keeps no lock state of its own, so each update has to bring the full state.
 */
#include "kanban/views/KanbanLockScreenAdapter.h"

#include "kanban/KanbanBoardController.h"
#include "secret/views/SecretContentViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quillmar {

KanbanLockScreenAdapter::KanbanLockScreenAdapter(SecretContentViewController& lockScreen,
                                                 KanbanBoardController& controller)
    : lockScreen_(lockScreen)
    , controller_(controller) {
    lockScreen_.setDelegate(this);
    controller_.setLockScreen(this);
}

KanbanLockScreenAdapter::~KanbanLockScreenAdapter() {
    controller_.setLockScreen(nullptr);
    // Another delegate may have been set in the meantime; it is left in place.
    if (lockScreen_.delegate() == this) {
        lockScreen_.setDelegate(nullptr);
    }
}

void KanbanLockScreenAdapter::update(const State& state) {
    lockScreen_.configure(state.isLocked, state.canUnlockWithBiometrics, state.contentURL,
                          state.contentID);
    if (state.isLocked) {
        lockScreen_.resumeUnlock();
    } else {
        // A typed password and an old error must not stay in the controls once the board is open.
        clearPassword();
    }
}

void KanbanLockScreenAdapter::clearPassword() {
    lockScreen_.passwordField()->clear();
    lockScreen_.passwordErrorLabel()->clear();
    lockScreen_.passwordErrorLabel()->hide();
}

void KanbanLockScreenAdapter::showUnlockError(const QString& message, bool selectPassword) {
    // The message belongs to the password controls, so the screen is switched to them before the
    // text is set.
    lockScreen_.setUsingPassword(true);
    lockScreen_.updateUnlockControls();
    lockScreen_.passwordErrorLabel()->setText(message);
    lockScreen_.passwordErrorLabel()->show();
    if (selectPassword) {
        // With the rejected password selected, typing replaces it.
        lockScreen_.passwordField()->selectAll();
    }
    lockScreen_.resumeUnlock();
}

void KanbanLockScreenAdapter::didUnlock() {
    // The board takes the keyboard when the user clicks into it.
    if (QWidget* focused = QApplication::focusWidget();
        focused && focused->window() == lockScreen_.view()->window()) {
        // Focus in another window is left alone.
        focused->clearFocus();
    }
    clearPassword();
}

void KanbanLockScreenAdapter::secretContentViewControllerDidProvidePassword(
    SecretContentViewController*, const QString& password) {
    controller_.unlock(password);
}

} // namespace quillmar
