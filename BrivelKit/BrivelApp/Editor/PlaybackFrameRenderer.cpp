#include "PlaybackFrameRenderer.h"

#include <pthread.h>

#include "EditModel/CursorArrow.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/FrameLayout.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>

namespace brivel {

namespace {

// A frame counts as due this close before its time.
constexpr double dueTolerance = 0.001;
// The presenter looks at the clock at least this often while it waits for a frame's time.
constexpr auto presenterPoll = std::chrono::milliseconds(2);
// How long the paused picture stands before the one after it is made, so that Play shows
// motion at once; shorter would make scrubbing wait for pictures nobody asked for.
constexpr auto prepareAfter = std::chrono::milliseconds(60);
// A play starting this close to the picture on show starts from it.
constexpr double resumeWindow = 0.25;
// Chunk files each reader keeps open besides its current one, for seeks back and forth.
constexpr int keptFiles = 2;
// Decoding threads per reader. One: a precise seek decodes up to a key frame interval of
// pictures to reach its target, and side-by-side decoding holds pictures back and waits on
// every thread at each of them (on a busy machine a seek then took up to half a second,
// against a few tens of milliseconds on one thread); playing reads a 1080p picture in one
// to two milliseconds on one thread.
constexpr int decoderThreads = 1;
// Source times this close are the same moment of the recording.
constexpr double sameMoment = 1e-6;

// Whether two edits draw a moment of the recording alike: they may differ in the cuts
// (which only decide what moment an edited time shows), the sound and the save stamp.
bool drawnAlike(const EditState& a, const EditState& b) {
    if (&a == &b) return true;
    EditState other = a;
    other.segments = b.segments;
    other.audioMix = b.audioMix;
    other.updatedAt = b.updatedAt;
    return other == b;
}

// Whether `frame` was made at the display size `display` asks for.
bool madeAtDisplay(const PlaybackFrameRenderer::Frame& frame, QSize display) {
    if (display.isEmpty() || display == frame.image.size()) return frame.display.isNull();
    return frame.display.size() == display;
}

int defaultComposers() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
}

}  // namespace

struct PlaybackFrameRenderer::Scene {
    std::shared_ptr<const EditState> state;
    QImage background;
    std::vector<PrivacyRegion> privacy;
    std::optional<CursorOverlayRenderer::ArrowAsset> arrow;  // none: no cursor drawn
    double cursorSize = 1;
    bool ripples = true;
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

class PlaybackFrameRenderer::Preparer {
public:
    explicit Preparer(PlaybackFrameRenderer& owner) : owner(owner) {}

    // Replaces the one waiting to be made, if any.
    void post(std::shared_ptr<Preparation> preparation) {
        {
            std::lock_guard lock(mutex);
            next = std::move(preparation);
        }
        wake.notify_all();
    }

    // Draws `shown` once, for nobody, unless a preparation comes first: the compositor's first
    // picture is slow (its frame memory, scalers and masks are made then), and the first
    // preparation would otherwise pay for it.
    void warmUp(Pictures shown) {
        {
            std::lock_guard lock(mutex);
            warming = std::move(shown);
        }
        wake.notify_all();
    }

private:
    void run(std::stop_token stop) {
        pthread_setname_np(pthread_self(), "picture-prepare");
        while (true) {
            std::shared_ptr<Preparation> preparation;
            std::optional<Pictures> warmUpWith;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [&] { return next != nullptr || warming; })) return;
                preparation = std::move(next);
                warmUpWith = std::exchange(warming, std::nullopt);
            }
            if (!preparation) {
                owner.compose(compositor, *warmUpWith);
                continue;
            }
            if (!preparation->claim()) continue;  // dropped, or taken over by a play
            preparation->finish(owner.compose(compositor, preparation->pictures, preparation->display));
            ++owner.preparedCount;
        }
    }

    PlaybackFrameRenderer& owner;
    std::mutex mutex;  // guards next, warming
    std::condition_variable_any wake;
    std::shared_ptr<Preparation> next;
    std::optional<Pictures> warming;
    // Its own: the worker composes the picture on show meanwhile.
    FrameCompositor compositor;
    std::jthread thread{[this](std::stop_token stop) { run(stop); }};  // last member: stopped first
};

// Reads the camera's picture beside the worker's screen read on a thread of its own, started
// once: a thread started for each read (every seek, and the picture a play starts with after
// an edit) could take longer to start on a busy machine than the read itself.
class PlaybackFrameRenderer::SideReader {
public:
    // `reader` is left alone by the caller until the picture is had.
    std::future<PicturePtr> read(CompositionFrameReader& reader, double time) {
        std::packaged_task<PicturePtr()> task([&reader, time] { return reader.pictureAt(time); });
        std::future<PicturePtr> picture = task.get_future();
        {
            std::lock_guard lock(mutex);
            next = std::move(task);
        }
        wake.notify_all();
        return picture;
    }

private:
    void run(std::stop_token stop) {
        pthread_setname_np(pthread_self(), "picture-read-side");
        while (true) {
            std::packaged_task<PicturePtr()> task;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [&] { return next.valid(); })) return;
                task = std::move(next);
            }
            task();
        }
    }

    std::mutex mutex;  // guards next
    std::condition_variable_any wake;
    std::packaged_task<PicturePtr()> next;
    std::jthread thread{[this](std::stop_token stop) { run(stop); }};  // last member: stopped first
};

