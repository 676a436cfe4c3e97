/*
 * Wraps an inner AudioCapture so its input can be opened before the take and handed over to the
 * take's callbacks without reopening. warm() opens the input on the serial queue and records the
 * options it used. start() takes that input over when the options match and nothing was lost;
 * otherwise it stops and reopens. The inner capture's callbacks go through deliver() and lose(),
 * which read the consumer under consumerLock and call it only after unlocking. isOpen and
 * warmOptions are touched only inside queue tasks.
 */
#include "WarmAudioCapture.h"

namespace brivel {

namespace {

// A warm input is taken over only when all three of these fields match.
bool sameInput(const AudioCapture::Options& a, const AudioCapture::Options& b) {
    return a.deviceID == b.deviceID && a.sampleRate == b.sampleRate && a.fragmentSeconds == b.fragmentSeconds;
}

}  // namespace

WarmAudioCapture::WarmAudioCapture(std::shared_ptr<AudioCapture> inner, Clock clock)
    : inner(std::move(inner)), clock(std::move(clock)) {}

WarmAudioCapture::~WarmAudioCapture() { stop(); }

void WarmAudioCapture::warm(const Options& options) {
    queue.async([this, options] {
        // warmOptions is set only after open() succeeds, so a warm-up that failed leaves start()
        // to open cold.
        if (isOpen) return;
        try {
            open(options);
            warmOptions = options;
        } catch (...) {
            // The start that follows opens the input again and reports why it cannot.
        }
    });
}

void WarmAudioCapture::start(const Options& options, OnSamples onSamples, OnLost onLost) {
    auto taking = std::make_shared<const Consumer>(Consumer{std::move(onSamples), std::move(onLost)});
    queue.sync([&] {
        // The exchange clears warmOptions, so a warm input is taken over at most once; a later
        // start() reopens.
        const std::optional<Options> warmed = std::exchange(warmOptions, std::nullopt);
        if (warmed && sameInput(*warmed, options)) {
            std::lock_guard guard(consumerLock);
            // A loss reported while no consumer was set marks the warm input unusable, so it falls
            // through to a fresh open.
            if (!lostWhileWarm) {
                consumer = taking;
                // deliver() drops blocks stamped before this moment, which were captured before
                // the take.
                takenOverAt = clock();
                return;
            }
        }
        if (isOpen) {
            inner->stop();
            isOpen = false;
        }
        {
            std::lock_guard guard(consumerLock);
            consumer = taking;
            // A freshly opened input holds no blocks from before the take, so nothing is filtered.
            takenOverAt.reset();
        }
        try {
            open(options);
        } catch (...) {
            // Clearing the consumer means a failed start leaves no callbacks behind.
            std::lock_guard guard(consumerLock);
            consumer.reset();
            throw;
        }
    });
}

void WarmAudioCapture::stop() {
    queue.sync([this] {
        inner->stop();
        isOpen = false;
        warmOptions.reset();
        std::lock_guard guard(consumerLock);
        consumer.reset();
        takenOverAt.reset();
        lostWhileWarm = false;
    });
}

void WarmAudioCapture::open(const Options& options) {
    {
        std::lock_guard guard(consumerLock);
        // The flag describes the input being opened now, so a loss on the previous input is
        // forgotten.
        lostWhileWarm = false;
    }
    inner->start(
        options, [this](MediaSample sample) { deliver(std::move(sample)); },
        [this](const std::string& reason) { lose(reason); });
    isOpen = true;
}

void WarmAudioCapture::deliver(MediaSample sample) {
    std::shared_ptr<const Consumer> taking;
    {
        std::lock_guard guard(consumerLock);
        // Blocks with no presentation time are passed through rather than filtered.
        if (takenOverAt && sample.presentationTime && *sample.presentationTime < *takenOverAt) return;
        taking = consumer;
    }
    if (taking && taking->onSamples) taking->onSamples(std::move(sample));
}

void WarmAudioCapture::lose(const std::string& reason) {
    std::shared_ptr<const Consumer> taking;
    {
        std::lock_guard guard(consumerLock);
        taking = consumer;
        // With a consumer set, the loss goes to it instead of being flagged.
        if (!taking) lostWhileWarm = true;
    }
    if (taking && taking->onLost) taking->onLost(reason);
}

}  // namespace brivel
