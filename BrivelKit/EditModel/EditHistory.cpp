/*
 * Keeps the current state between two stacks: push, undo and redo each move the old current state
 * onto one stack and take the new one from the other stack or from the argument.
 */
#include "EditHistory.h"

namespace brivel {

void EditHistory::push(EditState state) {
    if (state == currentState) return;
    // Dropping the front before the append keeps past at most maxDepth long.
    if (past.size() >= maxDepth) past.erase(past.begin());
    past.push_back(std::move(currentState));
    currentState = std::move(state);
    future.clear();
}

std::optional<EditState> EditHistory::undo() {
    if (past.empty()) return std::nullopt;
    future.push_back(std::move(currentState));
    currentState = std::move(past.back());
    past.pop_back();
    return currentState;
}

std::optional<EditState> EditHistory::redo() {
    if (future.empty()) return std::nullopt;
    past.push_back(std::move(currentState));
    currentState = std::move(future.back());
    future.pop_back();
    return currentState;
}

}  // namespace brivel
