#pragma once
// What the three parts of PlaybackFrameRenderer share: the scheduling of pictures
// (PlaybackFrameRenderer.cpp: what is read when, paused and playing), their composition
// (PlaybackFrameComposition.cpp: the scene of an edit, the compositors and the pictures made
// ahead) and their hand-over (PlaybackFrameHandOver.cpp: the composers and the presenter of a
// play, and the hand-out of each frame). Included by those files only.

#include "CameraPlacementSpring.h"
#include "PlaybackFrameRenderer.h"

#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/PersonMaskState.h"

#include <array>
#include <chrono>
#include <deque>
#include <vector>

namespace brivel {

// Every picture of playback is made against the clock: privacy regions are worked in the
// screen picture's own format, which halves the processor time of a frame that has them.
inline constexpr FrameCompositor::RegionWork previewRegionWork = FrameCompositor::RegionWork::inPicture;

struct PlaybackFrameRenderer::Scene {
    std::shared_ptr<const EditState> state;
    CanvasBackground background;
    std::vector<PrivacyRegion> privacy;
    std::optional<CursorOverlayRenderer::ArrowAsset> arrow;  // none: no cursor drawn
    double cursorSize = 1;
    bool ripples = true;
    // The camera and the screen on their way to where the edit places them; none: there.
    std::optional<CameraPlacementSpring> placement;

    bool placementMoving(double at) const { return placement && placement->moving(at); }
    // Where things go in a frame of `width` x `height` at `source`, shown at `at`.
    FrameLayout layout(double source, double at, int width, int height) const;
};

struct PlaybackFrameRenderer::Preparation {
    Preparation(Pictures made, QSize size, std::atomic<std::int64_t>& live)
        : pictures(std::move(made)), display(size), live(live) {
        ++live;
    }
    ~Preparation() { --live; }
    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;

    // True when the caller is to make it: nobody has begun it and it is still wanted.
    bool claim() {
        std::lock_guard lock(mutex);
        if (cancelled || stage != Stage::waiting) return false;
        stage = Stage::making;
        return true;
    }
    void finish(std::optional<Frame> made) {
        {
            std::lock_guard lock(mutex);
            frame = std::move(made);
            stage = Stage::done;
        }
        done.notify_all();
    }
    // No longer wanted: not begun, it is never made; being made, it is dropped once made.
    void cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
    }
    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    // Waits for the one making it; none when stopped or when it is not made.
    std::optional<Frame> wait(std::stop_token stop) {
        std::unique_lock lock(mutex);
        done.wait(lock, stop, [&] { return stage == Stage::done || (cancelled && stage == Stage::waiting); });
        return stage == Stage::done ? frame : std::nullopt;
    }

    const Pictures pictures;
    const QSize display;

private:
    enum class Stage { waiting, making, done };
    std::atomic<std::int64_t>& live;
    std::mutex mutex;  // guards the fields below
    std::condition_variable_any done;
    Stage stage = Stage::waiting;
    bool cancelled = false;
    std::optional<Frame> frame;
};

// Makes preparations on a thread of its own (PlaybackFrameComposition.cpp).
class PlaybackFrameRenderer::Preparer {
public:
    explicit Preparer(PlaybackFrameRenderer& owner) : owner(owner) {}

    // Replaces the one waiting to be made, if any.
    void post(std::shared_ptr<Preparation> preparation);
    // Draws `shown` once, for nobody, unless a preparation comes first: the compositor's first
    // picture is slow (its frame memory, scalers and masks are made then), and the first
    // preparation would otherwise pay for it.
    void warmUp(Pictures shown);

private:
    void run(std::stop_token stop);

    PlaybackFrameRenderer& owner;
    std::mutex mutex;  // guards next, warming
    std::condition_variable_any wake;
    std::shared_ptr<Preparation> next;
    std::optional<Pictures> warming;
    // Its own: the worker composes the picture on show meanwhile.
    FrameCompositor compositor{previewRegionWork};
    std::jthread thread{[this](std::stop_token stop) { run(stop); }};  // last member: stopped first
};

// Reads the camera's picture beside the worker's screen read on a thread of its own, started
// once: a thread started for each read (every seek, and the picture a play starts with after
// an edit) could take longer to start on a busy machine than the read itself
// (PlaybackFrameRenderer.cpp).
class PlaybackFrameRenderer::SideReader {
public:
    // `reader` is left alone by the caller until the picture is had.
    std::future<PicturePtr> read(CompositionFrameReader& reader, double time);

private:
    void run(std::stop_token stop);

    std::mutex mutex;  // guards next
    std::condition_variable_any wake;
    std::packaged_task<PicturePtr()> next;
    std::jthread thread{[this](std::stop_token stop) { run(stop); }};  // last member: stopped first
};

// A composer's compositor while playing, kept from play to play.
struct PlaybackFrameRenderer::PlayCompositor {
    FrameCompositor compositor{previewRegionWork};
    // Its first picture, drawn beside the worker once the renderer shows one; the composer
    // waits for it before it takes a frame (valid until then).
    std::future<void> warming;
};

struct PlaybackFrameRenderer::Worker {
    explicit Worker(Readers readers) : active(std::move(readers)) {}

