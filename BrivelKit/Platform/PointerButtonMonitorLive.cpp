/*
 * Reports left-button presses and releases from XInput 2 raw events on a thread of its own.
 * start() opens its own XCB connection, requires XInput 2.2 and selects raw button events on the
 * root window for all master devices. It then makes an eventfd for waking the thread and starts
 * run(). run() drains queued events and then polls both the connection and the eventfd. stop()
 * clears running, writes to the eventfd and joins the thread before it closes the descriptor and
 * the connection.
 */
#include "PointerButtonMonitor.h"

#include "ThreadName.h"
#include "XcbSupport.h"

#include "Foundation/FileLog.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <thread>

namespace brivel {
namespace {

constexpr std::uint32_t leftButton = 1;

class PointerButtonMonitorLive final : public PointerButtonMonitor {
public:
    ~PointerButtonMonitorLive() override { stop(); }

    bool start(std::function<void(const PointerButtonEvent&)> handler) override {
        // A second start() first ends the earlier thread and drops its connection, so only one
        // receiver is ever live.
        stop();
        try {
            display = std::make_unique<XcbConnection>();
        } catch (const std::exception& e) {
            FileLog::log(std::string("PointerButtonMonitor: no display: ") + e.what());
            return false;
        }
        xcb_connection_t* c = display->get();
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (!extension || !extension->present) return fail("the X server has no XInput extension");
        // Kept so that handle() can tell XInput's generic events from those of other extensions.
        opcode = extension->major_opcode;
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2))
            return fail("the X server's XInput is older than 2.2");

        // Raw events go to the root window of the client that asked, whoever's window is under the pointer.
        struct {
            // The head must be followed directly by the mask word, since the request reads the
            // mask right after it; the 1 in the head counts that one 32-bit word.
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_input_xi_select_events_checked(c, display->root(), 1, &selection.head));
        if (error) {
            std::free(error);
            return fail("the X server refused the raw button events");
        }
        // Non-blocking, so that stop()'s write never waits; a value in it makes the poll in run()
        // return.
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) return fail("no event descriptor");
        receiver = std::move(handler);
        running = true;
        // Started last, after receiver and running are set, so the thread sees both.
        thread = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (thread.joinable()) {
            // Clearing running alone would not end a poll with no timeout; the write below wakes
            // it.
            running = false;
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
            thread.join();
        }
        // Closed only after the join, so the thread never polls a closed descriptor.
        if (wake >= 0) close(wake);
        wake = -1;
        receiver = nullptr;
        display.reset();
    }

private:
    bool fail(const char* why) {
        FileLog::log(std::string("PointerButtonMonitor: ") + why);
        // A failed start leaves no connection open; wake is still -1 on every path that reaches
        // here.
        display.reset();
        return false;
    }

    void run() {
        setCurrentThreadName("brivel.pointer.buttons");
        xcb_connection_t* c = display->get();
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake, POLLIN, 0}};
        while (running) {
            // Drained before polling, because XCB may already hold events read from the socket,
            // and poll would not report them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
            if (display->hasError()) {
                FileLog::log("PointerButtonMonitor: the display connection broke");
                return;
            }
            // EINTR just repeats the loop; any other poll error ends the thread without a log.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }

    void handle(const xcb_generic_event_t* event) {
        // The mask drops the high bit that marks events sent by another client.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != opcode) return;
        if (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
            return;
        // A press and a release share one layout, so this one cast serves both.
        const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (raw->detail != leftButton) return;
        xcb_connection_t* c = display->get();
        // Raw events carry no screen position, so the pointer is asked where it is, one round trip
        // for each event.
        XcbReply<xcb_query_pointer_reply_t> where(xcb_query_pointer_reply(c, xcb_query_pointer(c, display->root()), nullptr));
        // A pointer on another screen gives no event at all.
        if (!where || !where->same_screen) return;
        receiver({double(where->root_x), double(where->root_y), generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS});
    }

    std::unique_ptr<XcbConnection> display;
    std::uint8_t opcode = 0;
    int wake = -1;
    std::atomic<bool> running{false};
    std::function<void(const PointerButtonEvent&)> receiver;
    std::thread thread;
};

}  // namespace

std::unique_ptr<PointerButtonMonitor> makePointerButtonMonitorLive() { return std::make_unique<PointerButtonMonitorLive>(); }

}  // namespace brivel
