#include "ScreenCapture.h"
#include "ThreadName.h"
#include "GrabSchedule.h"
#include "ThreadPriority.h"
#include "XcbShmSegment.h"
#include "XcbSupport.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixfmt.h>
}

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace brivel {

namespace {

constexpr int captureNiceValue = -10;
// How far behind the grab ticks may fall and still be served after a stall.
constexpr Nanoseconds catchUpLimit = nanosecondsPerSecond / 2;

Nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

struct TopLevel {
    xcb_window_t id = 0;
    ScreenRect rect;  // border included
};

ScreenCaptureError connectionLost() {
    return ScreenCaptureError(ScreenCaptureError::Kind::connectionLost, "the connection to the X server was lost");
}

}  // namespace

struct ScreenStreamLive::Impl {
    ScreenStreamConfiguration configuration;
    OnFrame onFrame;
    OnStop onStop;
    std::unique_ptr<XcbConnection> x;
    // Grabs land in one of these and travel downstream without a copy; a
    // segment is reused once every frame made from it has been released. Made
    // as needed: as many as 320 MiB of them (at least 16), so that frames
    // waiting for a busy encoder do not leave the grabs without room.
    static constexpr std::size_t minSegments = 16;
    static constexpr std::size_t segmentsBytes = std::size_t{320} << 20;
    std::vector<std::unique_ptr<ShmSegment>> segments;
    ShmSegment* picture = nullptr;  // the segment of the grab under way
    std::unique_ptr<ShmSegment> scratch;
    xcb_damage_damage_t damage = 0;
    std::uint8_t damageEvent = 0;
    bool redirectedSubwindows = false;
    bool hasPicture = false;
    bool damagedSinceGrab = false;  // damage read with a reply since the last tick began
    std::map<xcb_window_t, bool> excludedCache;  // top-level -> excluded
    // The root's children as last read; read again only after the server told
    // of a window mapped, unmapped, moved, resized, restacked or gone.
    std::optional<std::vector<TopLevel>> knownTopLevels;
    std::atomic<bool> stopping{false};
    std::mutex wakeLock;  // with `woken`: a stop or a wanted tick wakes the grab thread's wait
    std::condition_variable woken;
    bool tickWanted = false;  // guarded by wakeLock
    // A change of what is kept out (updateExclusions), for the grab thread to take up; guarded by wakeLock.
    struct Exclusions {
        std::set<std::uint32_t> windows;
        std::set<std::int64_t> processes;
    };
    std::optional<Exclusions> newExclusions;
    std::thread thread;

    // Waits until `deadline` (CLOCK_MONOTONIC, as the steady clock is here), the stop or
    // a wanted tick, whichever comes first: neither waits out the period, which at a low
    // rate is long. True when a tick was wanted.
    bool sleepUntil(Nanoseconds deadline) {
        const std::chrono::steady_clock::time_point until{std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)};
        std::unique_lock lock(wakeLock);
        woken.wait_until(lock, until, [this] { return stopping.load() || tickWanted; });
        return std::exchange(tickWanted, false);
    }

    // Changes what the grab thread's wait looks at, under its lock, and wakes it.
    template <typename Change>
    void wake(Change change) {
        {
            std::lock_guard lock(wakeLock);
            change();
        }
        woken.notify_all();
    }
    void requestTick() { wake([this] { tickWanted = true; }); }
    void requestStop() { wake([this] { stopping.store(true); }); }

    // A free segment of at least `bytes`; none when every segment is still held downstream.
    ShmSegment* acquireSegment(std::size_t bytes) {
        for (auto& segment : segments)
            if (segment->capacity() >= bytes && segment->isFree()) return segment.get();
        const std::size_t screenBytes = static_cast<std::size_t>(x->screen()->width_in_pixels) * x->screen()->height_in_pixels * 4;
        if (segments.size() >= std::max(minSegments, segmentsBytes / std::max(bytes, screenBytes))) return nullptr;
        segments.push_back(std::make_unique<ShmSegment>(*x, std::max(bytes, screenBytes)));
        return segments.back().get();
    }

    bool isExcluded(xcb_window_t topLevel) {
        if (auto it = excludedCache.find(topLevel); it != excludedCache.end()) return it->second;
        bool excluded = configuration.excludedWindowIDs.count(topLevel) > 0;
        const std::optional<xcb_window_t> client = x->clientOf(topLevel);
        if (client && configuration.excludedWindowIDs.count(*client)) excluded = true;
        if (!excluded && !configuration.excludedProcessIDs.empty()) {
            std::optional<std::int64_t> pid;
            if (client) {
                if (auto netPid = x->cardinal(*client, "_NET_WM_PID")) pid = *netPid;
                if (!pid) pid = x->creatorProcess(*client);
            } else {
                pid = x->creatorProcess(topLevel);  // override-redirect popups and unmanaged windows
            }
            excluded = pid && configuration.excludedProcessIDs.count(*pid);
        }
        excludedCache[topLevel] = excluded;
        return excluded;
    }

    // The viewable input-output children of the root, bottom to top.
    std::vector<TopLevel> topLevels() {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), x->root()), nullptr));
        std::vector<TopLevel> result;
        if (!tree) return result;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(static_cast<std::size_t>(count));
        std::vector<xcb_get_geometry_cookie_t> geometryCookies(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            attributeCookies[static_cast<std::size_t>(i)] = xcb_get_window_attributes(x->get(), children[i]);
            geometryCookies[static_cast<std::size_t>(i)] = xcb_get_geometry(x->get(), children[i]);
        }
        std::map<xcb_window_t, bool> stillThere;
        for (int i = 0; i < count; ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x->get(), attributeCookies[static_cast<std::size_t>(i)], nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(x->get(), geometryCookies[static_cast<std::size_t>(i)], nullptr));
            if (!attributes || !geometry) continue;
            if (auto it = excludedCache.find(children[i]); it != excludedCache.end()) stillThere.insert(*it);
            if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
            const int border = geometry->border_width;
            result.push_back({children[i], {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border}});
        }
        excludedCache = std::move(stillThere);  // forget windows that are gone
        return result;
    }

    bool excludesWindows() const {
        return !configuration.excludedWindowIDs.empty() || !configuration.excludedProcessIDs.empty();
    }

    // Lets windows be kept out of a screen rectangle: every window's true content is kept in a
    // pixmap (automatic redirection: the server still paints the screen as before), and the
    // connection is told of every change to the windows on the root, so that they are read again
    // only then (any number of clients may listen for these).
    void redirectWindows() {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            x->get(), xcb_composite_redirect_subwindows_checked(x->get(), x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        if (error) throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, xError("cannot redirect the windows", error.get()));
        redirectedSubwindows = true;
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &events);
        const std::size_t screenBytes =
            static_cast<std::size_t>(x->screen()->width_in_pixels) * x->screen()->height_in_pixels * 4;
        scratch = std::make_unique<ShmSegment>(*x, screenBytes);
    }

    // Takes a change of what is kept out into the grabs (grab thread); true when there was one,
    // so that the next picture is grabbed whether or not the screen changed.
    bool takeNewExclusions() {
        std::optional<Exclusions> changed;
        {
            std::lock_guard lock(wakeLock);
            changed = std::exchange(newExclusions, std::nullopt);
        }
        if (!changed || configuration.windowID) return false;
        configuration.excludedWindowIDs = std::move(changed->windows);
        configuration.excludedProcessIDs = std::move(changed->processes);
        excludedCache.clear();
        knownTopLevels.reset();
        if (excludesWindows() && !redirectedSubwindows) redirectWindows();
        return true;
    }

    // What excluded windows cover inside the grabbed rectangle, and the reads
    // that paint it again with the content of the windows beneath and above them.
    struct Repair {
        xcb_window_t window = 0;
        ScreenRect windowRect;
        ScreenRect part;  // screen coordinates
        std::size_t offset = 0;
        xcb_shm_get_image_cookie_t cookie{};
        bool requested = false;
    };
    struct RepairPlan {
        std::vector<ScreenRect> holes;  // screen coordinates, black before the repairs land
        std::vector<Repair> repairs;    // bottom to top
        std::size_t requestedEnd = 0;   // repairs before this one have been asked for
    };

    // What a window shows of its rectangle: the extents of its shape when it is cut to one (the
    // drawing tools' overlays cover a display but show only their marks), else all of it.
    ScreenRect shownPart(const TopLevel& window, xcb_shape_query_extents_cookie_t cookie) {
        XcbReply<xcb_shape_query_extents_reply_t> extents(xcb_shape_query_extents_reply(x->get(), cookie, nullptr));
        if (!extents || !extents->bounding_shaped) return window.rect;
        const ScreenRect shaped{window.rect.x + extents->bounding_shape_extents_x, window.rect.y + extents->bounding_shape_extents_y,
                                extents->bounding_shape_extents_width, extents->bounding_shape_extents_height};
        return shaped.intersection(window.rect);
    }

    // The repairs for the windows as last read, from the known top-levels.
    RepairPlan planRepairs(const ScreenRect& source) {
        RepairPlan plan;
        const std::vector<TopLevel>& windows = *knownTopLevels;
        std::vector<xcb_shape_query_extents_cookie_t> shapes(windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (isExcluded(windows[i].id)) shapes[i] = xcb_shape_query_extents(x->get(), windows[i].id);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const TopLevel& candidate = windows[i];
            if (!isExcluded(candidate.id)) continue;
            const ScreenRect hole = shownPart(candidate, shapes[i]).intersection(source);
            if (hole.isEmpty()) continue;
            plan.holes.push_back(hole);
            for (const TopLevel& other : windows) {
                if (isExcluded(other.id)) continue;
                const ScreenRect part = other.rect.intersection(hole);
                if (!part.isEmpty()) plan.repairs.push_back({other.id, other.rect, part});
            }
        }
        return plan;
    }

    // Asks for the next batch of reads that fits the scratch segment side by
    // side (one batch, unless excluded windows overlap a lot).
    void requestRepairs(RepairPlan& plan) {
        std::size_t used = 0;
        std::size_t& end = plan.requestedEnd;
        for (; end < plan.repairs.size(); ++end) {
            Repair& repair = plan.repairs[end];
            const std::size_t bytes = static_cast<std::size_t>(repair.part.width) * static_cast<std::size_t>(repair.part.height) * 4;
            if (bytes > scratch->capacity()) continue;  // cannot be read; left black
            if (used + bytes > scratch->capacity()) break;
            repair.offset = used;
            used += bytes;
            // A window that vanished or was unmapped since the scan leaves no
            // pixmap; its read then fails and its part stays as it is.
            const xcb_pixmap_t pixmap = xcb_generate_id(x->get());
            xcb_composite_name_window_pixmap(x->get(), repair.window, pixmap);
            repair.cookie = scratch->requestGrab(
                pixmap, {repair.part.x - repair.windowRect.x, repair.part.y - repair.windowRect.y, repair.part.width, repair.part.height},
                repair.offset);
            xcb_free_pixmap(x->get(), pixmap);
            repair.requested = true;
        }
    }

    // Drops the answers to reads asked for and not yet taken.
    void abandonRepairs(RepairPlan& plan) {
        for (Repair& repair : plan.repairs) {
            if (repair.requested) xcb_discard_reply(x->get(), repair.cookie.sequence);
            repair.requested = false;
        }
    }

    // Blanks the holes, then takes every read (asking for further batches as
    // needed) and copies it into the picture, bottom to top.
    void completeRepairs(RepairPlan& plan, const ScreenRect& source) {
        for (const ScreenRect& hole : plan.holes) {
            for (int row = 0; row < hole.height; ++row) {
                std::uint8_t* line = picture->data + (static_cast<std::size_t>(hole.y - source.y + row) * source.width +
                                                      static_cast<std::size_t>(hole.x - source.x)) * 4;
                std::memset(line, 0, static_cast<std::size_t>(hole.width) * 4);
            }
        }
        for (std::size_t next = 0; next < plan.repairs.size();) {
            if (next == plan.requestedEnd) requestRepairs(plan);
            const std::size_t end = plan.requestedEnd;
            for (std::size_t i = next; i < end; ++i) {
                Repair& repair = plan.repairs[i];
                if (!repair.requested) continue;
                repair.requested = false;
                if (scratch->awaitGrab(repair.cookie) != 0) continue;
                for (int row = 0; row < repair.part.height; ++row) {
                    std::memcpy(picture->data + (static_cast<std::size_t>(repair.part.y - source.y + row) * source.width +
                                                 static_cast<std::size_t>(repair.part.x - source.x)) * 4,
                                scratch->data + repair.offset + static_cast<std::size_t>(row) * repair.part.width * 4,
                                static_cast<std::size_t>(repair.part.width) * 4);
                }
            }
            next = end;
        }
    }

    // The grabbed picture as a BGR0 frame that shares the segment's memory.
    SharedVideoFrame makeFrame(int width, int height) {
        VideoFramePtr frame(av_frame_alloc());
        if (!frame) return nullptr;
        frame->buf[0] = av_buffer_ref(picture->buffer);
        if (!frame->buf[0]) return nullptr;
        frame->data[0] = picture->data;
        frame->linesize[0] = width * 4;
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_BGR0;
        return shareVideoFrame(std::move(frame));
    }

    enum class GrabOutcome { picture, unchanged };

    GrabOutcome grab(SharedVideoFrame& out) {
        if (configuration.windowID) {
            const xcb_window_t window = *configuration.windowID;
            const xcb_pixmap_t pixmap = xcb_generate_id(x->get());
            XcbReply<xcb_generic_error_t> named(
                xcb_request_check(x->get(), xcb_composite_name_window_pixmap_checked(x->get(), window, pixmap)));
            if (named) {
                if (named->error_code == badMatch) return GrabOutcome::unchanged;  // minimised: keep the last picture
                throw ScreenCaptureError(ScreenCaptureError::Kind::notFound, xError("the captured window is gone", named.get()));
            }
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(x->get(), xcb_get_geometry(x->get(), pixmap), nullptr));
            if (!geometry) {
                xcb_free_pixmap(x->get(), pixmap);
                return GrabOutcome::unchanged;
            }
            const ScreenRect rect{0, 0, geometry->width, geometry->height};
            const std::size_t bytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 4;
            picture = acquireSegment(bytes);
            if (!picture) {
                xcb_free_pixmap(x->get(), pixmap);
                return GrabOutcome::unchanged;  // every segment is still downstream
            }
            const int code = picture->grab(pixmap, rect);
            xcb_free_pixmap(x->get(), pixmap);
            if (code == badWindow || code == badDrawable) {
                throw ScreenCaptureError(ScreenCaptureError::Kind::notFound, "the captured window is gone");
            }
            if (code != 0) return GrabOutcome::unchanged;
            out = makeFrame(rect.width, rect.height);
            return GrabOutcome::picture;
        }
        const ScreenRect& source = configuration.sourceRect;
        picture = acquireSegment(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) * 4);
        if (!picture) return GrabOutcome::unchanged;  // every segment is still downstream
        // Excluded windows: what they cover is read from the windows' pixmaps
        // in the same round trip as the screen, so that a busy server is waited
        // for once a picture (this application's own windows are on the screen
        // for the whole take).
        const xcb_shm_get_image_cookie_t screenGrab = picture->requestGrab(x->root(), source, 0);
        std::optional<RepairPlan> plan;
        if (excludesWindows() && knownTopLevels) {
            plan = planRepairs(source);
            requestRepairs(*plan);
        }
        const int code = picture->awaitGrab(screenGrab);
        if (code != 0) {
            if (plan) abandonRepairs(*plan);
            throw ScreenCaptureError(ScreenCaptureError::Kind::grabFailed,
                                     "the X server refused the screen grab (X error " + std::to_string(code) + ")");
        }
        if (excludesWindows()) {
            // Events come in the order the server made them, so every change to
            // the windows made before the grab has been read with its reply; the
            // reads asked for from an older list are then asked for again.
            takeEvents(XcbEventSource::queued);
            if (!knownTopLevels) {
                if (plan) abandonRepairs(*plan);
                knownTopLevels = topLevels();
                plan = planRepairs(source);
            }
            completeRepairs(*plan, source);
            // The stop shuts the connection's reading, and a lost server ends it: the windows
            // read then, or the reads of what lies beneath, were not answered, and the picture
            // would show an excluded window, or a black hole where it is. It is not handed on.
            if (x->hasError()) throw connectionLost();
        }
        out = makeFrame(source.width, source.height);
        return GrabOutcome::picture;
    }

    enum class XcbEventSource { connection, queued };

    // Takes every pending event (from the connection, or only those already
    // read with a reply); true when something was drawn since the last call.
    // A change to the windows on the root forgets the known top-levels.
    bool takeEvents(XcbEventSource from) {
        bool damaged = false;
        while (xcb_generic_event_t* event =
                   from == XcbEventSource::connection ? xcb_poll_for_event(x->get()) : xcb_poll_for_queued_event(x->get())) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == damageEvent) damaged = true;
            if (isTreeChange(type)) knownTopLevels.reset();
            std::free(event);  // asynchronous errors of vanished windows are expected here
        }
        damagedSinceGrab = damagedSinceGrab || damaged;
        const bool result = damagedSinceGrab;
        if (from == XcbEventSource::connection) damagedSinceGrab = false;
        return result;
    }

    static bool isTreeChange(std::uint8_t type) {
        switch (type) {
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            return true;
        default:
            return false;
        }
    }

    void run() {
        setCurrentThreadName("screen.stream");
        // The grabs keep time ahead of the encoders and of other programs, when
        // the system lets us: on a busy machine a late grab is a lost picture,
        // while the encoders can catch up or step down to a faster preset. A
        // lower nice value alone did not do it: it counts only within the
        // process's scheduling group (its session, with autogroups), so other
        // sessions' work kept the grabs waiting for up to half a second.
        favourTimelyThread(captureNiceValue);
        const Nanoseconds period = nanosecondsPerSecond / std::max(1, configuration.framesPerSecond);
        Nanoseconds next = monotonicNow() + period;
        while (!stopping.load()) {
            const bool wanted = sleepUntil(next);
            if (stopping.load()) break;
            const Nanoseconds now = monotonicNow();
            if (wanted) next = now;  // the ticks go on from this one
            // Ticks missed while a grab waited on a busy server follow at once.
            next = nextGrabTick(next, now, period, catchUpLimit);
            try {
                if (x->hasError()) throw connectionLost();
                const bool exclusionsChanged = takeNewExclusions();
                bool damaged = takeEvents(XcbEventSource::connection) || exclusionsChanged;
                if (hasPicture && !damaged) {
                    // A busy server may have drawn without having sent word of it
                    // yet: it sends what it owes us before a reply, so one round
                    // trip settles whether the screen is really unchanged.
                    std::free(xcb_get_input_focus_reply(x->get(), xcb_get_input_focus(x->get()), nullptr));
                    damaged = takeEvents(XcbEventSource::connection);
                }
                if (hasPicture && !damaged) {
                    onFrame({ScreenFrame::Status::idle, now, nullptr});
                    continue;
                }
                xcb_damage_subtract(x->get(), damage, XCB_NONE, XCB_NONE);
                SharedVideoFrame frame;
                const Nanoseconds grabbedAt = monotonicNow();
                if (grab(frame) == GrabOutcome::unchanged || !frame) {
                    if (hasPicture) onFrame({ScreenFrame::Status::idle, grabbedAt, nullptr});
                    continue;
                }
                hasPicture = true;
                onFrame({ScreenFrame::Status::complete, grabbedAt, std::move(frame)});
            } catch (const ScreenCaptureError& error) {
                if (stopping.load()) break;
                ScreenCaptureError died = error;
                if (x->hasError()) died = connectionLost();
                onStop(died);
                return;
            }
        }
    }
};

