// X11 screen capture under the test environment's Xvfb + openbox.
#include "Platform/ScreenCapture.h"
#include "Platform/ThreadPriority.h"
#include "TestWindows.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel {
namespace {

using testing::TestWindow;
using namespace std::chrono_literals;

// The live tests run only when both BRIVEL_TEST_ENV and DISPLAY are set; otherwise they skip.
bool hasDisplay() { return std::getenv("BRIVEL_TEST_ENV") && std::getenv("DISPLAY"); }

std::uint32_t pixel(const AVFrame& f, int x, int y) {
    // The four bytes of a pixel are read as B, G, R and padding, and repacked as 0xRRGGBB so they
    // can be compared with the windows' colours, such as 0x0000ff for blue.
    const std::uint8_t* p = f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0] + x * 4;
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Records everything the stream reports. The callbacks run on the stream's side and the test waits
// on its own thread, so the mutex guards frames and death, and every change notifies waiters.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ScreenFrame> frames;
    std::optional<ScreenCaptureError> death;

    ScreenStream::OnFrame onFrame() {
        return [this](ScreenFrame f) {
            std::lock_guard lock(mutex);
            frames.push_back(std::move(f));
            changed.notify_all();
        };
    }
    ScreenStream::OnStop onStop() {
        return [this](const ScreenCaptureError& e) {
            std::lock_guard lock(mutex);
            death = e;
            changed.notify_all();
        };
    }
    // Whether `count` pictures came within `bound`.
    bool waitForPictures(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        // Only frames carrying a picture count toward `count`; frames without one are ignored.
        return changed.wait_for(lock, bound, [&] {
            return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                          [](const ScreenFrame& f) { return f.picture != nullptr; })) >= count;
        });
    }
    SharedVideoFrame lastPicture() {
        std::lock_guard lock(mutex);
        // Searches from the newest frame back, skipping frames without a picture; returns null if
        // none has one.
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->picture) return it->picture;
        return nullptr;
    }
};

// Captures only the given rectangle; every other setting keeps its default.
ScreenStreamConfiguration rectangle(ScreenRect rect) {
    ScreenStreamConfiguration c;
    c.sourceRect = rect;
    return c;
}

// Captures only the window with this ID; every other setting keeps its default.
ScreenStreamConfiguration window(std::uint32_t id) {
    ScreenStreamConfiguration c;
    c.windowID = id;
    return c;
}

const ScreenWindowInfo* findWindow(const ScreenContent& content, std::uint32_t id) {
    // A linear search of the listed windows; returns null when the window is not listed.
    for (const auto& w : content.windows)
        if (w.id == id) return &w;
    return nullptr;
}

TEST(ScreenContentSourceLive, ListsDisplaysAndManagedWindowsWithOwnerAndClientArea) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    TestWindow window({.x = 200, .y = 150, .width = 320, .height = 240, .color = 0x00ff00, .wmClass = "listedapp"});
    ASSERT_TRUE(testing::onScreen({&window}));
    const ScreenContent content = ScreenContentSourceLive().content();
    ASSERT_FALSE(content.displays.empty());
    // The test environment's display is 1920x1080 at the origin.
    EXPECT_EQ(content.displays.front().frame, (ScreenRect{0, 0, 1920, 1080}));
    const ScreenWindowInfo* info = findWindow(content, window.id());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->applicationID, "listedapp");
    EXPECT_EQ(info->processID, window.processID());
    EXPECT_EQ(info->frame.width, 320);
    EXPECT_EQ(info->frame.height, 240);
    // The window manager wraps each client in a frame window of its own, so the two IDs differ.
    EXPECT_NE(info->frameID, info->id) << "openbox frames its clients";
}

