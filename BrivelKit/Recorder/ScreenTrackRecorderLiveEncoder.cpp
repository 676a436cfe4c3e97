// The screen's encoder: how each chunk's encoder is made, how fast it encodes and where its
// threads stand beside other work while frames wait for it.

#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "Foundation/Processors.h"
#include "ScreenTrackRecorderLiveChunk.h"

#include "Platform/ThreadPriority.h"

#include <algorithm>
#include <cmath>
#include <string>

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

// The threads the screen's encoder cuts each frame across: four for 1080p at 30
// frames a second, more for more pixels a second (as far as the cores go), at
// least two. The encoder would take about one a core by itself, but a frame is
// done only once its last slice is, and on a busy machine every thread is one
// more wake-up waiting for a core: with 8 busy processes beside a take, four
// threads waited about half as long to run as eight did, for a little less work
// a frame, and took fewer cores from the programs being recorded.
int screenEncoderThreads(const Dimensions& size, int fps) {
    const double pixelsPerSecond = double(size.width) * size.height * std::max(1, fps);
    const int wanted = static_cast<int>(std::ceil(4 * pixelsPerSecond / (1920.0 * 1080.0 * 30.0)));
    const int cores = std::max(2, usableProcessors());
    return std::clamp(wanted, 2, cores);
}

}  // namespace

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::makeChunk(const std::filesystem::path& url, int sequence,
                                                                     int speedStep) {
    VideoChunkFormat format;
    format.width = dimensions.width;
    format.height = dimensions.height;
    format.bitRate = configuration.videoBitrate();
    format.expectedFrameRate = configuration.fps;
    format.maxKeyFrameInterval = configuration.fps * 2;
    format.speedStep = speedStep;
    format.threads = screenEncoderThreads(dimensions, configuration.fps);
    auto chunk = std::make_shared<Chunk>();
    chunk->outputURL = url;
    chunk->sequence = sequence;
    chunk->track = RecordingTrack::screen;
    try {
        chunk->writer = dependencies.writers->create(url, format);
    } catch (const MediaChunkWriterError& e) {
        throw RecordingError::writerFailed(e.stage == MediaChunkWriterError::Stage::input ? "cannot add screen video input"
                                                                                           : e.message);
    }
    return chunk;
}

void ScreenTrackRecorderLive::stepUpEncoderSpeedIfBehind() {
    bool behind, outOfRoom;
    {
        std::lock_guard lock(stateLock);
        behind = std::exchange(encoderFellBehind, false);
        outOfRoom = std::exchange(encoderNearlyOutOfRoom, false);
    }
    // A busy machine costs compression, never captured pictures: the chunks
    // from here on are encoded faster, for the rest of the take. Pictures
    // lost, or nearly lost, call for the fastest at once, not one step per
    // chunk: the encoder that catches up then runs ahead of the programs being
    // recorded, and the sooner it needs less the sooner they get the cores back.
    // A faster preset is an encoder of its own (x264 cannot change its preset while it
    // runs): it opens at this switch, on the output queue, at most twice a take.
    if (!behind || encoderSpeedStep >= VideoChunkFormat::maxSpeedStep) return;
    encoderSpeedStep = outOfRoom ? VideoChunkFormat::maxSpeedStep : encoderSpeedStep + 1;
    FileLog::log("ScreenTrackRecorderLive.rotate: the encoder fell behind, the next chunks encode at speed step " +
                 std::to_string(encoderSpeedStep));
}

int ScreenTrackRecorderLive::niceValueOf(EncoderPriority priority) {
    return priority == EncoderPriority::ahead   ? encoderRescueNiceValue
           : priority == EncoderPriority::level ? encoderCatchUpNiceValue
                                                : encoderNiceValue;
}

void ScreenTrackRecorderLive::adjustEncoderPriority(int waitingFrames) {
    // Raised as frames pile up, lowered only once none waits.
    EncoderPriority wanted = encoderPriority;
    if (encoderStarting || encoderStopping) wanted = EncoderPriority::ahead;
    else if (waitingFrames == 0) wanted = EncoderPriority::below;
    else if (waitingFrames >= rescueFrames) wanted = EncoderPriority::ahead;
    else if (waitingFrames >= behindFrames && encoderPriority == EncoderPriority::below) wanted = EncoderPriority::level;
    wanted = std::min(wanted, encoderPriorityAllowed);
    if (wanted == encoderPriority) return;
    const int nice = niceValueOf(wanted);
    // The output queue's thread and the encoder threads it started, which carry its name:
    // the track's encoder is opened on this queue (at the start, and at a switch that
    // speeds it up), and libx264 gives no other handle on its threads than their name.
    // Kept with one encoder a take: it serves a busy machine, not the chunk switch.
    const int changed = setNiceValueOfThreadsNamed(SerialQueue::threadName(outputQueue.label()), nice);
    if (wanted > encoderPriority && changed == 0) {
        // Not allowed here (lowering a nice value needs the right to): the
        // threads keep the level they had, and that one is not asked for again.
        encoderPriorityAllowed = static_cast<EncoderPriority>(static_cast<int>(wanted) - 1);
        return;
    }
    encoderPriority = wanted;
}

}  // namespace brivel
