/*
 * Drives UndoManager through a small counter and checks the value after each undo and redo.
 * Registration goes through Counter::set, and undoing calls set again, so the same path also
 * supplies the redo steps. Two tests switch event grouping off to control step boundaries by hand;
 * the other relies on the event loop.
 */
#include "platform/text/UndoManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using quillmar::UndoManager;

namespace {

// A value whose every change registers its inverse.
struct Counter {
    UndoManager& undo;
    int value = 0;
    void set(int next) {
        const int previous = value;
        // Captures the old value before the overwrite; the closure holds this, so the counter must
        // outlive any undo or redo.
        undo.registerUndo([this, previous] { set(previous); });
        value = next;
    }
};

} // namespace

TEST(UndoManager, NestedGroupsFormOneStepAndRedoFollows) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Counter counter{undo};
    undo.beginUndoGrouping();
    counter.set(1);
    undo.beginUndoGrouping();
    counter.set(2);
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    counter.set(3);
    EXPECT_EQ(undo.groupingLevel(), 0);
    // Reverts only 3 to 2, since that change was made outside the group.
    undo.undo();
    EXPECT_EQ(counter.value, 2);
    // Both nested changes revert together, newest first: 2 to 1 to 0.
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(counter.value, 2);
    undo.redo();
    EXPECT_EQ(counter.value, 3);
    undo.undo();
    counter.set(7); // a new change drops what could be redone
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, GroupsEverythingOneEventChanges) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(1);
    counter.set(2);
    EXPECT_EQ(undo.groupingLevel(), 1);
    // Returning to the event loop closes the group holding 1 and 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    counter.set(3);
    undo.undo(); // closes the open event group first
    EXPECT_EQ(counter.value, 2);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(UndoManager, DisabledRegistrationRecordsNothing) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Counter counter{undo};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    counter.set(1);
    // Disabling nests: one enable after two disables still leaves registration off.
    undo.enableUndoRegistration();
    counter.set(2);
    EXPECT_FALSE(undo.canUndo());
    undo.enableUndoRegistration();
    counter.set(3);
    EXPECT_TRUE(undo.canUndo());
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
}
