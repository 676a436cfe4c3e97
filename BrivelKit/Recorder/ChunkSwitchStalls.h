#pragma once
// How long a take's chunk switches held up the screen's frames: the longest a
// switch kept the frame queue busy (the new file made, the old one handed to
// be sealed, the new file's first picture encoded as a key frame), and the
// longest a frame waited in the queue from a switch until the queue was empty
// again, against the longest wait anywhere else in the take. Written to the
// log once a take.
//
// Thread contract: one thread (the queue's own) at a time.

#include "Platform/MediaSample.h"

#include <string>

namespace brivel {

class ChunkSwitchStalls {
public:
    // A switch kept the queue for `took`; the frames waiting behind it count as waiting at a switch.
    void switched(Nanoseconds took);
    // A frame left the queue after `waited`, with `behind` frames still waiting after it.
    void frameWaited(Nanoseconds waited, int behind);

    int switches() const { return count; }
    Nanoseconds longestSwitch() const { return longest; }
    Nanoseconds longestWaitAtSwitch() const { return longestAtSwitch; }
    Nanoseconds longestWaitElsewhere() const { return longestElsewhere; }

    // "12 chunk switches; the longest held the frame queue 31.2 ms; frames waited up to 40.1 ms
    // at a switch, 12.0 ms elsewhere"
    std::string describe() const;

private:
    int count = 0;
    Nanoseconds longest{0};
    Nanoseconds longestAtSwitch{0};
    Nanoseconds longestElsewhere{0};
    bool afterSwitch = false;  // from a switch until the queue is empty again
};

}  // namespace brivel
