#pragma once
// The pictures of playback, made on a thread of their own with the exporter's
// composition readers and frame compositor, so the preview shows what the export
// will write: background, screen with privacy regions, zoom and corners, camera
// bubble, cursor and click ripples.
//
// Paused, it shows one edited time on request; requests made faster than it can
// compose are coalesced (the latest wins). Playing, it makes the frames of the
// frame-rate grid a little ahead of the master clock, hands each out when the
// clock reaches its time, and drops a frame that is late by more than a frame
// period instead of showing it. Near the end of a kept segment the readers of the
// next kept segment are opened and positioned beforehand, so a cut is a switch of
// readers, not a cold seek. A change of the edit while paused composes the last
// pictures again without reading media.
//
// `onFrame` runs on the worker thread; it must hand the picture on and return.

#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "RenderEngine/CompositionFrameReader.h"
#include "RenderEngine/MediaComposition.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace brivel {

class PlaybackFrameRenderer {
public:
    struct Media {
        std::filesystem::path projectURL;
        CompositionTrack screen;
        std::optional<CompositionTrack> camera;
        double screenLeadIn = 0;
        double cameraLeadIn = 0;
        int fps = 30;
        bool primaryVideoFillsFrame = false;
        CursorTimeline cursorTimeline;
    };
    struct Frame {
        QImage image;
        double edited = 0;
        double source = 0;
    };
    struct Statistics {
        std::int64_t shown = 0;
        std::int64_t dropped = 0;
    };
    using OnFrame = std::function<void(Frame)>;
    using MasterClock = std::function<double()>;  // edited seconds now; any thread

    PlaybackFrameRenderer(Media media, EditState state, int width, int height, OnFrame onFrame);
    ~PlaybackFrameRenderer();

    // The edit to draw (privacy regions already as the preview shows them). Any thread.
    void setState(EditState state);
    // Paused: composes the frame at an edited time (coalesced).
    void show(double edited);
    // Plays against the clock from its current time until pause().
    void play(MasterClock clock);
    void pause();
    Statistics statistics() const { return {shownCount.load(), droppedCount.load()}; }

private:
    struct Readers {
        CompositionFrameReader screen;
        std::optional<CompositionFrameReader> camera;
    };
    void run(std::stop_token stop);
    Frame compose(double edited, const EditState& state, bool readMedia);
    void prepareNextSegment(double edited, const EditState& state);
    Readers makeReaders() const;

    const Media media;
    const int width;
    const int height;
    const OnFrame onFrame;

    std::mutex mutex;  // guards the requests below
    std::condition_variable_any wake;
    EditState state;
    bool stateChanged = false;
    std::optional<double> requested;
    MasterClock clock;  // set while playing
    std::uint64_t playSerial = 0;

    std::atomic<std::int64_t> shownCount = 0;
    std::atomic<std::int64_t> droppedCount = 0;

    // Worker thread only.
    struct Worker;
    std::unique_ptr<Worker> worker;
    double lastShownEdited = 0;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