// A composer's compositor while playing, kept from play to play.
struct PlaybackFrameRenderer::PlayCompositor {
    FrameCompositor compositor;
    // Its first picture, drawn beside the worker once the renderer shows one; the composer
    // waits for it before it takes a frame (valid until then).
    std::future<void> warming;
};

struct PlaybackFrameRenderer::Worker {
    Readers active;
    std::optional<Readers> spare;  // opened at the next kept segment's start
    std::optional<std::size_t> spareSegment;
    std::optional<std::size_t> activeSegment;
    FrameCompositor compositor;  // the pictures shown while paused; the first composer's while playing
    // The first picture shown, drawn by it once more beside the worker: the picture on show
    // holds its first frame's memory, and the next picture would wait for fresh memory. Waited
    // for before it draws again (valid until then).
    std::future<void> compositorWarming;
    // The other composers': a compositor's first frame is slow (its frame memory, scalers and
    // masks are made then), and it would delay the first pictures of the first play.
    std::vector<std::unique_ptr<PlayCompositor>> playCompositors;
    bool warmedUp = false;  // the first picture was shown, and the compositors drew it too
    std::shared_ptr<const Scene> scene;
    std::optional<Pictures> lastShown;  // composed again when the edit changes while paused
    std::optional<Frame> lastFrame;     // what was made of it
    std::shared_ptr<Preparation> preparation;  // the picture after it, made while paused
    std::unique_ptr<Preparer> preparer;
    std::unique_ptr<SideReader> sideReader;
};

// The plays' composers, drawing the frames the reader submits side by side, and their
// presenter, handing them out in order on the clock. The threads are started once, with the
// renderer's worker, and wait parked between plays: a Play only wakes them (starting them for
// each play cost milliseconds before its first picture, and on a busy machine up to a tenth
// of a second). end() drops the frames not handed out and returns once every thread is
// parked again. begin(), end() and the reader's calls come from the worker thread.
class PlaybackFrameRenderer::PlayPipeline {
public:
    explicit PlayPipeline(PlaybackFrameRenderer& owner)
        : owner(owner), capacity(static_cast<std::size_t>(2 * owner.composers + 2)) {
        for (int i = 0; i < owner.composers; ++i)
            threads.emplace_back([this, i](std::stop_token quit) { runComposer(quit, i); });
        threads.emplace_back([this](std::stop_token quit) { runPresenter(quit); });
    }

    ~PlayPipeline() {
        end();
        for (std::jthread& t : threads) t.request_stop();
        changed.notify_all();
        threads.clear();  // joins
    }

    // Wakes the threads for a play against `playClock`.
    void begin(MasterClock playClock, std::uint64_t playSerial, double playPeriod, PlaybackPhaseObserver* playObserver) {
        std::vector<Assignment> given;
        for (int i = 0; i < owner.composers; ++i) {
            std::future<void> warming;
            FrameCompositor& compositor = owner.composerCompositor(i, warming);
            given.push_back({&compositor, std::move(warming)});
        }
        {
            std::lock_guard lock(mutex);
            // Every thread is parked: none reads these until it is woken below.
            clock = std::move(playClock);
            serial = playSerial;
            period = playPeriod;
            observer = playObserver;
            assignments = std::move(given);
            playStop = std::stop_source();
            shown.reset();
            composing = 0;
            firstMade = false;
            busy = threads.size();
            ++play;
        }
        submitted = false;
        changed.notify_all();
        tell(PlaybackPhaseObserver::Phase::pipelineRunning);
    }

