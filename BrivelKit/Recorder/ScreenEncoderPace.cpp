#include "ScreenEncoderPace.h"

#include "Foundation/FileLog.h"

#include "Platform/MediaChunkWriter.h"
#include "Platform/ThreadPriority.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brivel {

namespace {

// The nice value of the encoding side: a little below ordinary work. Every grab
// waits for the display server, and where the server shares the encoders'
// scheduling group (a session started on the desktop, or a system without
// per-session groups) the encoders at ordinary priority kept it waiting: with 8
// busy processes beside a take, the grabs stalled more often and for longer, and
// the encoders caught up ahead of other work more often, which kept the server
// waiting again. Frames that wait for the encoder are not lost: the encoder
// catches up as below once they pile up.
constexpr int encoderNiceValue = 5;
// While frames pile up for it, the encoder catches up level with other work,
// until the queue is empty again. Not ahead of it: the display server and the
// programs being recorded then wait for the encoder, and every picture they
// have not drawn or handed over by a tick is lost, while a waiting frame is not
// (with 8 busy processes beside a take, catching up ahead of other work lost
// more pictures than it saved). A busy machine is met with a faster preset.
constexpr int encoderCatchUpNiceValue = 0;
// Only when the frames waiting near the end of their room does the encoder run
// ahead of other work, where the system allows it, until the queue is empty
// again: a frame about to be dropped is a picture certainly lost.
constexpr int encoderRescueNiceValue = -5;

// Frames waiting that mean the encoder is behind: it steps to a faster preset at
// the next chunk and catches up ahead of other work. A quarter of a second of
// them, or half the room where that holds less: far less than the room, so that
// the encoder is sped up long before a picture is lost.
constexpr double behindFramesSeconds = 0.25;

int behindFramesThreshold(int limit, int fps) {
    return std::max(1, std::min((limit + 1) / 2, static_cast<int>(std::ceil(fps * behindFramesSeconds))));
}

// Frames waiting that leave the encoder little room before frames are dropped:
// three quarters of the room (and more than the behind threshold).
int rescueFramesThreshold(int limit, int behind) { return std::max(behind + 1, (limit * 3 + 3) / 4); }

}  // namespace

ScreenEncoderPace::ScreenEncoderPace(int limit, int fps, std::string threads)
    : queuedFramesLimit(limit),
      behindFrames(behindFramesThreshold(limit, fps)),
      rescueFrames(rescueFramesThreshold(limit, behindFrames)),
      threads(std::move(threads)) {}

void ScreenEncoderPace::frameArrived(int waiting, bool turnedAway) {
    // The encoder needs more time than the frames give it.
    if (waiting >= behindFrames) fellBehind = true;
    // Frames near the end of their room (or past it) call for the fastest preset.
    if (turnedAway || waiting >= rescueFrames) nearlyOutOfRoom = true;
}

int ScreenEncoderPace::nextChunkSpeedStep() {
    const bool behind = fellBehind.exchange(false);
    const bool outOfRoom = nearlyOutOfRoom.exchange(false);
    // A busy machine costs compression, never captured pictures: the chunks
    // from here on are encoded faster, for the rest of the take. Pictures
    // lost, or nearly lost, call for the fastest at once, not one step per
    // chunk: the encoder that catches up then runs ahead of the programs being
    // recorded, and the sooner it needs less the sooner they get the cores back.
    // A faster preset is an encoder of its own (x264 cannot change its preset while it
    // runs): it opens at this switch, on the output queue, at most twice a take.
    if (!behind || step >= VideoChunkFormat::maxSpeedStep) return step;
    step = outOfRoom ? VideoChunkFormat::maxSpeedStep : step + 1;
    FileLog::log("ScreenTrackRecorderLive.rotate: the encoder fell behind, the next chunks encode at speed step " +
                 std::to_string(step));
    return step;
}

int ScreenEncoderPace::niceValueOf(Priority priority) {
    return priority == Priority::ahead   ? encoderRescueNiceValue
           : priority == Priority::level ? encoderCatchUpNiceValue
                                         : encoderNiceValue;
}

void ScreenEncoderPace::adjust(int waiting) {
    // Raised as frames pile up, lowered only once none waits.
    Priority wanted = priority;
    if (starting || stopping) wanted = Priority::ahead;
    else if (waiting == 0) wanted = Priority::below;
    else if (waiting >= rescueFrames) wanted = Priority::ahead;
    else if (waiting >= behindFrames && priority == Priority::below) wanted = Priority::level;
    wanted = std::min(wanted, allowed);
    if (wanted == priority) return;
    // The queue's thread and the encoder threads it started, which carry its name:
    // the track's encoder is opened on this queue (at the start, and at a switch that
    // speeds it up), and libx264 gives no other handle on its threads than their name.
    // Kept with one encoder a take: it serves a busy machine, not the chunk switch.
    const int changed = setNiceValueOfThreadsNamed(threads, niceValueOf(wanted));
    if (wanted > priority && changed == 0) {
        // Not allowed here (lowering a nice value needs the right to): the
        // threads keep the level they had, and that one is not asked for again.
        allowed = static_cast<Priority>(static_cast<int>(wanted) - 1);
        return;
    }
    priority = wanted;
}

void ScreenEncoderPace::startWaits() {
    starting = true;  // until the first frame starts the chunk
    stopping = false;
}

bool ScreenEncoderPace::firstFrameWritten() { return starting.exchange(false); }

void ScreenEncoderPace::stopWaits() {
    // The queue's own next step settles the level; a refusal here changes nothing.
    stopping = true;
    if (setNiceValueOfThreadsNamed(threads, niceValueOf(Priority::ahead)) == 0)
        setNiceValueOfThreadsNamed(threads, niceValueOf(Priority::level));
}

}  // namespace brivel
