// element_tracking_bench: how far the element tracker's rectangle trails a picked
// text field that moves at a steady speed, asked 30 times a second exactly as the
// screen recorder asks it for every frame (run under scripts/test-env).
//
// The small accessible test application moves its window around a loop; the
// field is picked through the tracker at its current place, then for every
// question the answered rectangle is compared with where the X server has the
// field: the reference, read from X between the questions every 2 ms. The lag
// of an answer is how long ago the field left the place answered (0 when it is
// still there). Goal: at most 2 frames.
//
//   element_tracking_bench [--seconds S] [--speed PIXELS_PER_SECOND]

#include "Recorder/ElementPrivacyTracker.h"
#include "Foundation/NumberFormat.h"
#include "Platform/XcbSupport.h"
#include "privacy-target/PrivacyTargetApp.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel {
namespace {

constexpr double framesPerSecond = 30;
constexpr double goalFrames = 2;

// The accessibility bus as the tracker sees it, timing each walk of the
// tracking queue: a walk begins with its availability check and ends with the
// last call before the next one.
class TimedAccessibility final : public ElementAccessibility {
public:
    explicit TimedAccessibility(std::shared_ptr<ElementAccessibility> live) : live(std::move(live)) {}

    std::vector<double> walkSeconds() {
        std::lock_guard guard(mutex);
        std::vector<double> all = walks;
        if (walkStart >= 0 && lastEnd > walkStart) all.push_back(lastEnd - walkStart);
        return all;
    }
    std::vector<int> walkCalls() {
        std::lock_guard guard(mutex);
        return calls;
    }
    void ignoreThread(std::thread::id id) { ignored = id; }

    // Every call is counted in the walk under way and ends it for now.
    template <class F>
    auto timed(F&& call) -> decltype(call()) {
        auto result = call();
        if (std::this_thread::get_id() != ignored) {
            std::lock_guard guard(mutex);
            lastEnd = HostClock::now();
            ++callsInWalk;
        }
        return result;
    }

    bool isAvailable() override {
        if (std::this_thread::get_id() != ignored) {
            std::lock_guard guard(mutex);
            if (walkStart >= 0 && lastEnd > walkStart) {
                walks.push_back(lastEnd - walkStart);
                calls.push_back(callsInWalk);
            }
            walkStart = HostClock::now();
            callsInWalk = 0;
        }
        return timed([&] { return live->isAvailable(); });
    }
    std::vector<DesktopWindow> windows() override { return timed([&] { return live->windows(); }); }
    // A question to the display server, not the bus: not part of a walk.
    std::optional<DesktopPoint> windowOrigin(std::uint32_t window) override { return live->windowOrigin(window); }
    std::optional<std::string> applicationID(std::int32_t pid) override {
        return timed([&] { return live->applicationID(pid); });
    }
    AccessibleRef application(std::int32_t pid) override { return timed([&] { return live->application(pid); }); }
    void exposeContent(const AccessibleRef& a) override {
        timed([&] {
            live->exposeContent(a);
            return 0;
        });
    }
    void restoreContentExposure() override { live->restoreContentExposure(); }
    std::optional<DesktopRect> frame(const AccessibleRef& e) override { return timed([&] { return live->frame(e); }); }
    AccessibleKind kind(const AccessibleRef& e) override { return timed([&] { return live->kind(e); }); }
    std::string roleName(const AccessibleRef& e) override { return timed([&] { return live->roleName(e); }); }
    AccessibleRef parent(const AccessibleRef& e) override { return timed([&] { return live->parent(e); }); }
    std::vector<AccessibleRef> children(const AccessibleRef& e) override {
        return timed([&] { return live->children(e); });
    }
    std::optional<std::int32_t> processID(const AccessibleRef& e) override {
        return timed([&] { return live->processID(e); });
    }
    AccessibleRef childAt(const AccessibleRef& e, DesktopPoint p) override {
        return timed([&] { return live->childAt(e, p); });
    }
    bool isHidden(const AccessibleRef& e) override { return timed([&] { return live->isHidden(e); }); }
    std::optional<std::string> documentURL(const AccessibleRef& e) override {
        return timed([&] { return live->documentURL(e); });
    }
    std::optional<std::string> name(const AccessibleRef& e) override { return timed([&] { return live->name(e); }); }

private:
    std::shared_ptr<ElementAccessibility> live;
    std::thread::id ignored;
    std::mutex mutex;  // guards the figures below
    double walkStart = -1;
    double lastEnd = -1;
    int callsInWalk = 0;
    std::vector<double> walks;
    std::vector<int> calls;
};

// Where the X server has a client window's top-left corner.
struct XPosition {
    double time = 0;
    int x = 0;
    int y = 0;
};

std::optional<XPosition> positionOf(XcbConnection& x, xcb_window_t window) {
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return XPosition{HostClock::now(), origin->dst_x, origin->dst_y};
}

struct Question {
    double time = 0;
    std::optional<std::vector<PrivacyRegion>> answer;
    double cost = 0;  // seconds spent in regions()
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p * static_cast<double>(values.size()));  // nearest rank, from 1
    return values[static_cast<std::size_t>(std::clamp(rank, 1.0, double(values.size()))) - 1];
}

