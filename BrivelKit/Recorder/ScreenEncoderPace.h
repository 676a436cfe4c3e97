#pragma once
// How hard the screen's encoder works beside the programs being recorded: where its threads
// stand (below other work; level with it while frames pile up; ahead of it when they near the
// end of their room, and while a start or a stop waits on the encoder) and how fast a preset
// the next chunks are encoded with once it fell behind.
//
// Threads: frameArrived() and the start's and stop's calls come from any thread; adjust() and
// nextChunkSpeedStep() from the one queue the encoder is fed on, whose thread and the encoder
// threads it started carry the name given.

#include <atomic>
#include <string>

namespace brivel {

class ScreenEncoderPace {
public:
    // `limit`: the frames that may wait for the encoder; `threads`: the name of its threads.
    ScreenEncoderPace(int limit, int fps, std::string threads);

    int limit() const { return queuedFramesLimit; }

    // A complete frame arrived with `waiting` frames before it; `turnedAway`: there was no room.
    void frameArrived(int waiting, bool turnedAway);
    // The speed step (VideoChunkFormat::speedStep) of the chunk opened now: one step faster when
    // frames waited too long since the last chunk, the fastest when they neared the end of their
    // room or were turned away.
    int nextChunkSpeedStep();
    int speedStep() const { return step; }

    // Moves the threads to the level `waiting` frames call for: raised as frames pile up,
    // lowered only once none waits.
    void adjust(int waiting);

    // A start waits on the encoder until its first frame is written; firstFrameWritten() ends
    // the wait and says whether there was one.
    void startWaits();
    bool firstFrameWritten();
    // The stop waits on the encoder for the last chunks: ahead of other work from now on, not
    // once the frames before them are through.
    void stopWaits();

private:
    enum class Priority { below, level, ahead };
    static int niceValueOf(Priority priority);

    const int queuedFramesLimit;
    const int behindFrames;  // frames waiting that call for a faster encoder
    const int rescueFrames;  // frames waiting that put the encoder ahead of other work
    const std::string threads;

    std::atomic<bool> fellBehind{false};        // since the last chunk
    std::atomic<bool> nearlyOutOfRoom{false};  // since the last chunk
    std::atomic<bool> starting{false};
    std::atomic<bool> stopping{false};

    // The encoder's queue only.
    int step = 0;
    // At first level, as the thread that made the queue: it goes below once the take runs.
    Priority priority = Priority::level;
    Priority allowed = Priority::ahead;  // lowered when the system refuses a level
};

}  // namespace brivel
