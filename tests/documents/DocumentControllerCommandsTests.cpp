/*
 * Checks that DocumentControllerCommands passes the secret-content and zoom commands on to the
 * child controller it was given, and answers false or does nothing when the child lacks the
 * interface or is null. The fakes stand in for children that adopt both interfaces or only the
 * secret one. Tests call the commands object and then read the fake's public fields, so a command
 * that was swallowed on the way shows up. The zoom limits live in static functions of
 * TextZoomControlling, which the fake uses and the last test checks directly.
 */
#include "documents/DocumentControllerCommands.h"
#include "documents/TextZoomControlling.h"
#include "theme/SecretContentControlling.h"
#include "theme/ViewController.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A secret item that can be unlocked, locked and zoomed, as the note and chat
// controllers are.
class FakeDocumentController : public ViewController,
                               public SecretContentControlling,
                               public TextZoomControlling {
public:
    bool secret = true;
    bool unlocked = true;
    // When false, lockSecretContent returns false and leaves the content unlocked, which plays a
    // child that refuses to lock.
    bool locksWhenAsked = true;
    double fontSize = 13;
    // Rises on each call of setSecretContentEnabled, even one that leaves secret as it was, so
    // tests can tell a forwarded call from a dropped one.
    int lockPresentationRefreshes = 0;

    // An item that is not secret can be made so at once; a secret one has to be unlocked before it
    // can be changed back.
    bool canToggleSecretContent() const override { return !secret || unlocked; }
    bool isSecretContent() const override { return secret; }
    // The test of secret matters because unlocked starts as true and says nothing about an
    // ordinary item.
    bool isSecretContentUnlocked() const override { return secret && unlocked; }
    void setSecretContentEnabled(bool enabled) override {
        if (enabled != secret)
            secret = enabled;
        ++lockPresentationRefreshes;
    }
    bool lockSecretContent() override {
        // Only content that is open now can be locked, so a second call in a row returns false.
        if (!isSecretContentUnlocked() || !locksWhenAsked)
            return false;
        unlocked = false;
        return true;
    }

    bool canZoomIn() const override { return canZoomInFrom(fontSize); }
    bool canZoomOut() const override { return canZoomOutFrom(fontSize); }
    void zoomIn() override {
        // The limit is checked before the step, so a call at the largest size leaves the size
        // alone instead of passing it.
        if (canZoomIn())
            fontSize += zoomStep;
    }
    void zoomOut() override {
        if (canZoomOut())
            fontSize -= zoomStep;
    }
};

// A secret board: lockable, but without zoom.
class FakeBoardController : public ViewController, public SecretContentControlling {
public:
    bool unlocked = true;

    bool canToggleSecretContent() const override { return unlocked; }
    bool isSecretContent() const override { return true; }
    bool isSecretContentUnlocked() const override { return unlocked; }
    void setSecretContentEnabled(bool) override {}
    // Returns the old state while locking: true on the first call, false once the board is locked.
    bool lockSecretContent() override { return std::exchange(unlocked, false); }
};

// Expects the answers of a commands object that has no child to ask. The last four calls return
// nothing to compare; they pass by coming back without touching a child that is not there.
void expectNothingForwarded(DocumentControllerCommands& commands) {
    EXPECT_FALSE(commands.canZoomIn());
    EXPECT_FALSE(commands.canZoomOut());
    EXPECT_FALSE(commands.canToggleSecretContent());
    EXPECT_FALSE(commands.isSecretContent());
    EXPECT_FALSE(commands.isSecretContentUnlocked());
    EXPECT_FALSE(commands.lockSecretContent());
    commands.zoomIn();
    commands.zoomOut();
    commands.setSecretContentEnabled(true);
    commands.setSecretContentEnabled(false);
}