// Each name is read in its property's encoding: WM_NAME and WM_CLASS are
// ISO 8859-1 (STRING), _NET_WM_NAME is UTF-8 and wins over WM_NAME.
TEST(ScreenContentSourceLive, WindowNamesAreReadInTheirPropertysEncoding) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    struct Case {
        const char* name;
        std::string wmClass;
        std::string latin1Title;
        std::optional<std::string> utf8Title;
        std::string title;
        std::string application;
    };
    // Each case gives the bytes written into the window's properties and the text expected back.
    // The third case checks that the class's encoding is converted for applicationName too.
    const Case cases[] = {
        {"Latin-1 title", "latinapp", "Caf\xE9 \xA9 na\xEFve", std::nullopt, "Café © naïve", "latinapp"},
        {"UTF-8 title beside a Latin-1 one", "utfapp", "Caf\xE9", "Кафе ✓", "Кафе ✓", "utfapp"},
        {"Latin-1 class", "caf\xE9", "plain", std::nullopt, "plain", "café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window({.x = 300, .y = 200, .width = 200, .height = 120, .wmClass = c.wmClass,
                           .latin1Title = c.latin1Title, .utf8Title = c.utf8Title});
        ASSERT_TRUE(testing::onScreen({&window}));
        const ScreenContent content = ScreenContentSourceLive().content();
        const ScreenWindowInfo* info = findWindow(content, window.id());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->title, std::optional<std::string>(c.title));
        EXPECT_EQ(info->applicationName, c.application);
    }
}

// The capture runs for about 3 s: 1 s of a static screen, then 2 s with a repainting window on
// top.
TEST(ScreenStreamLive, DisplayFramesArriveAtTheRateAndStaticScreensTickIdle) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    Collector collector;
    ScreenStreamLive stream;
    stream.start(rectangle({0, 0, 1920, 1080}), collector.onFrame(), collector.onStop());
    std::this_thread::sleep_for(1s);  // the static screen's ticks, counted against the clock
    {
        TestWindow painter({.x = 50, .y = 50, .width = 300, .height = 200, .color = 0xffffff, .altColor = 0x000000,
                            .repaint = true, .wmClass = "painter"});
        std::this_thread::sleep_for(2s);  // the painter's pictures, counted against the clock
        stream.stop();
    }
    std::lock_guard lock(collector.mutex);
    ASSERT_FALSE(collector.death);
    int complete = 0;
    int idle = 0;
    // Every frame counts as either complete or idle.
    for (const auto& f : collector.frames) (f.status == ScreenFrame::Status::complete ? complete : idle)++;
    const int total = complete + idle;
    // At 30 ticks a second, 3 s gives 90 ticks; 92 allows two more at the edges.
    EXPECT_LE(total, 92) << "never more than one tick every 1/30 s";
    EXPECT_GT(total, 45) << "ticks keep coming (a loaded machine skips late ones)";
    EXPECT_GT(idle, 5) << "the static screen before the painter appeared";
    EXPECT_GT(complete, 15) << "the painter repaints at 60 Hz";
    // Capture times must strictly increase across all frames, idle ones included.
    for (std::size_t i = 1; i < collector.frames.size(); ++i)
        EXPECT_GT(collector.frames[i].captureTime, collector.frames[i - 1].captureTime);
    for (auto it = collector.frames.rbegin(); it != collector.frames.rend(); ++it) {
        if (!it->picture) continue;
        // Only the newest picture is checked; it must have the full requested size.
        EXPECT_EQ(it->picture->width, 1920);
        EXPECT_EQ(it->picture->height, 1080);
        break;
    }
}

// The monotonic clock in nanoseconds; the test below compares captureTime against values taken
// from it.
Nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

TEST(ScreenStreamLive, TicksThatFellDueWhileTheServerStoodStillFollowOnceItRuns) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    TestWindow painter({.x = 50, .y = 50, .width = 300, .height = 200, .color = 0xffffff, .altColor = 0x000000,
                        .repaint = true, .wmClass = "painter"});
    Collector collector;
    ScreenStreamLive stream;
    stream.start(rectangle({0, 0, 640, 480}), collector.onFrame(), collector.onStop());
    std::this_thread::sleep_for(500ms);  // the stream under way at its pace
    // Another client holds the server for 300 ms, as a server kept from running
    // would stand still: no grab is answered meanwhile.
    xcb_connection_t* holder = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(holder));
    // The round trip waits for a reply, so the grab has taken effect on the server before the 300
    // ms starts.
    xcb_grab_server(holder);
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    std::this_thread::sleep_for(300ms);  // the server held: the time the ticks fall due in
    const Nanoseconds released = monotonicNow();
    xcb_ungrab_server(holder);
    // Again a round trip, so the ungrab is processed before this connection is closed.
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    xcb_disconnect(holder);
    std::this_thread::sleep_for(300ms);  // the ticks after, counted against the clock
    const Nanoseconds end = monotonicNow();
    stream.stop();

    std::lock_guard lock(collector.mutex);
    ASSERT_FALSE(collector.death);
    int ticksAfter = 0;
    // Counts the frames captured between the release and the end, idle ticks included.
    for (const ScreenFrame& f : collector.frames)
        if (f.captureTime >= released && f.captureTime < end) ++ticksAfter;
    // 9 ticks fell due while the server was held and 9 more in the 300 ms after:
    // the held ones follow at once, rather than being given up.
    EXPECT_GE(ticksAfter, 15);
    for (std::size_t i = 1; i < collector.frames.size(); ++i)
        EXPECT_GT(collector.frames[i].captureTime, collector.frames[i - 1].captureTime);
}

