/*
 * Keeps a take's chunk-switch statistics; switched counts each switch, keeps the longest and marks
 * the following frame waits as at a switch until frameWaited sees an empty queue.
 */
#include "ChunkSwitchStalls.h"

#include "Foundation/NumberFormat.h"

#include <algorithm>

namespace brivel {

namespace {

// One decimal of milliseconds, e.g. 31,200,000 ns gives "31.2 ms".
std::string milliseconds(Nanoseconds t) { return NumberFormat::fixed(double(t.count()) / 1e6, 1) + " ms"; }

}  // namespace

void ChunkSwitchStalls::switched(Nanoseconds took) {
    ++count;
    longest = std::max(longest, took);
    afterSwitch = true;
}

void ChunkSwitchStalls::frameWaited(Nanoseconds waited, int behind) {
    Nanoseconds& longestHere = afterSwitch ? longestAtSwitch : longestElsewhere;
    longestHere = std::max(longestHere, waited);
    // A frame leaving no frame behind it ends the span after the switch.
    if (behind == 0) afterSwitch = false;
}

std::string ChunkSwitchStalls::describe() const {
    return std::to_string(count) + " chunk switches; the longest held the frame queue " + milliseconds(longest) +
           "; frames waited up to " + milliseconds(longestAtSwitch) + " at a switch, " + milliseconds(longestElsewhere) +
           " elsewhere";
}

}  // namespace brivel
