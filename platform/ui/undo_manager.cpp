#include "platform/ui/undo_manager.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"

namespace ui {

namespace {

struct Entry {
    UndoManager::Action action;
    const void* target = nullptr;
};

using Group = std::vector<Entry>;

}  // namespace

struct UndoManager::State {
    std::vector<Group> undoStack;
    std::vector<Group> redoStack;
    std::vector<Group> open;         // open groups, outermost first
    bool autoGroupOpen = false;      // open[0] was opened for the current event
    std::uint64_t autoGroupId = 0;
    Group collecting;                // registrations while undo() or redo() runs
    bool undoing = false;
    bool redoing = false;
    bool groupsByEvent = true;
    int disabled = 0;
    std::size_t levels = 0;

    void trim(std::vector<Group>& stack) const {
        if (levels > 0 && stack.size() > levels) stack.erase(stack.begin(), stack.end() - std::ptrdiff_t(levels));
    }
    void pushUndo(Group g) {
        if (g.empty()) return;
        undoStack.push_back(std::move(g));
        trim(undoStack);
    }
    void pushRedo(Group g) {
        if (g.empty()) return;
        redoStack.push_back(std::move(g));
        trim(redoStack);
    }
    void closeInnermost() {
        Group g = std::move(open.back());
        open.pop_back();
        if (open.empty()) {
            autoGroupOpen = false;
            pushUndo(std::move(g));
        } else {
            auto& parent = open.back();
            parent.insert(parent.end(), std::make_move_iterator(g.begin()), std::make_move_iterator(g.end()));
        }
    }
    // Closes the event group when it is the only open group. False when an explicit group stays open.
    bool closeEventGroup() {
        if (open.empty()) return true;
        if (autoGroupOpen && open.size() == 1) {
            closeInnermost();
            return true;
        }
        return false;
    }
};

UndoManager::UndoManager() : state_(std::make_shared<State>()) {}
UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(Action action, const void* target) {
    State& s = *state_;
    if (!action || s.disabled > 0) return;
    if (s.undoing || s.redoing) {
        s.collecting.push_back({std::move(action), target});
        return;
    }
    s.redoStack.clear();
    if (s.open.empty()) {
        if (!s.groupsByEvent) {
            s.pushUndo(Group{{std::move(action), target}});
            return;
        }
        s.open.emplace_back();
        s.autoGroupOpen = true;
        const std::uint64_t id = ++s.autoGroupId;
        std::weak_ptr<State> weak = state_;
        base::DispatchQueue::main().async([weak, id] {
            auto st = weak.lock();
            if (!st || !st->autoGroupOpen || st->autoGroupId != id) return;
            if (!st->closeEventGroup()) base::log::warning("ui::UndoManager: a group opened in this event was left open");
        });
    }
    s.open.back().push_back({std::move(action), target});
}

void UndoManager::beginUndoGrouping() { state_->open.emplace_back(); }

void UndoManager::endUndoGrouping() {
    State& s = *state_;
    // The event group is closed by the main loop (or undo), not by a caller's endUndoGrouping.
    if (s.open.empty() || (s.autoGroupOpen && s.open.size() == 1)) {
        base::log::warning("ui::UndoManager::endUndoGrouping: no group is open");
        return;
    }
    s.closeInnermost();
}

int UndoManager::groupingLevel() const { return int(state_->open.size()); }
bool UndoManager::groupsByEvent() const { return state_->groupsByEvent; }
void UndoManager::setGroupsByEvent(bool groupsByEvent) { state_->groupsByEvent = groupsByEvent; }

bool UndoManager::canUndo() const {
    const State& s = *state_;
    if (!s.undoStack.empty()) return true;
    return s.autoGroupOpen && s.open.size() == 1 && !s.open[0].empty();
}

bool UndoManager::canRedo() const { return !state_->redoStack.empty(); }

void UndoManager::undo() {
    auto keep = state_;  // an action may destroy this manager's owner
    State& s = *keep;
    if (s.undoing || s.redoing) return;
    if (!s.closeEventGroup()) {
        base::log::warning("ui::UndoManager::undo: a group is open");
        return;
    }
    if (s.undoStack.empty()) return;
    Group g = std::move(s.undoStack.back());
    s.undoStack.pop_back();
    s.undoing = true;
    s.collecting.clear();
    for (auto it = g.rbegin(); it != g.rend(); ++it) it->action();
    s.undoing = false;
    s.pushRedo(std::move(s.collecting));
    s.collecting.clear();
}

void UndoManager::redo() {
    auto keep = state_;
    State& s = *keep;
    if (s.undoing || s.redoing) return;
    if (!s.closeEventGroup()) {
        base::log::warning("ui::UndoManager::redo: a group is open");
        return;
    }
    if (s.redoStack.empty()) return;
    Group g = std::move(s.redoStack.back());
    s.redoStack.pop_back();
    s.redoing = true;
    s.collecting.clear();
    for (auto it = g.rbegin(); it != g.rend(); ++it) it->action();
    s.redoing = false;
    s.pushUndo(std::move(s.collecting));
    s.collecting.clear();
}

bool UndoManager::isUndoing() const { return state_->undoing; }
bool UndoManager::isRedoing() const { return state_->redoing; }

void UndoManager::removeAllActions() {
    State& s = *state_;
    s.undoStack.clear();
    s.redoStack.clear();
    for (auto& g : s.open) g.clear();
    s.collecting.clear();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
    State& s = *state_;
    const auto hit = [target](const Entry& e) { return e.target == target; };
    for (auto* stack : {&s.undoStack, &s.redoStack}) {
        for (auto& g : *stack) std::erase_if(g, hit);
        std::erase_if(*stack, [](const Group& g) { return g.empty(); });
    }
    for (auto& g : s.open) std::erase_if(g, hit);
    std::erase_if(s.collecting, hit);
}

void UndoManager::disableUndoRegistration() { ++state_->disabled; }

void UndoManager::enableUndoRegistration() {
    if (state_->disabled > 0) --state_->disabled;
}

bool UndoManager::isUndoRegistrationEnabled() const { return state_->disabled == 0; }

std::size_t UndoManager::levelsOfUndo() const { return state_->levels; }

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    State& s = *state_;
    s.levels = levels;
    s.trim(s.undoStack);
    s.trim(s.redoStack);
}

}  // namespace ui
