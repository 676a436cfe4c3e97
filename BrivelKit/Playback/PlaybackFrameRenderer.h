#pragma once
// The pictures of playback, made off the GUI thread with the exporter's composition
// readers and frame compositor, so the preview shows what the export will write:
// background, screen with privacy regions, zoom and corners, camera bubble (with its
// background effect: the person is found in the camera picture on the worker, by the
// export's rule of when to look again), cursor and click ripples.
//
// Paused, it shows one edited time on request; requests made faster than it can
// compose are coalesced (the latest wins). A change of the edit while paused
// composes the last pictures again without reading media (unless it puts another
// moment of the recording under the playhead, which is then read); a seek to the
// moment already on show reads and draws nothing. Once a paused picture has stood
// for a moment, the one after it is made too, beside the worker, so Play shows
// motion at once. An edit keeps that picture when it cannot change it (the same
// moment of the recording, drawn alike) and otherwise has it made again at once,
// dropping the older one; a Play that comes before it is made takes it over. Once
// the first picture shown is on screen, it is drawn also, for nobody, by each
// compositor that a play or a preparation uses: their first pictures are slow, and a
// Play would wait for them. Until then the worker makes nothing but the picture on
// show (the window that shows it is still being made beside it, on a machine that may
// be busy); a Play, or two seconds without the word that it is on screen, ends the wait.
//
// A change of the camera's layout or position moves the camera and the screen to their new
// places on a spring over about half a second (CameraPlacementSpring): paused, the picture
// on show is drawn again at each step of the display until they rest; playing, each frame
// is drawn where they are at the moment it is to be shown.
//
// Playing, three stages run side by side, a few frames ahead of the master clock:
// the reader decodes the pictures of the frame-rate grid in order, several
// composers draw frames in parallel (the first of a play alone, as the one the
// user waits for), and the presenter hands each frame out when
// the clock reaches its time, dropping one that is late by more than a frame
// period (the first of a play only when a later frame is made and due), and makes
// nothing past the end of the edit. A reader that falls behind the clock skips ahead to it. Near the end of
// a kept segment the readers of the next kept segment are opened and positioned
// beforehand, so a cut is a switch of readers, not a cold seek. The composers' and the
// presenter's threads are started once and wait parked between plays, so a Play only
// wakes them.
//
// `onFrame` runs on a worker thread; it must hand the picture on and return.

#include "Playback.h"
#include "PlaybackPhaseObserver.h"

#include "EditModel/CursorTimeline.h"
#include "EditModel/EditState.h"
#include "RenderEngine/CompositionFrameReader.h"
#include "RenderEngine/MediaComposition.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace brivel {

class FrameCompositor;

class PlaybackFrameRenderer final : public PlaybackPictures {
public:
    // `monotonic`: the clock the camera's spring runs on (CameraPlacementSpring) and pictures are
    // timed on as they are made. `composers`: frames drawn side by side while playing (0: chosen
    // from the machine).
    PlaybackFrameRenderer(Media media, EditState state, int width, int height, OnFrame onFrame,
                          Monotonic monotonic, int composers = 0);
    ~PlaybackFrameRenderer() override;

    // The edit to draw (privacy regions already as the preview shows them). Any thread.
    void setState(EditState state) override;
    // The next edit handed over (by setState, show or play) places the camera at once, without
    // the spring: the user is dragging it, and it stays under the pointer. Any thread.
    void placeCameraAtOnce() override;
    // The size the preview shows pictures at (empty: none); each frame then also carries
    // its picture smoothly scaled to it, made beside the composing. Paused, the picture on
    // show is scaled again. Any thread.
    void setDisplaySize(QSize size) override;
    // Paused: composes the frame at an edited time (coalesced). `newState`, when given, is
    // taken in the same step (the edit and the seek it caused are looked at together).
    void show(double edited, std::optional<EditState> newState = std::nullopt) override;
    // Plays against the clock from its current time until pause(). The clock may stand
    // still at first (the sound not started yet): the first frames are made meanwhile.
    // `newState` as for show(). A show() not yet looked at comes first: when it is to the
    // moment on show (an edit moved the playhead with its moment), the play starts from that
    // picture; otherwise from the clock's time. `rate`: edited seconds the clock runs a second.
    void play(MasterClock clock, std::optional<EditState> newState = std::nullopt, double rate = 1) override;
    void pause() override;
    // The first picture is on screen (or its showing no longer waits on anything): the work
    // that follows it may begin, and later renderers of the same preview need not wait. Any thread.
    void firstPictureOnScreen() override;
    // Told the steps of the plays that begin after this call (none: nothing is told). Any thread.
    void setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver> observer) override;
    // No frame is handed out once this returns, so the renderer may be destroyed on
    // another thread after its owner is gone (destroying it waits for the picture
    // being composed).
    void retire() override;
    Statistics statistics() const override {
        return {shownCount.load(), droppedCount.load(), preparedCount.load(), livePreparations.load()};
    }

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
        // When it is to be shown, in seconds of the spring clock (NaN: when it is drawn).
        double at = std::numeric_limits<double>::quiet_NaN();
        // Where the person is in the camera picture, when the scene has a camera background effect.
        std::shared_ptr<const QImage> personMask;
    };