TEST(ScreenStreamLive, ExcludedWindowsAreReplacedByWhatLiesBeneath) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    TestWindow below({.x = 100, .y = 100, .width = 600, .height = 400, .color = 0x0000ff, .wmClass = "belowapp"});
    ASSERT_TRUE(testing::onScreen({&below}));  // under the others
    TestWindow byProcess({.x = 300, .y = 200, .width = 200, .height = 150, .color = 0xffff00, .wmClass = "hiddenapp"});
    TestWindow byWindow({.x = 900, .y = 300, .width = 200, .height = 150, .color = 0xff00ff, .wmClass = "hiddenwin"});
    ASSERT_TRUE(testing::onScreen({&byProcess, &byWindow}));

    Collector collector;
    ScreenStreamLive stream;
    ScreenStreamConfiguration configuration = rectangle({0, 0, 1920, 1080});
    configuration.excludedWindowIDs = {byWindow.id()};
    configuration.excludedProcessIDs = {byProcess.processID()};
    stream.start(configuration, collector.onFrame(), collector.onStop());
    ASSERT_TRUE(collector.waitForPictures(1));
    stream.stop();
    const SharedVideoFrame picture = collector.lastPicture();
    ASSERT_TRUE(picture);
    const ScreenContent content = ScreenContentSourceLive().content();
    const ScreenWindowInfo* hidden = findWindow(content, byProcess.id());
    const ScreenWindowInfo* shown = findWindow(content, below.id());
    const ScreenWindowInfo* gone = findWindow(content, byWindow.id());
    ASSERT_TRUE(hidden && shown && gone);
    // The centre of the excluded 200x150 window: 100 pixels across and 75 down.
    const int hx = hidden->frame.x + 100, hy = hidden->frame.y + 75;
    EXPECT_EQ(pixel(*picture, hx, hy), 0x0000ffu) << "the blue window beneath shows through";
    EXPECT_EQ(pixel(*picture, shown->frame.x + 10, shown->frame.y + 10), 0x0000ffu);
    // Only requires that the excluded window's magenta does not show; what appears there instead
    // is not checked.
    EXPECT_NE(pixel(*picture, gone->frame.x + 100, gone->frame.y + 75), 0xff00ffu);
}

TEST(ScreenStreamLive, APictureTheStopCutsShortIsNotHandedOn) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    // Drawn at 60 Hz, so that every tick grabs; the excluded window is large, so that
    // reading what lies beneath it takes the server a while.
    TestWindow below({.x = 0, .y = 0, .width = 1920, .height = 1080, .color = 0x0000ff, .altColor = 0x0000ff,
                      .repaint = true, .wmClass = "belowapp"});
    ASSERT_TRUE(testing::onScreen({&below}));  // under the other
    TestWindow hidden({.x = 200, .y = 150, .width = 1500, .height = 850, .color = 0xffff00, .wmClass = "hiddenapp"});
    ASSERT_TRUE(testing::onScreen({&hidden}));
    const ScreenContent content = ScreenContentSourceLive().content();
    const ScreenWindowInfo* frame = findWindow(content, hidden.id());
    ASSERT_TRUE(frame);
    // The centre of the 1500x850 excluded window.
    const int hx = frame->frame.x + 750, hy = frame->frame.y + 425;

    // Stops that fall at every moment of a grab: one that comes while what lies beneath
    // the excluded window is being read must not leave the picture with a hole.
    ScreenStreamConfiguration configuration = rectangle({0, 0, 1920, 1080});
    configuration.excludedProcessIDs = {hidden.processID()};
    int pictures = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        Collector collector;
        ScreenStreamLive stream;
        stream.start(configuration, collector.onFrame(), collector.onStop());
        // Stopped at a different moment of its grab each time.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + attempt * 997 % 60000));
        stream.stop();
        std::lock_guard lock(collector.mutex);
        // The message is streamed only when the assertion fails, so death is dereferenced only
        // when it is set.
        ASSERT_FALSE(collector.death) << collector.death->message;
        for (const ScreenFrame& f : collector.frames) {
            if (!f.picture) continue;
            ++pictures;
            ASSERT_EQ(pixel(*f.picture, hx, hy), 0x0000ffu) << "a picture of stop " << attempt << " shows what the window covers";
        }
    }
    // The pictures are counted over all 30 attempts, since a short run may hand on none.
    EXPECT_GT(pictures, 5) << "too few pictures to tell";
}

