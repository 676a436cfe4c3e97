#include "PlaybackFrameRendererParts.h"

#include <pthread.h>

#include <algorithm>

namespace brivel {

namespace {

// A frame counts as due this close before its time.
constexpr double dueTolerance = 0.001;
// The presenter looks at the clock at least this often while it waits for a frame's time.
constexpr auto presenterPoll = std::chrono::milliseconds(2);

}  // namespace

PlaybackFrameRenderer::PlayPipeline::PlayPipeline(PlaybackFrameRenderer& owner)
    : owner(owner), capacity(static_cast<std::size_t>(2 * owner.composers + 2)) {
    for (int i = 0; i < owner.composers; ++i)
        threads.emplace_back([this, i](std::stop_token quit) { runComposer(quit, i); });
    threads.emplace_back([this](std::stop_token quit) { runPresenter(quit); });
}

PlaybackFrameRenderer::PlayPipeline::~PlayPipeline() {
    end();
    for (std::jthread& t : threads) t.request_stop();
    changed.notify_all();
    threads.clear();  // joins
}

void PlaybackFrameRenderer::PlayPipeline::begin(MasterClock playClock, std::uint64_t playSerial, double playPeriod,
                                                double playRate, PlaybackPhaseObserver* playObserver) {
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
        rate = playRate > 0 ? playRate : 1;
        observer = playObserver;
        assignments = std::move(given);
        playStop = std::stop_source();
        shown.reset();
        composing = 0;
        madeCount = 0;
        firstMade = false;
        busy = threads.size();
        ++play;
    }
    submitted = false;
    changed.notify_all();
    tell(PlaybackPhaseObserver::Phase::pipelineRunning);
}

void PlaybackFrameRenderer::PlayPipeline::end() {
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

bool PlaybackFrameRenderer::PlayPipeline::waitForRoom(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return frames.size() < capacity; });
}

void PlaybackFrameRenderer::PlayPipeline::submit(Pictures pictures) {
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

void PlaybackFrameRenderer::PlayPipeline::submitPrepared(Pictures pictures,
                                                         std::shared_ptr<Preparation> preparation) {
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

std::optional<std::pair<PlaybackFrameRenderer::Pictures, PlaybackFrameRenderer::Frame>>
PlaybackFrameRenderer::PlayPipeline::lastShown() {
    std::lock_guard lock(mutex);
    return shown;
}

void PlaybackFrameRenderer::PlayPipeline::tell(PlaybackPhaseObserver::Phase phase) {
    if (observer) observer->reached(phase);
}

std::optional<std::stop_token> PlaybackFrameRenderer::PlayPipeline::awaitPlay(std::stop_token quit,
                                                                            std::uint64_t& seen) {
    std::unique_lock lock(mutex);
    if (!changed.wait(lock, quit, [&] { return play != seen; })) return std::nullopt;
    seen = play;
    return playStop.get_token();
}

void PlaybackFrameRenderer::PlayPipeline::park() {
    {
        std::lock_guard lock(mutex);
        --busy;
    }
    changed.notify_all();
}

void PlaybackFrameRenderer::PlayPipeline::runComposer(std::stop_token quit, int index) {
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

void PlaybackFrameRenderer::PlayPipeline::runPresenter(std::stop_token quit) {
    pthread_setname_np(pthread_self(), "picture-present");
    std::uint64_t seen = 0;
    while (const std::optional<std::stop_token> stop = awaitPlay(quit, seen)) {
        present(*stop);
        park();
    }
}

PlaybackFrameRenderer::Frame PlaybackFrameRenderer::PlayPipeline::make(std::stop_token stop, FrameCompositor& compositor,
                                                                       const Slot& slot) {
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

void PlaybackFrameRenderer::PlayPipeline::compose(std::stop_token stop, FrameCompositor& compositor) {
    bool skippedAny = false;
    while (true) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex);
            // The play's first frame is made alone: the frames after it would only share the
            // machine with it, and it is the one the user waits for.
            if (!changed.wait(lock, stop, [&] { return !pending.empty() && (firstMade || composing == 0); }))
                return;
            // On a machine too busy to make every frame in time, a frame that would show more
            // than half a period late is left for a later one that can be made before it is due:
            // fewer pictures, each with the sound, rather than every picture behind it.
            if (firstMade && pending.size() > 1) {
                const double ready = clock() + leadLocked();
                while (pending.size() > 1 && !pending.front()->preparation &&
                       pending.front()->pictures.edited < ready - period / 2) {
                    pending.front()->skipped = true;
                    pending.pop_front();
                    skippedAny = true;
                }
            }
            slot = std::move(pending.front());
            pending.pop_front();
            ++composing;
        }
        if (std::exchange(skippedAny, false)) changed.notify_all();
        const double began = owner.monotonic();
        Frame frame = make(stop, compositor, *slot);
        if (stop.stop_requested()) return;
        const double took = owner.monotonic() - began;
        {
            std::lock_guard lock(mutex);
            slot->frame = std::move(frame);
            --composing;
            if (firstMade) madeIn[madeCount++ % madeIn.size()] = took;
            // Told before the presenter can take it.
            if (!std::exchange(firstMade, true)) tell(PlaybackPhaseObserver::Phase::firstPictureComposed);
        }
        changed.notify_all();
    }
}

double PlaybackFrameRenderer::PlayPipeline::lead() {
    std::lock_guard lock(mutex);
    return leadLocked();
}

double PlaybackFrameRenderer::PlayPipeline::leadLocked() const {
    std::array<double, std::tuple_size_v<decltype(madeIn)>> last = madeIn;
    const std::size_t count = std::min(madeCount, last.size());
    if (count == 0) return 0;
    std::nth_element(last.begin(), last.begin() + count / 2, last.begin() + count);
    return last[count / 2] * rate;
}

void PlaybackFrameRenderer::PlayPipeline::present(std::stop_token stop) {
    bool presented = false;  // a frame of this play was handed out
    while (true) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex);
            const auto ready = [&] { return !frames.empty() && (frames.front()->frame || frames.front()->skipped); };
            if (!changed.wait(lock, stop, ready)) return;
            slot = frames.front();
            if (slot->skipped) frames.pop_front();
        }
        if (slot->skipped) {
            ++owner.droppedCount;
            changed.notify_all();  // room for the reader
            continue;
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
            // A frame late by more than a period is dropped only for a later one that is made
            // and due: the picture on show is older still, and when every frame comes late (a
            // busy machine, a chunk opening) dropping them all would freeze the picture while
            // the clock and the sound go on.
            const double now = clock();
            const bool superseded =
                frames.size() > 1 && frames[1]->frame && frames[1]->pictures.edited <= now + dueTolerance;
            late = now > time + period && superseded;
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

}  // namespace brivel