private:
    // The picture after the one on show, made ahead while paused.
    struct Preparation;
    // Makes preparations on a thread of its own, the latest first; an older one not yet
    // begun is dropped.
    class Preparer;
    class SideReader;
    struct Readers {
        CompositionFrameReader screen;
        std::optional<CompositionFrameReader> camera;
    };
    class PlayPipeline;

    void run(std::stop_token stop);
    // `fromShown`: the play may start from the picture on show (no seek elsewhere came with it).
    void playAlong(std::stop_token stop, const MasterClock& masterClock, std::uint64_t serial, bool fromShown,
                   PlaybackPhaseObserver* observer);
    bool stillPlaying(std::uint64_t serial);
    // The scene of `drawn`, made when it is another edit than the last one's. An edit that moves the
    // camera (its layout or position at `source`) starts its spring at `at` from where it was on show.
    std::shared_ptr<const Scene> sceneFor(std::shared_ptr<const EditState> drawn, double source, double at);
    // Paused: the picture on show drawn again where the moving camera is now; true while it moves.
    bool animate();
    // Paused: whether the picture on show was drawn while the camera was still on its way.
    bool cameraMoving() const;
    // `sideBySide`: the camera is read on a thread of its own meanwhile.
    Pictures read(double edited, std::shared_ptr<const Scene> scene, bool sideBySide);
    // `display`: the display size to scale to (none: the current one).
    Frame compose(FrameCompositor& compositor, const Pictures& pictures, std::optional<QSize> display = std::nullopt);
    // `image` smoothly scaled to the preview's size `display` (null when none is set or it is that size already).
    static QImage displayPicture(const QImage& image, QSize display);
    // Finds the person in the camera picture when the scene draws a camera background effect,
    // by the export's rule of when a mask is made anew and when the last one serves again (the
    // mask of `pictures` is kept when it has one and the effect is still drawn). Worker thread.
    void maskPerson(Pictures& pictures);
    void prepareNextSegment(double edited, const EditState& state);
    // Paused: shows the picture at an edited time; true when it is another moment of the
    // recording than the one on show.
    bool showAt(double edited, std::shared_ptr<const EditState> drawn);
    // Paused: the picture on show drawn again for a changed edit or display size.
    void restyle(std::shared_ptr<const EditState> drawn);
    // Paused: has the picture after `shown` made (the first one a play shows) unless the one
    // being made already fits.
    void prepareNext(const Pictures& shown);
    // Whether the picture on show is the moment of the recording `drawn` puts at `edited`.
    bool onShow(double edited, const EditState& drawn) const;
    // Whether `preparation` is the picture `drawn` puts at `edited`, at `display`.
    bool fits(const Preparation& preparation, double edited, const EditState& drawn, QSize display) const;
    void cancelPreparation();
    QSize currentDisplaySize();
    // Hands a frame out unless retired; true when it was.
    bool deliver(Frame frame);
    Readers makeReaders() const;
    // The compositor of composer `index` while playing, and in `warming` the first picture it is
    // still drawing, if any, which the composer waits for (worker thread only).
    FrameCompositor& composerCompositor(int index, std::future<void>& warming);
    struct PlayCompositor;
    PlayCompositor& playCompositor(int index);
    // The compositor of the pictures shown while paused, once it is done warming up (worker
    // thread only).
    FrameCompositor& pausedCompositor();
    // The first picture shown, before it is drawn: the compositors of the other composers and
    // the preparer's draw it too, beside the worker.
    void warmUpOthers(const Pictures& shown);
    // The first picture shown, once it is: the paused pictures' compositor draws it once more,
    // beside the worker, so that it has frame memory to spare (the picture on show holds its
    // first frame's).
    void warmUpPausedCompositor(const Pictures& shown);
    // Draws `shown` with `compositor` on a thread of its own, for nobody.
    std::future<void> warmUp(FrameCompositor& compositor, Pictures shown);
    // What waited for the first picture to be on screen: the compositors' first pictures and,
    // when `prepare`, the picture after it (worker thread only).
    void followFirstPicture(bool prepare = true);

    const Media media;
    const int width;
    const int height;
    const int composers;
    const OnFrame onFrame;
    const Monotonic monotonic;

    std::mutex mutex;  // guards the requests below
    std::condition_variable_any wake;
    std::shared_ptr<const EditState> state;
    bool stateChanged = false;
    std::optional<double> requested;
    QSize displaySize;
    MasterClock clock;  // set while playing
    bool cameraAtOnceNext = false;
    std::shared_ptr<const EditState> cameraAtOnce;  // the edit that places the camera without the spring
    double clockRate = 1;
    std::shared_ptr<PlaybackPhaseObserver> phaseObserver;
    std::uint64_t playSerial = 0;
    bool onScreen = false;  // firstPictureOnScreen() was called

    std::mutex deliveryMutex;  // held while a frame is handed out
    bool retired = false;
    std::atomic<std::int64_t> shownCount = 0;
    std::atomic<std::int64_t> droppedCount = 0;
    std::atomic<std::int64_t> preparedCount = 0;
    std::atomic<std::int64_t> livePreparations = 0;

    // Worker thread only.
    struct Worker;
    std::unique_ptr<Worker> worker;
    // The plays' composers and presenter, parked between plays; made by the worker as it starts.
    std::unique_ptr<PlayPipeline> playPipeline;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