ScreenStreamLive::ScreenStreamLive() : impl(std::make_unique<Impl>()) {}
ScreenStreamLive::~ScreenStreamLive() { stop(); }

void ScreenStreamLive::start(const ScreenStreamConfiguration& configuration, OnFrame onFrame, OnStop onStop) {
    stop();
    auto state = std::make_unique<Impl>();
    Impl& s = *state;
    s.configuration = configuration;
    s.onFrame = std::move(onFrame);
    s.onStop = std::move(onStop);
    s.x = std::make_unique<XcbConnection>();
    XcbConnection& x = *s.x;

    const auto need = [&](const xcb_extension_t* extension, const char* name) {
        const xcb_query_extension_reply_t* reply = xcb_get_extension_data(x.get(), const_cast<xcb_extension_t*>(extension));
        if (!reply || !reply->present) {
            throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, std::string("the X server lacks ") + name);
        }
        return reply;
    };
    need(&xcb_shm_id, "MIT-SHM");
    need(&xcb_composite_id, "Composite");
    s.damageEvent = static_cast<std::uint8_t>(need(&xcb_damage_id, "DAMAGE")->first_event + XCB_DAMAGE_NOTIFY);
    free(xcb_composite_query_version_reply(x.get(), xcb_composite_query_version(x.get(), 0, 4), nullptr));
    free(xcb_damage_query_version_reply(x.get(), xcb_damage_query_version(x.get(), 1, 1), nullptr));

    xcb_drawable_t watched = x.root();
    if (configuration.windowID) {
        const xcb_window_t window = *configuration.windowID;
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            x.get(), xcb_composite_redirect_window_checked(x.get(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        if (error) throw ScreenCaptureError(ScreenCaptureError::Kind::notFound, xError("cannot capture the window", error.get()));
        watched = window;
    } else {
        const ScreenRect screen{0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels};
        if (configuration.sourceRect.isEmpty() || configuration.sourceRect.intersection(screen) != configuration.sourceRect) {
            throw ScreenCaptureError(ScreenCaptureError::Kind::notFound, "the captured rectangle lies outside the screen");
        }
        if (s.excludesWindows()) s.redirectWindows();
    }
    s.damage = xcb_generate_id(x.get());
    xcb_damage_create(x.get(), s.damage, watched, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(x.get());

    // The first grab proves the configuration and warms the segment up.
    SharedVideoFrame first;
    s.grab(first);

    impl = std::move(state);
    impl->thread = std::thread([this] { impl->run(); });
}

void ScreenStreamLive::stop() {
    if (!impl) return;
    impl->requestStop();
    // A grab the server has not answered yet is given up rather than waited for: a busy
    // server answers late, and the picture would come after the stop all the same. Only
    // reading is shut: the thread's wait for an answer ends, while a request it still
    // sends goes out as before instead of failing on a closed socket (SIGPIPE). The
    // connection is closed next anyway.
    if (impl->thread.joinable() && impl->x) shutdown(xcb_get_file_descriptor(impl->x->get()), SHUT_RD);
    if (impl->thread.joinable()) impl->thread.join();
    impl = std::make_unique<Impl>();  // the connection closes, which drops its redirections
}

void ScreenStreamLive::tickNow() {
    if (impl) impl->requestTick();
}

void ScreenStreamLive::updateExclusions(std::set<std::uint32_t> windowIDs, std::set<std::int64_t> processIDs) {
    if (!impl) return;
    impl->wake([&] {
        impl->newExclusions = Impl::Exclusions{std::move(windowIDs), std::move(processIDs)};
        impl->tickWanted = true;
    });
}

void ScreenStreamLive::breakConnection() {
    if (impl && impl->x) shutdown(xcb_get_file_descriptor(impl->x->get()), SHUT_RDWR);
}

}  // namespace brivel