TEST(ScreenStreamLive, ExcludedWindowsStayOutWhenTheyAppearOrMoveDuringTheCapture) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    TestWindow below({.x = 0, .y = 0, .width = 1920, .height = 1080, .color = 0x0000ff, .wmClass = "belowapp"});
    ASSERT_TRUE(testing::onScreen({&below}));  // under the other
    TestWindow hidden({.x = 300, .y = 200, .width = 200, .height = 150, .color = 0xffff00, .wmClass = "hiddenapp"});
    ASSERT_TRUE(testing::onScreen({&hidden}));
    const auto xdotool = [](const std::string& arguments) {
        // Output is discarded; the exit status from system is 0 on success.
        return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
    };
    const std::string id = std::to_string(hidden.id());
    // --sync returns only once the window is unmapped, so it is off screen before the capture
    // starts.
    ASSERT_EQ(xdotool("windowunmap --sync " + id), 0);  // not on the screen when the capture starts

    Collector collector;
    ScreenStreamLive stream;
    ScreenStreamConfiguration configuration = rectangle({0, 0, 1920, 1080});
    configuration.excludedProcessIDs = {hidden.processID()};
    stream.start(configuration, collector.onFrame(), collector.onStop());
    // Every picture from here on, sampled on a grid the window cannot slip through.
    const auto showsHidden = [&](std::size_t from) {
        std::lock_guard lock(collector.mutex);
        for (std::size_t i = from; i < collector.frames.size(); ++i) {
            const SharedVideoFrame& picture = collector.frames[i].picture;
            if (!picture) continue;
            for (int y = 0; y < 1080; y += 20)
                for (int x = 0; x < 1920; x += 20)
                    if (pixel(*picture, x, y) == 0xffff00u) return true;
        }
        return false;
    };
    const auto frameCount = [&] {
        std::lock_guard lock(collector.mutex);
        return collector.frames.size();
    };
    // The capture's length before the window appears, while it shows, and after it moved.
    std::this_thread::sleep_for(300ms);
    // The window appears while the capture runs, 300 ms in.
    ASSERT_EQ(xdotool("windowmap --sync " + id), 0);
    std::this_thread::sleep_for(400ms);
    // The window moves to (1200, 700), still inside the captured area.
    ASSERT_EQ(xdotool("windowmove --sync " + id + " 1200 700"), 0);
    std::this_thread::sleep_for(400ms);
    const std::size_t afterMove = frameCount();
    {
        std::unique_lock lock(collector.mutex);
        // Waits for at least one more frame, so the last picture is taken after the move.
        collector.changed.wait_for(lock, 10s, [&] { return collector.frames.size() > afterMove; });
    }
    stream.stop();
    EXPECT_FALSE(showsHidden(0)) << "the excluded window showed once mapped or moved";
    const SharedVideoFrame picture = collector.lastPicture();
    ASSERT_TRUE(picture);
    EXPECT_GT(frameCount(), afterMove);
    // (400, 275) is the centre of the window's first place, 200x150 at (300, 200); (1300, 775) is
    // its centre after the move.
    EXPECT_EQ(pixel(*picture, 400, 275), 0x0000ffu) << "where it was, the window beneath";
    EXPECT_EQ(pixel(*picture, 1300, 775), 0x0000ffu) << "where it went, the window beneath";
    EXPECT_FALSE(collector.death);
}

