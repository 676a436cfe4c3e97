#include "Recorder/WarmAudioCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brivel {
namespace {

// An input that counts its openings and lets the test deliver blocks and losses
// on the calling thread, as the capture thread would.
class FakeInput final : public AudioCapture {
public:
    void start(const Options& options, OnSamples samples, OnLost lost) override {
        std::lock_guard guard(mutex);
        opened.push_back(options.deviceID.value_or("default"));
        if (failingOpens > 0) {
            --failingOpens;
            throw AudioCaptureError(AudioCaptureError::Kind::notFound, "no such input");
        }
        onSamples = std::move(samples);
        onLost = std::move(lost);
        running = true;
    }
    void stop() override {
        std::lock_guard guard(mutex);
        if (running) ++stops;
        running = false;
        onSamples = nullptr;
        onLost = nullptr;
    }

    // A block whose first sample was captured at `at` nanoseconds.
    void deliver(std::int64_t at) {
        OnSamples call;
        {
            std::lock_guard guard(mutex);
            call = onSamples;
        }
        MediaSample sample;
        sample.presentationTime = Nanoseconds(at);
        if (call) call(sample);
    }
    void lose() {
        OnLost call;
        {
            std::lock_guard guard(mutex);
            call = onLost;
        }
        if (call) call("unplugged");
    }

    std::mutex mutex;
    std::vector<std::string> opened;  // the device of every opening
    int stops = 0;
    int failingOpens = 0;
    bool running = false;
    AudioCapture::OnSamples onSamples;
    AudioCapture::OnLost onLost;
};

struct Consumer {
    std::mutex mutex;
    std::vector<std::int64_t> received;
    std::vector<std::string> losses;

    AudioCapture::OnSamples samples() {
        return [this](MediaSample s) {
            std::lock_guard guard(mutex);
            received.push_back(s.presentationTime->count());
        };
    }
    AudioCapture::OnLost lost() {
        return [this](const std::string& reason) {
            std::lock_guard guard(mutex);
            losses.push_back(reason);
        };
    }
};

AudioCapture::Options input(std::optional<std::string> device) {
    AudioCapture::Options options;
    options.deviceID = std::move(device);
    return options;
}

// Waits until the warm-up has opened the input (or given up on it).
void awaitWarmUp(FakeInput& inner) {
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard guard(inner.mutex);
            if (!inner.opened.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The capture times' clock, set by the test.
WarmAudioCapture::Clock clockAt(std::shared_ptr<std::atomic<std::int64_t>> now) {
    return [now] { return Nanoseconds(now->load()); };
}

TEST(WarmAudioCapture, ATakeTakesTheWarmInputOverAndGetsWhatIsCapturedFromItsStartOn) {
    auto inner = std::make_shared<FakeInput>();
    auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    WarmAudioCapture capture(inner, clockAt(now));
    Consumer take;
    capture.warm(input("virt_mic"));
    capture.warm(input("virt_mic"));  // already warming: nothing more
    awaitWarmUp(*inner);
    inner->deliver(10);  // sound before the take is not the take's ...
    now->store(100);
    capture.start(input("virt_mic"), take.samples(), take.lost());
    inner->deliver(90);  // ... nor is sound captured before it and handed on late
    inner->deliver(100);
    inner->deliver(110);
    inner->lose();
    EXPECT_EQ(inner->opened, (std::vector<std::string>{"virt_mic"}));
    EXPECT_EQ(take.received, (std::vector<std::int64_t>{100, 110}));
    EXPECT_EQ(take.losses, (std::vector<std::string>{"unplugged"}));
}

TEST(WarmAudioCapture, AStartThatCannotUseTheWarmInputOpensItAnew) {
    struct Case {
        const char* name;
        std::optional<std::string> takeInput;
        int failingOpens;  // of the warm-up, then of the start
        bool lostWhileWarm;
        bool startThrows;
    };
    const Case cases[] = {
        {"another input", std::nullopt, 0, false, false},
        {"lost while warm", "virt_mic", 0, true, false},
        {"could not open while warm", "virt_mic", 1, false, false},
        {"cannot open at all", "virt_mic", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inner = std::make_shared<FakeInput>();
        inner->failingOpens = c.failingOpens;
        WarmAudioCapture capture(inner, clockAt(std::make_shared<std::atomic<std::int64_t>>(100)));
        Consumer take;
        capture.warm(input("virt_mic"));
        awaitWarmUp(*inner);
        if (c.lostWhileWarm) inner->lose();
        if (c.startThrows) {
            EXPECT_THROW(capture.start(input(c.takeInput), take.samples(), take.lost()), AudioCaptureError);
            EXPECT_EQ(inner->opened.size(), 2u);
            continue;
        }
        capture.start(input(c.takeInput), take.samples(), take.lost());
        inner->deliver(7);  // opened by the start: all it hands on is the take's, as before
        EXPECT_EQ(inner->opened, (std::vector<std::string>{"virt_mic", c.takeInput.value_or("default")}));
        EXPECT_EQ(take.received, (std::vector<std::int64_t>{7}));
        EXPECT_TRUE(take.losses.empty());  // a loss before the take is not the take's
    }
}

TEST(WarmAudioCapture, StopAndTheCapturesEndCloseTheInput) {
    auto inner = std::make_shared<FakeInput>();
    Consumer take;
    {
        WarmAudioCapture capture(inner);
        capture.warm(input("virt_mic"));
        capture.start(input("virt_mic"), take.samples(), take.lost());  // waits for the warm-up
        capture.stop();
        inner->deliver(1);
        EXPECT_FALSE(inner->running);

        capture.warm(input("virt_mic"));  // warm again, and never taken
        awaitWarmUp(*inner);
    }
    EXPECT_FALSE(inner->running);
    EXPECT_EQ(inner->opened.size(), 2u);
    EXPECT_EQ(inner->stops, 2);
    EXPECT_TRUE(take.received.empty());
}

}  // namespace
}  // namespace brivel
