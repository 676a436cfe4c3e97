#pragma once
// Undo and redo of one open project, as whole edit states (not differences).
// Lives with the editor; never stored. `past` and `future` together hold at
// most maxDepth states.

#include "EditState.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace brivel {

class EditHistory {
public:
    static constexpr std::size_t maxDepth = 100;

    explicit EditHistory(EditState initial) : currentState(std::move(initial)) {}

    const EditState& current() const { return currentState; }
    bool canUndo() const { return !past.empty(); }
    bool canRedo() const { return !future.empty(); }

    // Records `state` as the new current one and forgets the redo list; the oldest
    // state goes once maxDepth are kept. A state equal to the current one
    // (updatedAt included) changes nothing, not even the redo list.
    void push(EditState state);

    // The state before the current one, now current; no value (and no change)
    // when there is nothing to undo.
    std::optional<EditState> undo();
    // The state undone last, now current; no value (and no change) when there is
    // nothing to redo.
    std::optional<EditState> redo();

private:
    std::vector<EditState> past;    // oldest first; undo takes the last
    std::vector<EditState> future;  // redo takes the last
    EditState currentState;
};

}  // namespace brivel
