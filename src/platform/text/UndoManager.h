#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace quillmar {

// Undo and redo stacks of groups of actions. An action is a closure that undoes
// one change; while it runs, the actions it registers (the inverse change) go
// to the redo stack, and the other way round while redoing.
//
// Groups nest; only the outermost group becomes one undo step. With grouping by
// event on (the default), the first action registered outside a group opens a
// group that closes when the event loop next turns, so everything one user
// event changes is undone together. Registering a new action outside undo and
// redo clears the redo stack.
class UndoManager : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    void registerUndo(Action action);
    void setActionName(const QString& name);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return int(openGroups_.size()); }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groups) { groupsByEvent_ = groups; }

    bool isUndoRegistrationEnabled() const { return disabledCount_ == 0; }
    void disableUndoRegistration() { ++disabledCount_; }
    void enableUndoRegistration();

    bool canUndo() const;
    bool canRedo() const { return !redoStack_.empty(); }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    QString undoActionName() const;
    QString redoActionName() const;

    // Closes a group opened by the event loop turn, then undoes the last step.
    void undo();
    void redo();
    void removeAllActions();

signals:
    // The stacks changed (a step was added, undone, redone or removed).
    void changed();

private:
    struct Group {
        std::vector<Action> actions;
        QString name;
    };

    void closeEventGroup();
    void run(std::vector<Group>& from, bool undoing);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::vector<Group> openGroups_;
    bool groupsByEvent_ = true;
    bool eventGroupOpen_ = false;
    int disabledCount_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};

} // namespace quillmar
