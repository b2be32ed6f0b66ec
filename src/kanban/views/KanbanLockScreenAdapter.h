#pragma once

#include "kanban/KanbanBoardControllerView.h"
#include "secret/views/SecretContentViewControllerDelegate.h"

namespace quillmar {

class KanbanBoardController;
class SecretContentViewController;

// Puts the secret-content lock screen over a board: the board controller's
// requests configure the screen, and a password the screen hands over (typed,
// or remembered after a biometric unlock) goes to the controller to check.
// Registers itself with both and detaches when destroyed; both outlive it.
// Main thread only.
class KanbanLockScreenAdapter : public KanbanBoardLockScreen,
                                public SecretContentViewControllerDelegate {
public:
    KanbanLockScreenAdapter(SecretContentViewController& lockScreen,
                            KanbanBoardController& controller);
    ~KanbanLockScreenAdapter() override;
    KanbanLockScreenAdapter(const KanbanLockScreenAdapter&) = delete;
    KanbanLockScreenAdapter& operator=(const KanbanLockScreenAdapter&) = delete;

    void update(const State& state) override;
    void clearPassword() override;
    void showUnlockError(const QString& message, bool selectPassword) override;
    void didUnlock() override;

    void secretContentViewControllerDidProvidePassword(SecretContentViewController* lockScreen,
                                                       const QString& password) override;

private:
    SecretContentViewController& lockScreen_;
    KanbanBoardController& controller_;
};

} // namespace quillmar
