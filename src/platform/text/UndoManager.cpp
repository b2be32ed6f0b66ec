/*
 * Collects undo closures in a stack of open groups and moves each finished outermost group to the
 * undo or redo stack. While run() replays a step, undoing_ and redoing_ steer the newly registered
 * closures to the opposite stack. A group opened for an event is closed by a zero-delay timer, or
 * earlier by undo() or redo().
 */
#include "platform/text/UndoManager.h"

#include <QTimer>

namespace quillmar {

UndoManager::UndoManager(QObject* parent)
    : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::beginUndoGrouping() {
    openGroups_.emplace_back();
}

void UndoManager::endUndoGrouping() {
    if (openGroups_.empty())
        return;
    Group group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!openGroups_.empty()) {
        Group& outer = openGroups_.back();
        // Appended in order of registration, because run() replays a group from its end.
        outer.actions.insert(outer.actions.end(), std::make_move_iterator(group.actions.begin()),
                             std::make_move_iterator(group.actions.end()));
        if (outer.name.isEmpty())
            outer.name = group.name;
        return;
    }
    // An empty group adds no step and leaves the redo stack as it was.
    if (group.actions.empty())
        return;
    // Steps registered while undoing are the redo steps, and the other way round.
    if (undoing_) {
        redoStack_.push_back(std::move(group));
    } else {
        // A redo must keep the remaining redo steps; only a fresh change makes them invalid.
        if (!redoing_)
            redoStack_.clear();
        undoStack_.push_back(std::move(group));
    }
    emit changed();
}

void UndoManager::registerUndo(Action action) {
    if (!isUndoRegistrationEnabled() || !action)
        return;
    if (openGroups_.empty()) {
        // Here the action becomes a step of its own at once, without waiting for the timer.
        if (!groupsByEvent_ || undoing_ || redoing_) {
            beginUndoGrouping();
            openGroups_.back().actions.push_back(std::move(action));
            endUndoGrouping();
            return;
        }
        beginUndoGrouping();
        eventGroupOpen_ = true;
        // Later registrations in the same event find the group open and join it.
        QTimer::singleShot(0, this, &UndoManager::closeEventGroup);
    }
    openGroups_.back().actions.push_back(std::move(action));
}

void UndoManager::setActionName(const QString& name) {
    if (!openGroups_.empty())
        openGroups_.back().name = name;
    else if (!undoStack_.empty())
        undoStack_.back().name = name;
}

void UndoManager::closeEventGroup() {
    // The timer may fire after undo(), redo() or removeAllActions() has already ended the group.
    if (!eventGroupOpen_)
        return;
    eventGroupOpen_ = false;
    // Groups the caller left open inside the event's group are closed with it.
    while (!openGroups_.empty())
        endUndoGrouping();
}

void UndoManager::enableUndoRegistration() {
    // Disabling nests: two disable calls need two enable calls, and surplus ones are ignored.
    if (disabledCount_ > 0)
        --disabledCount_;
}

bool UndoManager::canUndo() const {
    return !undoStack_.empty() || (!openGroups_.empty() && !openGroups_.front().actions.empty());
}

QString UndoManager::undoActionName() const {
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const {
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

void UndoManager::run(std::vector<Group>& from, bool undoing) {
    if (from.empty())
        return;
    // Taken off the stack before running, since the actions may change the stacks.
    Group group = std::move(from.back());
    from.pop_back();
    bool& flag = undoing ? undoing_ : redoing_;
    flag = true;
    beginUndoGrouping();
    // Carries the name over, so the opposite step is called the same.
    openGroups_.back().name = group.name;
    // Last change first: after A then B, B is undone before A.
    for (auto action = group.actions.rbegin(); action != group.actions.rend(); ++action)
        (*action)();
    // Has to come before the flag is reset, which decides the stack the group lands on.
    endUndoGrouping();
    flag = false;
    emit changed();
}

void UndoManager::undo() {
    // Only the event's own group is closed here; with a nested group still open, nothing is
    // undone.
    if (eventGroupOpen_ && openGroups_.size() == 1)
        closeEventGroup();
    if (!openGroups_.empty())
        return;
    run(undoStack_, true);
}

void UndoManager::redo() {
    // Closing a group that holds new actions clears the redo stack, so nothing is left to redo.
    if (eventGroupOpen_ && openGroups_.size() == 1)
        closeEventGroup();
    if (!openGroups_.empty())
        return;
    run(redoStack_, false);
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    openGroups_.clear();
    eventGroupOpen_ = false;
    emit changed();
}

} // namespace quillmar
