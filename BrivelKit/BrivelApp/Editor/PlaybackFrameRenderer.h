#pragma once
// The pictures of playback, made off the GUI thread with the exporter's composition
// readers and frame compositor, so the preview shows what the export will write:
// background, screen with privacy regions, zoom and corners, camera bubble, cursor
// and click ripples.
//
// Paused, it shows one edited time on request; requests made faster than it can
// compose are coalesced (the latest wins). A change of the edit while paused
// composes the last pictures again without reading media. Once a paused picture has
// stood for a moment, the one after it is made too, so Play shows motion at once.
//
// Playing, three stages run side by side, a few frames ahead of the master clock:
// the reader decodes the pictures of the frame-rate grid in order, several
// composers draw frames in parallel, and the presenter hands each frame out when
// the clock reaches its time, dropping one that is late by more than a frame
// period (the first of a play only when a later frame is made and due), and makes
// nothing past the end of the edit. A reader that falls behind the clock skips ahead to it. Near the end of
// a kept segment the readers of the next kept segment are opened and positioned
// beforehand, so a cut is a switch of readers, not a cold seek.
//
// `onFrame` runs on a worker thread; it must hand the picture on and return.

#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "RenderEngine/CompositionFrameReader.h"
#include "RenderEngine/MediaComposition.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace brivel {

class FrameCompositor;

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
        QImage display;  // the picture at the display size, when one is set and differs
    };
    struct Statistics {
        std::int64_t shown = 0;
        std::int64_t dropped = 0;
    };
    using OnFrame = std::function<void(Frame)>;
    using MasterClock = std::function<double()>;  // edited seconds now; any thread

    // `composers`: frames drawn side by side while playing (0: chosen from the machine).
    PlaybackFrameRenderer(Media media, EditState state, int width, int height, OnFrame onFrame, int composers = 0);
    ~PlaybackFrameRenderer();

    // The edit to draw (privacy regions already as the preview shows them). Any thread.
    void setState(EditState state);
    // The size the preview shows pictures at (empty: none); each frame then also carries
    // its picture smoothly scaled to it, made beside the composing. Paused, the picture on
    // show is scaled again. Any thread.
    void setDisplaySize(QSize size);
    // Paused: composes the frame at an edited time (coalesced).
    void show(double edited);
    // Plays against the clock from its current time until pause(). The clock may stand
    // still at first (the sound not started yet): the first frames are made meanwhile.
    void play(MasterClock clock);
    void pause();
    // No frame is handed out once this returns, so the renderer may be destroyed on
    // another thread after its owner is gone (destroying it waits for the picture
    // being composed).
    void retire();
    Statistics statistics() const { return {shownCount.load(), droppedCount.load()}; }

    // What one frame is drawn from: the edit and what follows from it alone.
    struct Scene;
    // The decoded pictures of one frame of the grid.
    struct Pictures {
        std::int64_t index = 0;
        double edited = 0;
        double source = 0;
        PicturePtr screen;
        PicturePtr camera;
        std::shared_ptr<const Scene> scene;
    };

private:
    struct Prepared {
        Pictures pictures;
        Frame frame;
    };
    struct Readers {
        CompositionFrameReader screen;
        std::optional<CompositionFrameReader> camera;
    };
    class PlayPipeline;

    void run(std::stop_token stop);
    void playAlong(std::stop_token stop, const MasterClock& masterClock, std::uint64_t serial);
    bool stillPlaying(std::uint64_t serial);
    std::shared_ptr<const Scene> sceneFor(std::shared_ptr<const EditState> drawn);
    // `sideBySide`: the camera is read on a thread of its own meanwhile.
    Pictures read(double edited, std::shared_ptr<const Scene> scene, bool sideBySide);
    Frame compose(FrameCompositor& compositor, const Pictures& pictures);
    void prepareNextSegment(double edited, const EditState& state);
    // Paused: makes the picture after the one on show, the first one a play shows.
    void prepareNextPicture();
    // Hands a frame out unless retired; true when it was.
    bool deliver(Frame frame);
    Readers makeReaders() const;
    // The compositor of composer `index` while playing (worker thread only).
    FrameCompositor& composerCompositor(int index);

    const Media media;
    const int width;
    const int height;
    const int composers;
    const OnFrame onFrame;

    std::mutex mutex;  // guards the requests below
    std::condition_variable_any wake;
    std::shared_ptr<const EditState> state;
    bool stateChanged = false;
    std::optional<double> requested;
    QSize displaySize;
    MasterClock clock;  // set while playing
    std::uint64_t playSerial = 0;

    std::mutex deliveryMutex;  // held while a frame is handed out
    bool retired = false;
    std::atomic<std::int64_t> shownCount = 0;
    std::atomic<std::int64_t> droppedCount = 0;

    // Worker thread only.
    struct Worker;
    std::unique_ptr<Worker> worker;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