Rect unionOf(const std::vector<Rect>& pieces) {
    double minX = pieces.front().minX(), minY = pieces.front().minY();
    double maxX = pieces.front().maxX(), maxY = pieces.front().maxY();
    for (const Rect& r : pieces) {
        minX = std::min(minX, r.minX());
        minY = std::min(minY, r.minY());
        maxX = std::max(maxX, r.maxX());
        maxY = std::max(maxY, r.maxY());
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

double coveredArea(const Rect& field, const std::vector<Rect>& pieces) {
    double area = 0;
    for (const Rect& r : pieces) {
        if (auto inside = r.intersection(field)) area += inside->width * inside->height;
    }
    return area;
}

int run(double seconds, double speed) {
    using testing::PrivacyTargetApp;
    PrivacyTargetApp target({"--x", "200", "--y", "200", "--move", QString::number(speed)});
    if (target.pid <= 0) {
        std::fprintf(stderr, "element_tracking_bench: the test application did not start\n");
        return 1;
    }
    auto timed = std::make_shared<TimedAccessibility>(makeElementAccessibilityLive());
    timed->ignoreThread(std::this_thread::get_id());
    ElementPrivacyTracker::Dependencies dependencies;
    dependencies.accessibility = timed;
    auto tracker = std::make_shared<ElementPrivacyTracker>(dependencies);
    if (!tracker->isAccessibilityAvailable()) {
        std::fprintf(stderr, "element_tracking_bench: no accessibility bus\n");
        return 1;
    }

    // The window of the application, from the desktop's own list.
    std::uint32_t client = 0;
    for (int i = 0; i < 50 && !client; ++i) {
        for (const DesktopWindow& w : timed->windows()) {
            if (w.pid == target.pid) client = w.id;
        }
        if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XcbConnection x;
    if (!client || !positionOf(x, client)) {
        std::fprintf(stderr, "element_tracking_bench: the test application's window is not on screen\n");
        return 1;
    }

    // Pick the secret field where it is now, as a click on it would.
    const Rect field = PrivacyTargetApp::secretField;
    std::optional<ElementPrivacyTracker::Anchor> picked;
    for (int attempt = 0; attempt < 10 && !picked; ++attempt) {
        const XPosition now = *positionOf(x, client);
        picked = tracker->candidate({now.x + field.midX(), now.y + field.midY()}, false);
        if (picked && (picked->selectedRect.width != field.width || picked->selectedRect.height != field.height)) {
            picked.reset();
        }
    }
    if (!picked) {
        std::fprintf(stderr, "element_tracking_bench: the secret field could not be picked\n");
        return 1;
    }
    tracker->toggle(*picked);

    const CaptureDesktopRect desktop{0, 0, double(x.screen()->width_in_pixels), double(x.screen()->height_in_pixels)};
    std::vector<XPosition> truth;
    std::vector<Question> questions;
    const double start = HostClock::now();
    double next = start;
    while (HostClock::now() - start < seconds) {
        const double now = HostClock::now();
        if (now >= next) {
            Question q;
            q.time = now;
            q.answer = tracker->regions(desktop, std::nullopt, std::nullopt);
            q.cost = HostClock::now() - now;
            questions.push_back(std::move(q));
            next += 1 / framesPerSecond;
        }
        if (auto p = positionOf(x, client)) truth.push_back(*p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Judge every answer against the field's true places.
    std::vector<double> lags;
    std::vector<double> uncovered;
    std::vector<double> costs;
    int unanswered = 0, empty = 0, nowhere = 0, ahead = 0, late = 0, cut = 0;
    const double frame = 1 / framesPerSecond;
    for (const Question& q : questions) {
        costs.push_back(q.cost);
        // The truth at the question: the last reading taken at or before it, or the first after.
        auto after = std::upper_bound(truth.begin(), truth.end(), q.time,
                                      [](double t, const XPosition& p) { return t < p.time; });
        const auto& at = after == truth.begin() ? *after : *(after - 1);
        const Rect trueField{at.x + field.x, at.y + field.y, field.width, field.height};
        if (!q.answer) {
            ++unanswered;
            continue;
        }
        std::vector<Rect> pieces;
        for (const PrivacyRegion& r : *q.answer) {
            pieces.push_back({desktop.x + r.x * desktop.width, desktop.y + r.y * desktop.height, r.width * desktop.width,
                              r.height * desktop.height});
        }
        if (pieces.empty()) {
            ++empty;
            uncovered.push_back(1);
            continue;
        }
        uncovered.push_back(1 - coveredArea(trueField, pieces) / (field.width * field.height));
        const Rect answered = unionOf(pieces);
        if (std::lround(answered.width) != field.width || std::lround(answered.height) != field.height) ++cut;
        // The answered place, read as the field's top-left corner: its far edges
        // are whole even where the window's own edge cut the near ones.
        const double ax = answered.maxX() - field.width - field.x;
        const double ay = answered.maxY() - field.height - field.y;
        const auto matches = [&](const XPosition& p) { return std::abs(p.x - ax) <= 1 && std::abs(p.y - ay) <= 1; };
        std::optional<double> lag;
        const std::size_t last = static_cast<std::size_t>(&at - truth.data());
        for (std::size_t i = last + 1; i-- > 0 && truth[i].time > q.time - 1.5;) {
            if (matches(truth[i])) {
                lag = i == last ? 0.0 : std::max(0.0, q.time - truth[i + 1].time);
                break;
            }
        }
        // The window is moved by its own application, which may tell where it is
        // going before the X server has it there: such an answer is ahead.
        for (std::size_t i = last + 1; !lag && i < truth.size() && truth[i].time < q.time + 0.3; ++i) {
            if (matches(truth[i])) {
                lag = q.time - truth[i].time;
                ++ahead;
            }
        }
        if (!lag) {
            ++nowhere;
            continue;
        }
        const double frames = *lag / frame;
        lags.push_back(frames);
        if (frames > goalFrames) ++late;
    }

    const std::vector<double> walks = timed->walkSeconds();
    const std::vector<int> callCounts = timed->walkCalls();
    std::vector<double> callsPerWalk(callCounts.begin(), callCounts.end());
    const double n = static_cast<double>(questions.size());
    std::printf("element_tracking_bench: %.0f s at %.0f px/s (%.1f px per frame), %zu questions at %.0f Hz, "
                "%zu readings of the true place from X\n",
                seconds, speed, speed / framesPerSecond, questions.size(), framesPerSecond, truth.size());
    std::printf("  lag of the tracked rectangle behind the true X place (frames, answered questions): median %.2f, "
                "p95 %.2f, max %.2f (goal <= %.0f)\n",
                percentile(lags, 0.5), percentile(lags, 0.95), percentile(lags, 1), goalFrames);
    std::printf("  of all questions: no answer (the frame is dropped) %.1f %%; an empty list %.1f %%; lagging over %.0f "
                "frames %.1f %%; ahead of X %.1f %%; a place the field never had %.1f %%; cut short %.1f %%\n",
                100 * unanswered / n, 100 * empty / n, goalFrames, 100 * late / n, 100 * ahead / n, 100 * nowhere / n,
                100 * cut / n);
    std::printf("  the true field left unblurred (share of its area, answered frames): median %.1f %%, p95 %.1f %%, "
                "max %.1f %%\n",
                100 * percentile(uncovered, 0.5), 100 * percentile(uncovered, 0.95), 100 * percentile(uncovered, 1));
    std::printf("  refresh walks: %zu, %.1f per second; time per walk median %.1f ms, p95 %.1f ms, max %.1f ms; "
                "bus calls per walk median %.0f\n",
                walks.size(), walks.size() / seconds, 1e3 * percentile(walks, 0.5), 1e3 * percentile(walks, 0.95),
                1e3 * percentile(walks, 1), percentile(callsPerWalk, 0.5));
    std::printf("  time per question (the recorder's per-frame cost): median %.1f us, max %.1f us\n",
                1e6 * percentile(costs, 0.5), 1e6 * percentile(costs, 1));
    const bool met = !lags.empty() && percentile(lags, 0.95) <= goalFrames;
    std::printf("  verdict: p95 lag %.2f frames %s the goal of %.0f\n", percentile(lags, 0.95),
                met ? "meets" : "misses", goalFrames);
    return 0;
}

}  // namespace
}  // namespace brivel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 15;
    double speed = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = brivel::NumberFormat::parse(argv[i + 1]).value_or(seconds);
        else if (!std::strcmp(argv[i], "--speed")) speed = brivel::NumberFormat::parse(argv[i + 1]).value_or(speed);
    }
    if (!std::getenv("BRIVEL_TEST_ENV") || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "element_tracking_bench: run it under scripts/test-env\n");
        return 2;
    }
    return brivel::run(seconds, speed);
}