TEST(ScreenStreamLive, TheGrabThreadRunsAheadOfOrdinaryThreadsButThreadsItStartsDoNot) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    // What this process may ask for, tried on a throwaway thread.
    TimelyThreadPriority allowed = TimelyThreadPriority::ordinary;
    // Asks for a nice value 10 below the current one on a thread that is then discarded. This
    // learns what the process is allowed without changing the test thread's own priority.
    std::thread([&] { allowed = favourTimelyThread(currentThreadNiceValue() - 10); }).join();

    std::mutex mutex;
    std::optional<bool> grabIsRealTime, startedIsRealTime;
    int grabNice = 0, startedNice = 0;
    std::promise<void> looked;
    ScreenStreamLive stream;
    stream.start(rectangle({0, 0, 640, 480}), [&](ScreenFrame) {
        std::lock_guard lock(mutex);
        // Only the first frame is examined. The early return also keeps set_value from running
        // twice, which would throw.
        if (grabIsRealTime) return;
        grabIsRealTime = currentThreadIsRealTime();
        grabNice = currentThreadNiceValue();
        // A callback that starts a thread (a reporter, a queue) must not hand it the grab's priority.
        std::thread([&] {
            startedIsRealTime = currentThreadIsRealTime();
            startedNice = currentThreadNiceValue();
        }).join();
        looked.set_value();
    }, [](const ScreenCaptureError&) {});
    EXPECT_EQ(looked.get_future().wait_for(10s), std::future_status::ready) << "no frame came";
    stream.stop();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(grabIsRealTime && startedIsRealTime);
    const int ordinaryNice = currentThreadNiceValue();
    // What the grab thread is expected to get depends on what the process was allowed: real-time
    // scheduling, a lower nice value, or neither.
    switch (allowed) {
    case TimelyThreadPriority::realTime:
        EXPECT_TRUE(*grabIsRealTime);
        break;
    case TimelyThreadPriority::favoured:
        EXPECT_FALSE(*grabIsRealTime);
        EXPECT_LT(grabNice, ordinaryNice);
        break;
    case TimelyThreadPriority::ordinary:
        EXPECT_FALSE(*grabIsRealTime);
        EXPECT_EQ(grabNice, ordinaryNice);
        break;
    }
    EXPECT_FALSE(*startedIsRealTime);
    // The started thread must not inherit a favoured nice value; being less favoured than ordinary
    // is allowed.
    EXPECT_GE(startedNice, ordinaryNice) << "a thread started from the grab thread runs as an ordinary one";
}

TEST(ScreenStreamLive, WindowCaptureHasTheWindowsSizeAndFollowsIt) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    TestWindow followed({.x = 400, .y = 300, .width = 500, .height = 300, .color = 0x00ff00, .wmClass = "followed"});
    ASSERT_TRUE(testing::onScreen({&followed}));  // under the cover
    TestWindow cover({.x = 450, .y = 350, .width = 200, .height = 100, .color = 0xff0000, .wmClass = "cover"});
    ASSERT_TRUE(testing::onScreen({&cover}));
    Collector collector;
    ScreenStreamLive stream;
    stream.start(brivel::window(followed.id()), collector.onFrame(), collector.onStop());
    ASSERT_TRUE(collector.waitForPictures(1));
    // The move is not synced; the 300 ms sleep below leaves time for it to happen.
    const std::string move = "xdotool windowmove " + std::to_string(followed.id()) + " 20 20 >/dev/null 2>&1";
    ASSERT_EQ(std::system(move.c_str()), 0);
    std::this_thread::sleep_for(300ms);  // the capture's length after the move
    stream.stop();
    const SharedVideoFrame picture = collector.lastPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 500);
    EXPECT_EQ(picture->height, 300);
    // The cover, at (450, 350), spans window-relative x 50 to 250 and y 50 to 150, so (100, 80)
    // lies under it and must still show the window's green.
    EXPECT_EQ(pixel(*picture, 100, 80), 0x00ff00u) << "covered parts hold the window's own content";
    EXPECT_FALSE(collector.death);
}

TEST(ScreenStreamLive, ALostConnectionEndsTheStreamWithConnectionLost) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    Collector collector;
    ScreenStreamLive stream;
    stream.start(rectangle({0, 0, 640, 480}), collector.onFrame(), collector.onStop());
    std::this_thread::sleep_for(200ms);  // the stream under way when its connection breaks
    // Cuts the stream's connection while it is running, which must end the stream through onStop.
    stream.breakConnection();
    std::unique_lock lock(collector.mutex);
    ASSERT_TRUE(collector.changed.wait_for(lock, 2s, [&] { return collector.death.has_value(); }));
    EXPECT_EQ(collector.death->kind, ScreenCaptureError::Kind::connectionLost);
    // The stream's callbacks take this mutex, so it is released before stop is called.
    lock.unlock();
    stream.stop();
}

