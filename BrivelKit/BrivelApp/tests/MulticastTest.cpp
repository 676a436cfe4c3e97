/*
 * Tests a broadcaster of values to handlers kept under names, using a map from subscriber name to
 * the values each one got, so that order, duplicates and missed calls all show in a single
 * comparison.
 */
#include "BrivelApp/AppCore/Multicast.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brivel {
namespace {

using Received = std::map<std::string, std::vector<int>>;

TEST(Multicast, EverySubscriberReceivesEveryValueOnceInBroadcastOrder) {
    Multicast<int> frames;
    frames.broadcast(0);  // nobody listens: nothing happens
    Received received;
    frames.subscribe("bubble", [&](int v) { received["bubble"].push_back(v); });
    frames.subscribe("preview", [&](int v) { received["preview"].push_back(v); });
    for (int v : {1, 2, 3}) frames.broadcast(v);
    EXPECT_EQ(received, (Received{{"bubble", {1, 2, 3}}, {"preview", {1, 2, 3}}}));
}

// A second subscribe under a taken name replaces the first handler, so only "second" receives 7;
// after "bubble" is removed, 8 reaches nobody.
TEST(Multicast, ANameHoldsOneHandlerAndRemovingAnUnknownNameChangesNothing) {
    Multicast<int> frames;
    Received received;
    frames.subscribe("bubble", [&](int v) { received["first"].push_back(v); });
    frames.subscribe("bubble", [&](int v) { received["second"].push_back(v); });
    EXPECT_EQ(frames.subscriberCount(), 1u);
    frames.unsubscribe("never");
    EXPECT_EQ(frames.subscriberCount(), 1u);
    frames.broadcast(7);
    frames.unsubscribe("bubble");
    frames.broadcast(8);
    EXPECT_EQ(frames.subscriberCount(), 0u);
    EXPECT_EQ(received, (Received{{"second", {7}}}));
}

// Each broadcast works on the subscribers as they stood when it began: 1 reaches a and b, and 2
// reaches only c.
TEST(Multicast, ChangesMadeDuringABroadcastApplyToLaterBroadcasts) {
    Multicast<int> frames;
    Received received;
    // "a" removes itself and "b", and adds "c"; the running broadcast still calls a and b, not c.
    frames.subscribe("a", [&](int v) {
        received["a"].push_back(v);
        frames.unsubscribe("a");
        frames.unsubscribe("b");
        frames.subscribe("c", [&](int w) { received["c"].push_back(w); });
    });
    frames.subscribe("b", [&](int v) { received["b"].push_back(v); });
    frames.broadcast(1);
    frames.broadcast(2);
    EXPECT_EQ(received, (Received{{"a", {1}}, {"b", {1}}, {"c", {2}}}));
    // Only c is left, since a removed itself and b during the first broadcast.
    EXPECT_EQ(frames.subscriberCount(), 1u);
}

}  // namespace
}  // namespace brivel