TEST(DocumentControllerCommands, ChildAdoptingNeitherAnswersFalseAndIgnoresCommands) {
    // A bare ViewController adopts neither interface, so both lookups give null although a child
    // exists.
    ViewController plain;
    DocumentControllerCommands commands(&plain);
    EXPECT_EQ(commands.secretContent(), nullptr);
    EXPECT_EQ(commands.textZoom(), nullptr);
    expectNothingForwarded(commands);

    // A null child is a valid argument and has to behave just like a child without the interfaces.
    DocumentControllerCommands withoutChild(nullptr);
    expectNothingForwarded(withoutChild);
}

TEST(DocumentControllerCommands, ForwardsSecretContentCommandsToTheChild) {
    FakeDocumentController note;
    DocumentControllerCommands commands(&note);
    EXPECT_TRUE(commands.isSecretContent());
    EXPECT_TRUE(commands.isSecretContentUnlocked());
    EXPECT_TRUE(commands.canToggleSecretContent());

    // Asking for the state the item already has only refreshes the lock screen.
    commands.setSecretContentEnabled(true);
    EXPECT_TRUE(note.secret);
    // The count of 1 is the real proof here: secret was true from the start and would look the
    // same had the call been dropped.
    EXPECT_EQ(note.lockPresentationRefreshes, 1);

    EXPECT_TRUE(commands.lockSecretContent());
    EXPECT_FALSE(commands.isSecretContentUnlocked());
    // Still secret but no longer unlocked, so the fake also refuses to toggle.
    EXPECT_FALSE(commands.canToggleSecretContent());
    // Locked content locks no further.
    EXPECT_FALSE(commands.lockSecretContent());
}

TEST(DocumentControllerCommands, ReportsALockTheChildRefused) {
    FakeDocumentController note;
    note.locksWhenAsked = false;
    // The child's own result comes back, so a caller can tell a refused lock from a completed one.
    EXPECT_FALSE(DocumentControllerCommands(&note).lockSecretContent());
    EXPECT_TRUE(note.unlocked);
}

TEST(DocumentControllerCommands, BoardWithoutZoomLocksButCannotZoom) {
    FakeBoardController board;
    DocumentControllerCommands commands(&board);
    // The two interfaces are looked up separately: zoom is missing, yet the lock below still
    // reaches the board.
    EXPECT_EQ(commands.textZoom(), nullptr);
    EXPECT_FALSE(commands.canZoomIn());
    commands.zoomIn();
    EXPECT_TRUE(commands.lockSecretContent());
    EXPECT_FALSE(board.unlocked);
}

TEST(DocumentControllerCommands, ZoomStopsAtTheFontSizeLimits) {
    FakeDocumentController note;
    DocumentControllerCommands commands(&note);

    // One step below the upper limit: zooming in goes from 33 to 34, and 34 itself allows no
    // further step.
    note.fontSize = 33;
    EXPECT_TRUE(commands.canZoomIn());
    commands.zoomIn();
    EXPECT_EQ(note.fontSize, 34);
    EXPECT_FALSE(commands.canZoomIn());
    EXPECT_TRUE(commands.canZoomOut());

    // Set on the child behind the commands object's back; the next calls must work from 10, not
    // from a size remembered earlier.
    note.fontSize = 10;
    commands.zoomOut();
    EXPECT_EQ(note.fontSize, 9);
    EXPECT_FALSE(commands.canZoomOut());
    EXPECT_TRUE(commands.canZoomIn());
}

TEST(TextZoomControlling, LimitsAreNineAndThirtyFourPoints) {
    struct Case {
        double size;
        bool canZoomIn;
        bool canZoomOut;
    };
    for (const Case& check :
         {Case{8.5, true, false}, Case{9, true, false}, Case{9.5, true, true}, Case{13, true, true},
          Case{33.5, true, true}, Case{34, false, true}, Case{40, false, true}}) {
        EXPECT_EQ(TextZoomControlling::canZoomInFrom(check.size), check.canZoomIn) << check.size;
        EXPECT_EQ(TextZoomControlling::canZoomOutFrom(check.size), check.canZoomOut) << check.size;
    }
}

} // namespace
} // namespace quillmar
