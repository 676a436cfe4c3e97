#include "PlaybackFrameRendererParts.h"

#include <pthread.h>

#include "EditModel/Timeline.h"
#include "Foundation/Processors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace brivel {

namespace {

// How long the paused picture stands before the one after it is made, so that Play shows
// motion at once; shorter would make scrubbing wait for pictures nobody asked for.
constexpr auto prepareAfter = std::chrono::milliseconds(60);
// How long what follows the first picture waits for the word that it is on screen.
constexpr auto followAtMost = std::chrono::seconds(2);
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
// Paused, how often the picture on show is drawn again while the camera moves: each refresh
// of a usual display.
constexpr auto animationStep = std::chrono::microseconds(16'667);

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

// Half the processors this process may use: confined to three of eight, it drew four composers,
// and as many first pictures drawn to warm them up shared those three with the picture on its
// way to the screen.
int defaultComposers() { return std::clamp(usableProcessors() / 2, 2, 4); }

}  // namespace

std::future<PicturePtr> PlaybackFrameRenderer::SideReader::read(CompositionFrameReader& reader, double time) {
    std::packaged_task<PicturePtr()> task([&reader, time] { return reader.pictureAt(time); });
    std::future<PicturePtr> picture = task.get_future();
    {
        std::lock_guard lock(mutex);
        next = std::move(task);
    }
    wake.notify_all();
    return picture;
}

void PlaybackFrameRenderer::SideReader::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "picture-side");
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

PlaybackFrameRenderer::PlaybackFrameRenderer(Media playbackMedia, EditState initial, int outputWidth,
                                             int outputHeight, OnFrame frameHandler, Monotonic monotonicClock,
                                             int composerCount)
    : media(std::move(playbackMedia)), width(std::max(2, outputWidth)), height(std::max(2, outputHeight)),
      composers(composerCount > 0 ? composerCount : defaultComposers()), onFrame(std::move(frameHandler)),
      monotonic(std::move(monotonicClock)),
      state(std::make_shared<const EditState>(std::move(initial))) {
    worker = std::make_unique<Worker>(makeReaders());
    worker->preparer = std::make_unique<Preparer>(*this);
    worker->sideReader = std::make_unique<SideReader>();
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

PlaybackFrameRenderer::~PlaybackFrameRenderer() {
    thread.request_stop();
    wake.notify_all();
    thread.join();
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
        if (std::exchange(cameraAtOnceNext, false)) cameraAtOnce = state;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::placeCameraAtOnce() {
    std::lock_guard lock(mutex);
    cameraAtOnceNext = true;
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
            if (std::exchange(cameraAtOnceNext, false)) cameraAtOnce = state;
        }
        requested = edited;
    }
    wake.notify_all();
}