    Readers active;
    std::optional<Readers> spare;  // opened at the next kept segment's start
    std::optional<std::size_t> spareSegment;
    std::optional<std::size_t> activeSegment;
    FrameCompositor compositor{previewRegionWork};  // the pictures shown while paused; the first composer's while playing
    // The first picture shown, drawn by it once more beside the worker: the picture on show
    // holds its first frame's memory, and the next picture would wait for fresh memory. Waited
    // for before it draws again (valid until then).
    std::future<void> compositorWarming;
    // The other composers': a compositor's first frame is slow (its frame memory, scalers and
    // masks are made then), and it would delay the first pictures of the first play.
    std::vector<std::unique_ptr<PlayCompositor>> playCompositors;
    bool firstShown = false;  // the first picture was handed out
    bool warmedUp = false;    // the compositors drew it too
    // What follows the first picture (followFirstPicture) waits for it to be on screen, at
    // most until `followBy`.
    bool followPending = false;
    std::chrono::steady_clock::time_point followBy;
    std::shared_ptr<const Scene> scene;
    std::optional<Pictures> lastShown;  // composed again when the edit changes while paused
    std::optional<Frame> lastFrame;     // what was made of it
    std::shared_ptr<Preparation> preparation;  // the picture after it, made while paused
    std::unique_ptr<Preparer> preparer;
    std::unique_ptr<SideReader> sideReader;
    // The person masks of the camera background effect; made when the effect is first drawn.
    std::optional<PersonMaskState> masks;
};

// The plays' composers, drawing the frames the reader submits side by side, and their
// presenter, handing them out in order on the clock (PlaybackFrameHandOver.cpp). The threads
// are started once, with the renderer's worker, and wait parked between plays: a Play only
// wakes them (starting them for each play cost milliseconds before its first picture, and on a
// busy machine up to a tenth of a second). end() drops the frames not handed out and returns
// once every thread is parked again. begin(), end() and the reader's calls come from the worker
// thread.
class PlaybackFrameRenderer::PlayPipeline {
public:
    explicit PlayPipeline(PlaybackFrameRenderer& owner);
    ~PlayPipeline();

    // Wakes the threads for a play against `playClock`.
    // `playRate`: edited seconds the clock runs a second.
    void begin(MasterClock playClock, std::uint64_t playSerial, double playPeriod, double playRate,
               PlaybackPhaseObserver* playObserver);

    // Ends the play: a frame being drawn is finished, nothing more is handed out, and what
    // was not handed out is dropped.
    void end();

    // Waits up to `limit` for room for one more frame; true when there is room.
    bool waitForRoom(std::chrono::milliseconds limit);
    void submit(Pictures pictures);

    // A frame made or being made already (the picture after the paused one): taken as it
    // is, waited for, or made here when nobody has begun it yet.
    void submitPrepared(Pictures pictures, std::shared_ptr<Preparation> preparation);

    // How far past the clock's time, in edited seconds, a frame read now can be made at the
    // earliest: what the last frames took to make (0 before any was made after the first).
    double lead();

    // The pictures of the frame handed out last in this play, and that frame.
    std::optional<std::pair<Pictures, Frame>> lastShown();

private:
    struct Slot {
        Pictures pictures;
        std::shared_ptr<Preparation> preparation;
        std::optional<Frame> frame;
        bool skipped = false;  // left unmade: it could not be made before it was due
    };
    // What one composer draws with in a play.
    struct Assignment {
        FrameCompositor* compositor = nullptr;
        // Its first picture, still being drawn beside the worker, if any.
        std::future<void> warming;
    };

    void tell(PlaybackPhaseObserver::Phase phase);

    // Parked until a play begins; its stop, when it does; none when the pipeline goes.
    std::optional<std::stop_token> awaitPlay(std::stop_token quit, std::uint64_t& seen);
    void park();
    void runComposer(std::stop_token quit, int index);
    void runPresenter(std::stop_token quit);
    Frame make(std::stop_token stop, FrameCompositor& compositor, const Slot& slot);
    void compose(std::stop_token stop, FrameCompositor& compositor);
    void present(std::stop_token stop);

    PlaybackFrameRenderer& owner;
    const std::size_t capacity;  // frames read and not yet handed out, at most
    bool submitted = false;      // the worker thread only: a frame of this play was submitted
    std::mutex mutex;            // guards the fields below; each slot's frame
    std::condition_variable_any changed;
    // The play's: set by begin() while every thread is parked, read by the threads while it lasts.
    MasterClock clock;
    std::uint64_t serial = 0;
    double period = 1.0 / 30;
    double rate = 1;
    PlaybackPhaseObserver* observer = nullptr;  // none: nothing is told
    std::vector<Assignment> assignments;        // one per composer
    std::stop_source playStop;
    std::uint64_t play = 0;  // plays begun
    std::size_t busy = 0;    // threads not yet parked after the play
    std::deque<std::shared_ptr<Slot>> frames;    // in grid order; the front is handed out next
    std::deque<std::shared_ptr<Slot>> pending;  // not yet taken by a composer
    std::optional<std::pair<Pictures, Frame>> shown;
    int composing = 0;       // frames being made now
    // How long the last frames of this play took to make, in seconds on the wall clock (the
    // composers share the machine: on a busy one, many times their processor time); the
    // first frame, made alone and often cold, is not among them.
    std::array<double, 5> madeIn{};
    std::size_t madeCount = 0;
    // What a frame takes to make now, in edited seconds: the median of the last ones (0: none
    // made yet). With the mutex held.
    double leadLocked() const;
    bool firstMade = false;  // a frame of this play was made
    std::vector<std::jthread> threads;  // the composers, then the presenter; last member: stopped first
};

}  // namespace brivel