    // Ends the play: a frame being drawn is finished, nothing more is handed out, and what
    // was not handed out is dropped.
    void end() {
        std::stop_source stopping;
        {
            std::lock_guard lock(mutex);
            if (busy == 0) return;
            stopping = playStop;
        }
        stopping.request_stop();
        changed.notify_all();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return busy == 0; });
        frames.clear();
        pending.clear();
        shown.reset();
        assignments.clear();
        clock = nullptr;
        observer = nullptr;
    }

    // Waits up to `limit` for room for one more frame; true when there is room.
    bool waitForRoom(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return frames.size() < capacity; });
    }

    void submit(Pictures pictures) {
        // Told before a composer can take them.
        if (!std::exchange(submitted, true)) tell(PlaybackPhaseObserver::Phase::firstPicturesRead);
        auto slot = std::make_shared<Slot>();
        slot->pictures = std::move(pictures);
        {
            std::lock_guard lock(mutex);
            frames.push_back(slot);
            pending.push_back(slot);
        }
        changed.notify_all();
    }

    // A frame made or being made already (the picture after the paused one): taken as it
    // is, waited for, or made here when nobody has begun it yet.
    void submitPrepared(Pictures pictures, std::shared_ptr<Preparation> preparation) {
        // Told before a composer can take them.
        if (!std::exchange(submitted, true)) tell(PlaybackPhaseObserver::Phase::firstPicturesRead);
        auto slot = std::make_shared<Slot>();
        slot->pictures = std::move(pictures);
        slot->preparation = std::move(preparation);
        {
            std::lock_guard lock(mutex);
            frames.push_back(slot);
            pending.push_back(slot);
        }
        changed.notify_all();
    }

    // The pictures of the frame handed out last in this play, and that frame.
    std::optional<std::pair<Pictures, Frame>> lastShown() {
        std::lock_guard lock(mutex);
        return shown;
    }

private:
    struct Slot {
        Pictures pictures;
        std::shared_ptr<Preparation> preparation;
        std::optional<Frame> frame;
    };
    // What one composer draws with in a play.
    struct Assignment {
        FrameCompositor* compositor = nullptr;
        // Its first picture, still being drawn beside the worker, if any.
        std::future<void> warming;
    };

    void tell(PlaybackPhaseObserver::Phase phase) {
        if (observer) observer->reached(phase);
    }

    // Parked until a play begins; its stop, when it does; none when the pipeline goes.
    std::optional<std::stop_token> awaitPlay(std::stop_token quit, std::uint64_t& seen) {
        std::unique_lock lock(mutex);
        if (!changed.wait(lock, quit, [&] { return play != seen; })) return std::nullopt;
        seen = play;
        return playStop.get_token();
    }

    void park() {
        {
            std::lock_guard lock(mutex);
            --busy;
        }
        changed.notify_all();
    }

    void runComposer(std::stop_token quit, int index) {
        pthread_setname_np(pthread_self(), "picture-compose");
        std::uint64_t seen = 0;
        while (const std::optional<std::stop_token> stop = awaitPlay(quit, seen)) {
            FrameCompositor* compositor = nullptr;
            std::future<void> warming;
            {
                std::lock_guard lock(mutex);
                Assignment& assignment = assignments[static_cast<std::size_t>(index)];
                compositor = assignment.compositor;
                warming = std::move(assignment.warming);
            }
            // One still drawing its first picture takes no frame until it is done: the warm
            // ones take the first frames of the play meanwhile.
            if (warming.valid()) warming.wait();
            compose(*stop, *compositor);
            park();
        }
    }

    void runPresenter(std::stop_token quit) {
        pthread_setname_np(pthread_self(), "picture-present");
        std::uint64_t seen = 0;
        while (const std::optional<std::stop_token> stop = awaitPlay(quit, seen)) {
            present(*stop);
            park();
        }
    }

    Frame make(std::stop_token stop, FrameCompositor& compositor, const Slot& slot) {
        if (Preparation* preparation = slot.preparation.get(); preparation && !preparation->claim()) {
            if (std::optional<Frame> made = preparation->wait(stop)) {
                made->edited = slot.pictures.edited;  // the same moment may lie elsewhere on the edited timeline now
                return std::move(*made);
            }
            if (stop.stop_requested()) return {};
        }
        Frame frame = owner.compose(compositor, slot.pictures);
        if (slot.preparation) slot.preparation->finish(frame);
        return frame;
    }

    void compose(std::stop_token stop, FrameCompositor& compositor) {
        while (true) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex);
                // The play's first frame is made alone: the frames after it would only share the
                // machine with it, and it is the one the user waits for.
                if (!changed.wait(lock, stop, [&] { return !pending.empty() && (firstMade || composing == 0); }))
                    return;
                slot = std::move(pending.front());
                pending.pop_front();
                ++composing;
            }
            Frame frame = make(stop, compositor, *slot);
            if (stop.stop_requested()) return;
            {
                std::lock_guard lock(mutex);
                slot->frame = std::move(frame);
                --composing;
                // Told before the presenter can take it.
                if (!std::exchange(firstMade, true)) tell(PlaybackPhaseObserver::Phase::firstPictureComposed);
            }
            changed.notify_all();
        }
    }

    void present(std::stop_token stop) {
        bool presented = false;  // a frame of this play was handed out
        while (true) {
            std::shared_ptr<Slot> slot;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait(lock, stop, [&] { return !frames.empty() && frames.front()->frame; })) return;
                slot = frames.front();
            }
            const double time = slot->pictures.edited;
            // Wait for the frame's time on the clock.
            while (!stop.stop_requested() && clock() < time - dueTolerance) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, stop, presenterPoll, [] { return false; });
            }
            if (stop.stop_requested()) return;
            bool late = false;
            {
                std::lock_guard lock(mutex);
                // A frame late by more than a period is dropped; the first of a play only for a
                // later one that is made and due: the picture on show then is older still, and
                // the user pressed Play to see motion.
                const double now = clock();
                const bool superseded =
                    frames.size() > 1 && frames[1]->frame && frames[1]->pictures.edited <= now + dueTolerance;
                late = now > time + period && (presented || superseded);
                frames.pop_front();
                if (!late) shown.emplace(slot->pictures, *slot->frame);
            }
            changed.notify_all();
            if (late) {
                ++owner.droppedCount;
            } else if (owner.stillPlaying(serial)) {
                // Told before it goes: the picture may be on show before this thread runs again.
                if (!presented) tell(PlaybackPhaseObserver::Phase::firstPictureHandedOut);
                if (owner.deliver(std::move(*slot->frame))) {
                    presented = true;
                    ++owner.shownCount;
                }
            }
        }
    }

    PlaybackFrameRenderer& owner;
    const std::size_t capacity;  // frames read and not yet handed out, at most
    bool submitted = false;      // the worker thread only: a frame of this play was submitted
    std::mutex mutex;            // guards the fields below; each slot's frame
    std::condition_variable_any changed;
    // The play's: set by begin() while every thread is parked, read by the threads while it lasts.
    MasterClock clock;
    std::uint64_t serial = 0;
    double period = 1.0 / 30;
    PlaybackPhaseObserver* observer = nullptr;  // none: nothing is told
    std::vector<Assignment> assignments;        // one per composer
    std::stop_source playStop;
    std::uint64_t play = 0;  // plays begun
    std::size_t busy = 0;    // threads not yet parked after the play
    std::deque<std::shared_ptr<Slot>> frames;    // in grid order; the front is handed out next
    std::deque<std::shared_ptr<Slot>> pending;  // not yet taken by a composer
    std::optional<std::pair<Pictures, Frame>> shown;
    int composing = 0;       // frames being made now
    bool firstMade = false;  // a frame of this play was made
    std::vector<std::jthread> threads;  // the composers, then the presenter; last member: stopped first
};