void PlaybackFrameRenderer::play(MasterClock masterClock, std::optional<EditState> newState, double rate) {
    {
        std::lock_guard lock(mutex);
        clockRate = std::isfinite(rate) && rate > 0 ? rate : 1;
        if (newState) {
            state = std::make_shared<const EditState>(std::move(*newState));
            stateChanged = true;
            if (std::exchange(cameraAtOnceNext, false)) cameraAtOnce = state;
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

void PlaybackFrameRenderer::firstPictureOnScreen() {
    {
        std::lock_guard lock(mutex);
        onScreen = true;
    }
    wake.notify_all();
}

bool PlaybackFrameRenderer::stillPlaying(std::uint64_t serial) {
    std::lock_guard lock(mutex);
    return clock && playSerial == serial;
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
    maskPerson(pictures);
    return pictures;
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
    std::shared_ptr<const EditState> current;
    double rate = 1;
    {
        std::lock_guard lock(mutex);
        current = state;
        rate = clockRate;
    }
    {
        PlayPipeline& pipeline = *playPipeline;
        pipeline.begin(masterClock, serial, period, rate, observer);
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
        // The picture on show counts only where the edit as it is now still puts its moment: a
        // change of the cuts since may have moved that moment elsewhere on the edited timeline.
        if (const std::optional<Pictures>& last = worker->lastShown;
            fromShown && last && std::abs(last->edited - start) < resumeWindow && onShow(last->edited, *current)) {
            const std::int64_t afterShown = static_cast<std::int64_t>(std::floor(last->edited / period + 1e-6)) + 1;
            const double afterEdited = afterShown * period;
            const std::shared_ptr<Preparation>& preparation = worker->preparation;
            // It was made with the camera at rest: while the camera moves it is made anew.
            std::shared_ptr<const Scene> scene;
            if (preparation && afterEdited <= Timeline::editedDuration(current->segments) - 1e-6 &&
                fits(*preparation, afterEdited, *current, currentDisplaySize()) &&
                !(scene = sceneFor(current, preparation->pictures.source, monotonic()))
                     ->placementMoving(monotonic())) {
                Pictures pictures = preparation->pictures;
                pictures.index = afterShown;
                pictures.edited = afterEdited;
                pictures.scene = std::move(scene);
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
            // Behind the clock, what lies before it would only be dropped. A frame read now is
            // made no sooner than the last ones were: when that takes more than half a period (a
            // machine too busy to make every frame in time), what is due before then would show
            // late or not at all, and reading goes on from the first frame that can be in time.
            double behind = now - period, from = now;
            if (const double lead = pipeline.lead(); lead > period / 2) behind = from = now + lead - period / 2;
            if (next * period < behind) {
                droppedCount += firstAfter(from) - next;
                next = firstAfter(from);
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
            // When the frame is due: a camera on its way is drawn where it will be then.
            const double wall = monotonic();
            const double due = wall + std::max(next * period - masterClock(), 0.0) / rate;
            // Screen and camera side by side: at a chunk boundary both open their next file.
            Pictures pictures =
                read(next * period, sceneFor(drawn, Timeline::sourceTime(next * period, drawn->segments), due), true);
            pictures.index = next;
            pictures.at = due;
            pipeline.submit(std::move(pictures));
            ++next;
            prepareNextSegment(next * period, *drawn);
        }
        shown = pipeline.lastShown();
    }
    if (shown) {
        worker->lastShown = std::move(shown->first);
        worker->lastShown->at = std::numeric_limits<double>::quiet_NaN();  // drawn again, it is for now
        worker->lastFrame = std::move(shown->second);
    }
}

void PlaybackFrameRenderer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "picture-read");
    playPipeline = std::make_unique<PlayPipeline>(*this);
    // When the picture on show has stood for a moment, the one after it is made too.
    std::optional<std::chrono::steady_clock::time_point> prepareAt;
    // While the camera moves, when the picture on show is drawn again.
    std::optional<std::chrono::steady_clock::time_point> animateAt;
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
            if (animateAt) {
                if (!wake.wait_until(lock, stop, *animateAt, asked) && !stop.stop_requested()) {
                    lock.unlock();
                    const auto step = std::chrono::steady_clock::now();
                    animateAt.reset();
                    if (animate()) animateAt = step + animationStep;
                    continue;
                }
            } else if (worker->followPending) {
                // The first picture on its way to the screen: nothing else is made meanwhile.
                const auto shownOrAsked = [&] { return onScreen || asked(); };
                const bool woken = wake.wait_until(lock, stop, worker->followBy, shownOrAsked);
                if (stop.stop_requested()) return;
                if (!woken || (onScreen && !asked())) {
                    lock.unlock();
                    followFirstPicture();
                    continue;
                }
            } else if (prepareAt) {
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
        animateAt.reset();
        if (masterClock) {
            // A play does not wait for the screen: its composers draw their first pictures now
            // (the picture after the one on show is the play's to make).
            if (worker->followPending) followFirstPicture(false);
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
            if (cameraMoving()) animateAt = std::chrono::steady_clock::now() + animationStep;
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
        if (cameraMoving()) animateAt = std::chrono::steady_clock::now() + animationStep;
    }
}

bool PlaybackFrameRenderer::cameraMoving() const {
    // The picture on show was drawn before the camera came to rest (the last one drawn is where it rests).
    const std::optional<Pictures>& shown = worker->lastShown;
    const std::optional<Frame>& frame = worker->lastFrame;
    return shown && frame && shown->scene->placement && !(frame->placedAt >= shown->scene->placement->restsAt());
}

bool PlaybackFrameRenderer::showAt(double edited, std::shared_ptr<const EditState> drawn) {
    Worker& w = *worker;
    const double source = Timeline::sourceTime(edited, drawn->segments);
    std::shared_ptr<const Scene> scene = sceneFor(std::move(drawn), source, monotonic());
    const EditState& now = *scene->state;
    if (!onShow(edited, now)) {
        cancelPreparation();
        // A seek: screen and camera are read side by side.
        Pictures pictures = read(edited, std::move(scene), true);
        Frame frame = compose(pausedCompositor(), pictures);
        w.lastShown = std::move(pictures);
        w.lastFrame = frame;
        if (deliver(std::move(frame))) ++shownCount;
        // The other compositors make their first picture once this one is on screen, not
        // beside it: on a busy machine they shared its little time and held it back.
        if (!std::exchange(w.firstShown, true)) {
            std::lock_guard lock(mutex);
            w.followPending = !onScreen;
            w.followBy = std::chrono::steady_clock::now() + followAtMost;
        }
        if (!w.followPending && !w.warmedUp) followFirstPicture();
        return true;
    }
    // The moment on show (the playhead moved with it after a change of the cuts): its
    // pictures again, nothing read, and drawn again only when the edit draws it otherwise.
    Pictures pictures = *w.lastShown;
    pictures.edited = edited;
    pictures.scene = std::move(scene);
    maskPerson(pictures);
    const bool alike = w.lastFrame && drawnAlike(*w.lastShown->scene->state, now) &&
                       madeAtDisplay(*w.lastFrame, currentDisplaySize()) &&
                       !pictures.scene->placementMoving(monotonic());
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
    Pictures pictures = *w.lastShown;
    const double source = Timeline::sourceTime(pictures.edited, drawn->segments);
    std::shared_ptr<const Scene> scene = sceneFor(std::move(drawn), source, monotonic());
    const EditState& now = *scene->state;
    const bool moved = std::abs(source - pictures.source) >= sameMoment;
    // Drawn alike: only the size it is shown at may have changed.
    const bool alike = drawnAlike(*pictures.scene->state, now) && w.lastFrame &&
                       !scene->placementMoving(monotonic());
    if (!moved && alike) {
        w.lastShown->scene = std::move(scene);
        prepareNext(*w.lastShown);
        // Nothing on show changes (a cut elsewhere, the sound).
        const QSize display = currentDisplaySize();
        if (madeAtDisplay(*w.lastFrame, display)) return;
        // The preview's size changed (the editor being laid out): the picture on show is
        // scaled to it, not drawn again.
        Frame frame = *w.lastFrame;
        frame.display = displayPicture(frame.image, display);
        w.lastFrame = frame;
        deliver(std::move(frame));
        return;
    }
    if (moved) {
        // The edit put another moment of the recording under the playhead.
        pictures = read(pictures.edited, std::move(scene), true);
    } else {
        // Effects: the last pictures again, no decoding.
        pictures.scene = std::move(scene);
        maskPerson(pictures);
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

bool PlaybackFrameRenderer::animate() {
    Worker& w = *worker;
    if (!cameraMoving()) return false;
    Pictures pictures = *w.lastShown;
    pictures.at = monotonic();
    Frame frame = compose(pausedCompositor(), pictures);
    w.lastFrame = frame;
    deliver(std::move(frame));
    if (pictures.scene->placementMoving(pictures.at)) return true;
    prepareNext(*w.lastShown);  // at rest: the picture a play starts with, as the edit places things
    return false;
}

void PlaybackFrameRenderer::prepareNext(const Pictures& shown) {
    Worker& w = *worker;
    if (w.followPending) return;  // made once the first picture is on screen
    if (shown.scene->placementMoving(monotonic())) {
        cancelPreparation();  // made once the camera rests
        return;
    }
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
        maskPerson(*pictures);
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