TEST(ScreenStreamLive, AStopDoesNotWaitForTheNextTick) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    Collector collector;
    ScreenStreamLive stream;
    ScreenStreamConfiguration slow = rectangle({0, 0, 320, 240});
    // At one frame a second, the first tick comes a second after the start.
    slow.framesPerSecond = 1;  // the next tick a second away
    stream.start(slow, collector.onFrame(), collector.onStop());
    std::this_thread::sleep_for(100ms);  // between the first tick and the next, a second away
    const auto asked = std::chrono::steady_clock::now();
    stream.stop();
    // Stop must return well before the tick about 900 ms away.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    std::lock_guard lock(collector.mutex);
    // Within the first 100 ms no tick has fallen due, so no frame may arrive, not even one
    // produced during the stop.
    EXPECT_TRUE(collector.frames.empty()) << "nothing after the stop";
    EXPECT_FALSE(collector.death);
}

TEST(ScreenStreamLive, AStopDoesNotWaitForAGrabTheServerHasNotAnswered) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    Collector collector;
    ScreenStreamLive stream;
    stream.start(rectangle({0, 0, 640, 480}), collector.onFrame(), collector.onStop());
    // Another client holds the server: the stream's next grab waits for it.
    xcb_connection_t* holder = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(holder));
    xcb_grab_server(holder);
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    // Let go of once the stop has returned, or after 1.5 s for a stop that waits for it.
    std::jthread release([holder](std::stop_token stopped) {
        std::mutex lock;
        std::condition_variable_any never;
        std::unique_lock held(lock);
        // The predicate is never true, so the wait ends only on the stop request or the timeout.
        never.wait_for(held, stopped, 1500ms, [] { return false; });
        xcb_ungrab_server(holder);
        std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
        xcb_disconnect(holder);
    });
    // By now the stream's next grab is waiting on the held server.
    std::this_thread::sleep_for(200ms);  // the grab under way, unanswered
    const auto asked = std::chrono::steady_clock::now();
    stream.stop();
    // A stop that waited for the grab would take at least the 1.3 s until the release.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    // Releases the server at once, now that stop has returned.
    release.request_stop();
    std::lock_guard lock(collector.mutex);
    EXPECT_FALSE(collector.death) << "a stop is no death";
}

TEST(ScreenStreamLive, ATickAskedForComesAtOnceAndTheNextOnesFollowFromIt) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    Collector collector;
    ScreenStreamLive stream;
    ScreenStreamConfiguration slow = rectangle({0, 0, 320, 240});
    slow.framesPerSecond = 1;
    stream.start(slow, collector.onFrame(), collector.onStop());
    // 200 ms after the start, the first scheduled tick is still 800 ms away.
    std::this_thread::sleep_for(200ms);  // the first tick due 800 ms from now
    const Nanoseconds asked = monotonicNow();
    stream.tickNow();
    std::unique_lock lock(collector.mutex);
    // Waits for the requested tick and the one after it: about 1 s from the request, within 2.5 s.
    ASSERT_TRUE(collector.changed.wait_for(lock, 2500ms, [&] { return collector.frames.size() >= 2; }));
    const Nanoseconds first = collector.frames[0].captureTime;
    const Nanoseconds second = collector.frames[1].captureTime;
    lock.unlock();
    stream.stop();
    // The requested tick must come within 400 ms, far sooner than the 800 ms schedule.
    EXPECT_LT(first - asked, Nanoseconds(400ms));
    // The next tick is a full period after the requested one. On the old schedule it would have
    // followed about 800 ms after the request.
    EXPECT_GE(second - first, Nanoseconds(900ms)) << "a period after the tick asked for, not on the old schedule";
}

TEST(ScreenStreamLive, RectanglesOutsideTheScreenAndMissingWindowsAreRefused) {
    if (!hasDisplay()) GTEST_SKIP() << "needs scripts/test-env";
    ScreenStreamLive stream;
    // 1800 + 400 = 2200 runs past the display's 1920-pixel width, so start throws.
    EXPECT_THROW(stream.start(rectangle({1800, 0, 400, 100}), [](ScreenFrame) {}, [](const ScreenCaptureError&) {}),
                 ScreenCaptureError);
    // No window is expected to have this ID, so start throws.
    EXPECT_THROW(stream.start(brivel::window(0x7ffffff0u), [](ScreenFrame) {}, [](const ScreenCaptureError&) {}),
                 ScreenCaptureError);
}

}  // namespace
}  // namespace brivel