PlaybackFrameRenderer::PlaybackFrameRenderer(Media playbackMedia, EditState initial, int outputWidth,
                                             int outputHeight, OnFrame frameHandler, int composerCount)
    : media(std::move(playbackMedia)), width(std::max(2, outputWidth)), height(std::max(2, outputHeight)),
      composers(composerCount > 0 ? composerCount : defaultComposers()), onFrame(std::move(frameHandler)),
      state(std::make_shared<const EditState>(std::move(initial))) {
    worker = std::make_unique<Worker>(Worker{makeReaders(), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    worker->preparer = std::make_unique<Preparer>(*this);
    worker->sideReader = std::make_unique<SideReader>();
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

PlaybackFrameRenderer::~PlaybackFrameRenderer() {
    thread.request_stop();
    wake.notify_all();
    thread.join();
}

FrameCompositor& PlaybackFrameRenderer::composerCompositor(int index, std::future<void>& warming) {
    Worker& w = *worker;
    if (index == 0) {
        warming = std::move(w.compositorWarming);
        return w.compositor;  // warm from the pictures shown while paused
    }
    PlayCompositor& composer = playCompositor(index);
    warming = std::move(composer.warming);
    return composer.compositor;
}

FrameCompositor& PlaybackFrameRenderer::pausedCompositor() {
    Worker& w = *worker;
    if (w.compositorWarming.valid()) {
        w.compositorWarming.wait();
        w.compositorWarming = {};
    }
    return w.compositor;
}

PlaybackFrameRenderer::PlayCompositor& PlaybackFrameRenderer::playCompositor(int index) {
    Worker& w = *worker;
    while (static_cast<int>(w.playCompositors.size()) < index) w.playCompositors.push_back(std::make_unique<PlayCompositor>());
    return *w.playCompositors[static_cast<std::size_t>(index - 1)];
}

void PlaybackFrameRenderer::warmUpOthers(const Pictures& shown) {
    Worker& w = *worker;
    for (int i = 1; i < composers; ++i) {
        PlayCompositor& composer = playCompositor(i);
        composer.warming = warmUp(composer.compositor, shown);
    }
    w.preparer->warmUp(shown);
}

void PlaybackFrameRenderer::warmUpPausedCompositor(const Pictures& shown) {
    worker->compositorWarming = warmUp(worker->compositor, shown);
}

std::future<void> PlaybackFrameRenderer::warmUp(FrameCompositor& compositor, Pictures shown) {
    return std::async(std::launch::async, [this, &compositor, shown = std::move(shown)] {
        pthread_setname_np(pthread_self(), "picture-warm");
        compose(compositor, shown);
    });
}

PlaybackFrameRenderer::Readers PlaybackFrameRenderer::makeReaders() const {
    Readers readers{CompositionFrameReader(media.screen, "screen", keptFiles, decoderThreads), std::nullopt};
    if (media.camera) readers.camera.emplace(*media.camera, "camera", keptFiles, decoderThreads);
    return readers;
}

void PlaybackFrameRenderer::setState(EditState newState) {
    {
        std::lock_guard lock(mutex);
        state = std::make_shared<const EditState>(std::move(newState));
        stateChanged = true;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::setDisplaySize(QSize size) {
    {
        std::lock_guard lock(mutex);
        if (size == displaySize) return;
        displaySize = size;
        stateChanged = true;  // the picture on show, at the new size
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::show(double edited, std::optional<EditState> newState) {
    {
        std::lock_guard lock(mutex);
        if (newState) {
            state = std::make_shared<const EditState>(std::move(*newState));
            stateChanged = true;
        }
        requested = edited;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::play(MasterClock masterClock, std::optional<EditState> newState) {
    {
        std::lock_guard lock(mutex);
        if (newState) {
            state = std::make_shared<const EditState>(std::move(*newState));
            stateChanged = true;
        }
        clock = std::move(masterClock);
        ++playSerial;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver> observer) {
    std::lock_guard lock(mutex);
    phaseObserver = std::move(observer);
}

void PlaybackFrameRenderer::retire() {
    std::lock_guard lock(deliveryMutex);
    retired = true;
}

bool PlaybackFrameRenderer::deliver(Frame frame) {
    std::lock_guard lock(deliveryMutex);
    if (retired) return false;
    onFrame(std::move(frame));
    return true;
}

void PlaybackFrameRenderer::pause() {
    {
        std::lock_guard lock(mutex);
        clock = nullptr;
        ++playSerial;
    }
    wake.notify_all();
}

QSize PlaybackFrameRenderer::currentDisplaySize() {
    std::lock_guard lock(mutex);
    return displaySize;
}

bool PlaybackFrameRenderer::stillPlaying(std::uint64_t serial) {
    std::lock_guard lock(mutex);
    return clock && playSerial == serial;
}

std::shared_ptr<const PlaybackFrameRenderer::Scene> PlaybackFrameRenderer::sceneFor(
    std::shared_ptr<const EditState> drawn) {
    Worker& w = *worker;
    if (w.scene && w.scene->state == drawn) return w.scene;
    auto scene = std::make_shared<Scene>();
    if (w.scene && w.scene->state->background == drawn->background) {
        scene->background = w.scene->background;
    } else {
        scene->background =
            BackgroundImageLive::makeImage(BackgroundSpec::parse(drawn->background, media.projectURL), width, height);
    }
    scene->privacy = drawn->privacyRegions.value_or(std::vector<PrivacyRegion>{});
    const std::optional<CursorLayer>& cursorLayer = drawn->cursorLayer;
    scene->cursorSize = cursorLayer ? cursorLayer->size : 1;
    scene->ripples = !cursorLayer || cursorLayer->clickHighlight;
    if ((!cursorLayer || cursorLayer->enabled) && !media.cursorTimeline.events().empty()) {
        if (w.scene && w.scene->arrow && w.scene->cursorSize == scene->cursorSize)
            scene->arrow = w.scene->arrow;
        else
            scene->arrow = CursorOverlayRenderer::makeArrowAsset(height / 1080.0 * scene->cursorSize * CursorArrow::baseHeight);
    }
    scene->state = std::move(drawn);
    w.scene = scene;
    return scene;
}

PlaybackFrameRenderer::Pictures PlaybackFrameRenderer::read(double edited, std::shared_ptr<const Scene> scene,
                                                            bool sideBySide) {
    Worker& w = *worker;
    const EditState& drawn = *scene->state;
    Pictures pictures;
    pictures.edited = edited;
    pictures.source = Timeline::sourceTime(edited, drawn.segments);
    // Entering the segment whose readers were prepared: switch to them.
    const std::optional<EditSegment> segment = Timeline::segment(edited, drawn.segments);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; segment && i < drawn.segments.size(); ++i)
        if (drawn.segments[i].id == segment->id) index = i;
    if (index && w.spare && w.spareSegment == index && w.activeSegment != index) {
        std::swap(w.active, *w.spare);
        w.spare.reset();
        w.spareSegment.reset();
    }
    w.activeSegment = index;
    const double cameraTime = std::max(pictures.source + media.cameraLeadIn, 0.0);
    std::future<PicturePtr> camera;
    if (sideBySide && w.active.camera)
        camera = w.sideReader->read(*w.active.camera, cameraTime);
    pictures.screen = w.active.screen.pictureAt(std::max(pictures.source + media.screenLeadIn, 0.0));
    if (camera.valid())
        pictures.camera = camera.get();
    else if (w.active.camera)
        pictures.camera = w.active.camera->pictureAt(cameraTime);
    pictures.scene = std::move(scene);
    return pictures;
}

PlaybackFrameRenderer::Frame PlaybackFrameRenderer::compose(FrameCompositor& compositor, const Pictures& pictures,
                                                            std::optional<QSize> displayAt) {
    const Scene& scene = *pictures.scene;
    const EditState& drawn = *scene.state;
    const double source = pictures.source;
    const FrameLayout layout = LayoutMath::frameLayout(source, drawn, width, height);
    const CameraBackgroundEffect* cameraBackground =
        drawn.cameraLayer && drawn.cameraLayer->background ? &*drawn.cameraLayer->background : nullptr;
    Frame frame;
    frame.edited = pictures.edited;
    frame.source = source;
    frame.image = compositor.compose(scene.background, pictures.screen.get(), scene.privacy, source,
                                     pictures.camera.get(), cameraBackground, nullptr, layout,
                                     media.primaryVideoFillsFrame, width, height);
    if (scene.arrow) {
        // The cursor stands still while the screen picture is frozen.
        const double cursorTime = drawn.screenImageTime(source, media.fps);
        if (const std::optional<Point> position = media.cursorTimeline.position(cursorTime)) {
            compositor.drawCursor(frame.image, *scene.arrow, *position,
                                  scene.ripples ? media.cursorTimeline.clickHighlights(cursorTime, scene.cursorSize)
                                                : std::vector<CursorClickHighlightInstance>{},
                                  scene.ripples, layout);
        }
    }
    const QSize display = displayAt ? *displayAt : currentDisplaySize();
    if (!display.isEmpty() && display != frame.image.size()) {
        // Filtered as the preview's painter would scale it, at a fraction of a box filter's cost.
        frame.display = QImage(display, frame.image.format());
        frame.display.fill(Qt::transparent);
        QPainter painter(&frame.display);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(display)), frame.image);
    }
    return frame;
}

void PlaybackFrameRenderer::prepareNextSegment(double edited, const EditState& drawn) {
    Worker& w = *worker;
    const std::optional<EditSegment> segment = Timeline::segment(edited, drawn.segments);
    if (!segment) return;
    std::size_t index = 0;
    while (index < drawn.segments.size() && drawn.segments[index].id != segment->id) ++index;
    const std::size_t next = index + 1;
    if (next >= drawn.segments.size() || w.spareSegment == next) return;
    // Only a real jump in source time needs readers of its own.
    if (std::abs(drawn.segments[next].start - segment->end) < 1e-6) return;
    double segmentStart = 0;
    for (std::size_t i = 0; i < next; ++i) segmentStart += (drawn.segments[i].end - drawn.segments[i].start) /
                                                           EditSegment::clampedSpeed(drawn.segments[i].speed);
    if (segmentStart - edited > 1.0) return;  // not yet near
    Readers readers = makeReaders();
    const double source = drawn.segments[next].start;
    readers.screen.pictureAt(std::max(source + media.screenLeadIn, 0.0));
    if (readers.camera) readers.camera->pictureAt(std::max(source + media.cameraLeadIn, 0.0));
    w.spare = std::move(readers);
    w.spareSegment = next;
}

void PlaybackFrameRenderer::playAlong(std::stop_token stop, const MasterClock& masterClock, std::uint64_t serial,
                                      bool fromShown, PlaybackPhaseObserver* observer) {
    const double period = 1.0 / std::max(1, media.fps);
    const auto firstAfter = [&](double t) { return static_cast<std::int64_t>(std::ceil(t / period - 1e-6)); };
    std::optional<std::pair<Pictures, Frame>> shown;
    {
        PlayPipeline& pipeline = *playPipeline;
        pipeline.begin(masterClock, serial, period, observer);
        // The play's threads park again however this ends.
        struct PlayEnd {
            PlayPipeline& pipeline;
            ~PlayEnd() { pipeline.end(); }
        } playEnd{pipeline};
        // Index on the frame-rate grid of edited time; the first is the picture showing at
        // the start, due at once, unless the play starts from the picture on show: then the
        // one after it (a pause off the grid, after scrubbing, shows a picture between two
        // grid times), made already when the pause lasted a moment. The worker may come
        // here a little late on a busy machine: that picture is still the first shown.
        // An edit made just before Play may not have been looked at yet: the picture made
        // ahead is taken when it fits the edit as it is now, made or still being made.
        const double start = masterClock();
        std::int64_t next = static_cast<std::int64_t>(std::floor(start / period + 1e-6));
        std::shared_ptr<const EditState> current;
        {
            std::lock_guard lock(mutex);
            current = state;
        }
        // The picture on show counts only where the edit as it is now still puts its moment: a
        // change of the cuts since may have moved that moment elsewhere on the edited timeline.
        if (const std::optional<Pictures>& last = worker->lastShown;
            fromShown && last && std::abs(last->edited - start) < resumeWindow && onShow(last->edited, *current)) {
            const std::int64_t afterShown = static_cast<std::int64_t>(std::floor(last->edited / period + 1e-6)) + 1;
            const double afterEdited = afterShown * period;
            const std::shared_ptr<Preparation>& preparation = worker->preparation;
            if (preparation && afterEdited <= Timeline::editedDuration(current->segments) - 1e-6 &&
                fits(*preparation, afterEdited, *current, currentDisplaySize())) {
                Pictures pictures = preparation->pictures;
                pictures.index = afterShown;
                pictures.edited = afterEdited;
                pictures.scene = sceneFor(current);
                pipeline.submitPrepared(std::move(pictures), preparation);
                worker->preparation.reset();  // the play's now
                next = std::max(next, afterShown + 1);
            } else {
                next = std::max(next, afterShown);
            }
        }
        cancelPreparation();
        while (!stop.stop_requested() && stillPlaying(serial)) {
            if (!pipeline.waitForRoom(std::chrono::milliseconds(5))) continue;
            const double now = masterClock();
            if (next * period < now - period) {
                // Behind the clock: what lies before it would only be dropped.
                droppedCount += firstAfter(now) - next;
                next = firstAfter(now);
            }
            std::shared_ptr<const EditState> drawn;
            {
                std::lock_guard lock(mutex);
                drawn = state;
            }
            if (next * period > Timeline::editedDuration(drawn->segments) - 1e-6) {
                // Nothing lies past the end: the play is paused there.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            Pictures pictures = read(next * period, sceneFor(drawn), false);
            pictures.index = next;
            pipeline.submit(std::move(pictures));
            ++next;
            prepareNextSegment(next * period, *drawn);
        }
        shown = pipeline.lastShown();
    }
    if (shown) {
        worker->lastShown = std::move(shown->first);
        worker->lastFrame = std::move(shown->second);
    }
}

void PlaybackFrameRenderer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "picture-read");
    playPipeline = std::make_unique<PlayPipeline>(*this);
    // When the picture on show has stood for a moment, the one after it is made too.
    std::optional<std::chrono::steady_clock::time_point> prepareAt;
    while (!stop.stop_requested()) {
        std::shared_ptr<const EditState> drawn;
        std::optional<double> target;
        bool changed = false;
        MasterClock masterClock;
        std::shared_ptr<PlaybackPhaseObserver> observer;
        std::uint64_t serial = 0;
        {
            std::unique_lock lock(mutex);
            const auto asked = [&] { return requested || stateChanged || clock; };
            if (prepareAt) {
                if (!wake.wait_until(lock, stop, *prepareAt, asked) && !stop.stop_requested()) {
                    prepareAt.reset();
                    lock.unlock();
                    if (worker->lastShown) prepareNext(*worker->lastShown);
                    continue;
                }
            } else {
                wake.wait(lock, stop, asked);
            }
            if (stop.stop_requested()) return;
            drawn = state;
            changed = stateChanged;
            stateChanged = false;
            target = requested;
            requested.reset();
            masterClock = clock;
            if (masterClock) observer = phaseObserver;
            serial = playSerial;
        }
        prepareAt.reset();
        if (masterClock) {
            if (observer) observer->reached(PlaybackPhaseObserver::Phase::playTaken);
            // A seek that came with the play (an edit that moved the playhead with its moment, or
            // a seek and a play in one turn): when it is to the moment on show, that picture is
            // where the play starts, now at its new place on the edited timeline.
            bool fromShown = !target;
            if (target && onShow(*target, *drawn)) {
                showAt(*target, drawn);
                fromShown = true;
            }
            playAlong(stop, masterClock, serial, fromShown, observer.get());
            prepareAt = std::chrono::steady_clock::now() + prepareAfter;
            // An edit made while playing shows on the picture where playback stopped.
            std::lock_guard lock(mutex);
            if (worker->lastShown && worker->lastShown->scene->state != state) stateChanged = true;
            continue;
        }
        if (target) {
            // Another moment: the picture after it is made once this one has stood for a
            // moment (scrubbing would otherwise make pictures nobody asks for).
            if (showAt(*target, drawn)) prepareAt = std::chrono::steady_clock::now() + prepareAfter;
        } else if (changed && worker->lastShown) {
            restyle(drawn);
        }
    }
}

bool PlaybackFrameRenderer::showAt(double edited, std::shared_ptr<const EditState> drawn) {
    Worker& w = *worker;
    std::shared_ptr<const Scene> scene = sceneFor(std::move(drawn));
    const EditState& now = *scene->state;
    if (!onShow(edited, now)) {
        cancelPreparation();
        // A seek: screen and camera are read side by side.
        Pictures pictures = read(edited, std::move(scene), true);
        const bool first = !std::exchange(w.warmedUp, true);
        if (first) warmUpOthers(pictures);
        Frame frame = compose(pausedCompositor(), pictures);
        w.lastShown = std::move(pictures);
        w.lastFrame = frame;
        if (deliver(std::move(frame))) ++shownCount;
        if (first) warmUpPausedCompositor(*w.lastShown);
        return true;
    }
    // The moment on show (the playhead moved with it after a change of the cuts): its
    // pictures again, nothing read, and drawn again only when the edit draws it otherwise.
    Pictures pictures = *w.lastShown;
    pictures.edited = edited;
    pictures.scene = std::move(scene);
    const bool alike = w.lastFrame && drawnAlike(*w.lastShown->scene->state, now) &&
                       madeAtDisplay(*w.lastFrame, currentDisplaySize());
    prepareNext(pictures);
    Frame frame = alike ? *w.lastFrame : compose(pausedCompositor(), pictures);
    frame.edited = edited;
    w.lastShown = std::move(pictures);
    w.lastFrame = frame;
    if (deliver(std::move(frame))) ++shownCount;
    return false;
}

void PlaybackFrameRenderer::restyle(std::shared_ptr<const EditState> drawn) {
    Worker& w = *worker;
    std::shared_ptr<const Scene> scene = sceneFor(std::move(drawn));
    const EditState& now = *scene->state;
    Pictures pictures = *w.lastShown;
    const double source = Timeline::sourceTime(pictures.edited, now.segments);
    const bool moved = std::abs(source - pictures.source) >= sameMoment;
    const bool alike = drawnAlike(*pictures.scene->state, now) && w.lastFrame &&
                       madeAtDisplay(*w.lastFrame, currentDisplaySize());
    if (!moved && alike) {
        // Nothing on show changes (a cut elsewhere, the sound).
        w.lastShown->scene = std::move(scene);
        prepareNext(*w.lastShown);
        return;
    }
    if (moved) {
        // The edit put another moment of the recording under the playhead.
        pictures = read(pictures.edited, std::move(scene), true);
    } else {
        // Effects: the last pictures again, no decoding.
        pictures.scene = std::move(scene);
    }
    // The picture after it is made beside this one.
    prepareNext(pictures);
    Frame frame = compose(pausedCompositor(), pictures);
    w.lastShown = std::move(pictures);
    w.lastFrame = frame;
    deliver(std::move(frame));
}

bool PlaybackFrameRenderer::onShow(double edited, const EditState& drawn) const {
    const std::optional<Pictures>& shown = worker->lastShown;
    return shown && std::abs(Timeline::sourceTime(edited, drawn.segments) - shown->source) < sameMoment;
}

bool PlaybackFrameRenderer::fits(const Preparation& preparation, double edited, const EditState& drawn,
                                 QSize display) const {
    return std::abs(Timeline::sourceTime(edited, drawn.segments) - preparation.pictures.source) < sameMoment &&
           drawnAlike(*preparation.pictures.scene->state, drawn) && preparation.display == display &&
           !const_cast<Preparation&>(preparation).isCancelled();
}

void PlaybackFrameRenderer::cancelPreparation() {
    Worker& w = *worker;
    if (!w.preparation) return;
    w.preparation->cancel();
    w.preparation.reset();
}

void PlaybackFrameRenderer::prepareNext(const Pictures& shown) {
    Worker& w = *worker;
    const double period = 1.0 / std::max(1, media.fps);
    const auto next = static_cast<std::int64_t>(std::floor(shown.edited / period + 1e-6)) + 1;
    const double edited = next * period;
    const EditState& drawn = *shown.scene->state;
    if (edited > Timeline::editedDuration(drawn.segments) - 1e-6) {
        cancelPreparation();  // nothing lies past the end
        return;
    }
    const QSize display = currentDisplaySize();
    if (w.preparation && fits(*w.preparation, edited, drawn, display)) return;  // the edit leaves it as it is
    std::optional<Pictures> pictures;
    if (w.preparation &&
        std::abs(Timeline::sourceTime(edited, drawn.segments) - w.preparation->pictures.source) < sameMoment) {
        pictures = w.preparation->pictures;  // the same moment drawn otherwise: nothing is read again
        pictures->edited = edited;
        pictures->scene = shown.scene;
    }
    cancelPreparation();
    if (!pictures) {
        // Reading on from the picture on show: the readers decode one more picture.
        pictures = read(edited, shown.scene, true);
    }
    pictures->index = next;
    w.preparation = std::make_shared<Preparation>(std::move(*pictures), display, livePreparations);
    w.preparer->post(w.preparation);
}

}  // namespace brivel
