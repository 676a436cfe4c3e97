#include "EditModel/EditHistory.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Distinct states that differ in their padding only.
EditState state(double padding) {
    EditState s = EditState::initial(10, "2026-03-01T09:30:00Z", std::nullopt, std::nullopt, std::nullopt);
    s.videoPadding = padding;
    return s;
}

TEST(EditHistory, NewHistoryHasNothingToStep) {
    EditHistory history(state(0));
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undo(), std::nullopt);
    EXPECT_EQ(history.redo(), std::nullopt);
    EXPECT_EQ(history.current(), state(0));
}

TEST(EditHistory, UndoRedoAndPush) {
    EditHistory history(state(0));
    history.push(state(1));
    history.push(state(2));

    EXPECT_EQ(history.undo(), state(1));
    EXPECT_EQ(history.current(), state(1));
    EXPECT_TRUE(history.canRedo());

    // A push equal to the current state changes nothing, the redo list included.
    history.push(state(1));
    EXPECT_TRUE(history.canRedo());
    EXPECT_EQ(history.redo(), state(2));
    EXPECT_EQ(history.current(), state(2));
    EXPECT_FALSE(history.canRedo());

    // A differing push after an undo forgets the redo list.
    EXPECT_EQ(history.undo(), state(1));
    history.push(state(5));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redo(), std::nullopt);
    EXPECT_EQ(history.current(), state(5));
    EXPECT_EQ(history.undo(), state(1));
    EXPECT_EQ(history.undo(), state(0));
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.current(), state(0));

    // A state differing only in updatedAt is an edit of its own.
    EditState saved = history.current();
    saved.updatedAt = "2026-03-01T09:31:00Z";
    history.push(saved);
    EXPECT_TRUE(history.canUndo());
    EXPECT_EQ(history.undo(), state(0));
}

TEST(EditHistory, KeepsAtMostOneHundredStates) {
    EditHistory history(state(0));
    for (int i = 1; i <= 101; ++i) history.push(state(i));
    int undone = 0;
    while (history.undo()) ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(history.current(), state(1));  // the first state is gone
    EXPECT_FALSE(history.canUndo());

    // Walking forward again reaches the newest state; the total never grows.
    int redone = 0;
    while (history.redo()) ++redone;
    EXPECT_EQ(redone, 100);
    EXPECT_EQ(history.current(), state(101));
    history.push(state(102));
    int again = 0;
    while (history.undo()) ++again;
    EXPECT_EQ(again, 100);
    EXPECT_EQ(history.current(), state(2));
}

}  // namespace
}  // namespace brivel
