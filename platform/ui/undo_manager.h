#pragma once
// ui::UndoManager: a history of undo groups, each a list of actions that undo one change together.
//
// Registering. registerUndo(action) records how to undo a change that just happened. Outside undo
// and redo it goes into the open group and clears the redo history. While undo() runs, the
// registrations (the actions that undo the undoing) form the group that redo() will run; while
// redo() runs they form a new undo group, and the redo history is kept.
//
// Groups. beginUndoGrouping / endUndoGrouping open and close groups; they nest, and a nested group
// becomes part of its parent when it closes; a closed top-level group with no action is dropped.
// With groupsByEvent (the default) a registration made while no group is open opens a group that
// closes at the end of the current turn of the main loop, so everything one event changes is undone
// in one step; undo() and redo() close that group first. Without groupsByEvent, a registration made
// while no group is open is a group of its own.
//
// undo() runs the actions of the latest group, last registered first; redo() likewise with the
// redo history. Neither does anything while an explicit group is open (a warning), while undo or
// redo is already running, or when there is nothing to run.
//
// removeAllActions() empties both histories and any open group, including the group being built
// while undo or redo runs, so an observer that clears the history during a change leaves nothing to
// undo or redo. removeAllActionsWithTarget() removes only the actions registered with that target.
//
// Each text field and text view owns one, so clearing one input's history leaves the others'.
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>

namespace ui {

class UndoManager {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records an action (ignored when empty, or while registration is disabled). `target` is an
    // identity for removeAllActionsWithTarget (nullptr: none).
    void registerUndo(Action action, const void* target = nullptr);

    void beginUndoGrouping();
    // Closes the innermost open group; a warning and nothing else when none is open.
    void endUndoGrouping();
    // Open groups, the automatic event group included.
    int groupingLevel() const;
    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    // Registration can be switched off and on again; calls nest (two disables need two enables).
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // The most groups kept in each history; the oldest ones go first. 0 (the default): no limit.
    std::size_t levelsOfUndo() const;
    void setLevelsOfUndo(std::size_t levels);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ui
