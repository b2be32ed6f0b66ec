#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// What the board controller asks of the views that show its board. The
// board views implement it; the controller works without one (a headless
// load, a benchmark) and calls nothing then. Main thread only.
class KanbanBoardControllerView {
public:
    struct PasswordEntry {
        QString password;
        QString confirmation;
    };

    virtual ~KanbanBoardControllerView() = default;

    // The board changed in structure or state: make the column items again
    // from the controller's board (and the add-column item when
    // KanbanBoardController::showsAddColumnItem()), size the strip and lay it
    // out at once. Card text, colour and title edits never call it, so the
    // editors keep their state.
    virtual void reloadColumns() = 0;
    // Scrolls the column holding the card into view, centred, and gives the
    // card's editor the keyboard focus, selecting all of its text when
    // beginEditing. False when the card's view is not made yet; the
    // controller then tries once more on the next turn of the event loop.
    virtual bool revealCard(const QString& cardID, bool beginEditing) = 0;

    // The overlay above the board with a status text, a spinner when busy;
    // brought to the front of the board's views.
    virtual void showStatusOverlay(const QString& text, bool busy) = 0;
    virtual void hideStatusOverlay() = 0;

    // The lock, the secret header or the board changed: the secret-content
    // toolbar item and menu revalidate.
    virtual void secretContentStateChanged() = 0;

    // Modal alert titled "Kanban" with the message as informative text and
    // an "OK" button.
    virtual void showKanbanAlert(const QString& message) = 0;
    // Modal "Delete Board?" warning naming the column; true for "Delete".
    virtual bool confirmDeleteContainer(const QString& name) = 0;
    // Modal "Set Up Secret Content" dialog with a password and a
    // confirmation field, both empty; none when cancelled.
    virtual std::optional<PasswordEntry> askForSecretContentPassword() = 0;
    // Modal "Turn Off Secret Content?"; true for "Turn Off".
    virtual bool confirmTurnOffSecretContent() = 0;
};

// What the board controller asks of the lock screen laid over a locked
// secret board (the secret-content lock screen, through a small adapter).
class KanbanBoardLockScreen {
public:
    struct State {
        bool isLocked = false;
        bool canUnlockWithBiometrics = false;
        // The package's "main.json", whose header stands for the board.
        std::optional<QUrl> contentURL;
        std::optional<QString> contentID;
    };

    virtual ~KanbanBoardLockScreen() = default;

    // Configures the screen, which shows only while locked; then, when
    // hidden, empties its field and error, else resumes the unlock
    // (biometric prompt or focus on the field).
    virtual void update(const State& state) = 0;
    // Empties the password field and hides the error.
    virtual void clearPassword() = 0;
    // Switches to password mode and shows the error under the field;
    // selectPassword selects the typed text. Then resumes the unlock.
    virtual void showUnlockError(const QString& message, bool selectPassword) = 0;
    // After a correct password: nothing keeps the keyboard focus, the field
    // and the error are emptied.
    virtual void didUnlock() = 0;
};

} // namespace quillmar
