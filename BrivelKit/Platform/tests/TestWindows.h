#pragma once
// Solid-colour X11 windows for capture tests, each owned by a child process of
// its own (so that it has its own process id and WM_CLASS, like another
// application), optionally repainting at 60 Hz. The child dies with the object.

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

namespace brivel::testing {

class TestWindow {
public:
    struct Options {
        int x = 100, y = 100, width = 400, height = 300;
        std::uint32_t color = 0xff0000;   // 0xRRGGBB
        std::uint32_t altColor = 0;       // with `repaint`: alternates between the two
        bool repaint = false;
        std::string wmClass = "testapp";
        std::optional<std::string> latin1Title{};  // WM_NAME in ISO 8859-1; the class name when absent
        std::optional<std::string> utf8Title{};    // _NET_WM_NAME in UTF-8, when given
        bool inThisProcess = false;       // owned by the calling process (its pid)
    };

    explicit TestWindow(Options o) : options(std::move(o)) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        if (options.inThisProcess) {
            close(fds[0]);
            close(fds[1]);
            connection = xcb_connect(nullptr, nullptr);
            window = create(connection, getpid());
            return;
        }
        const pid_t parent = getpid();
        child = fork();
        if (child == 0) {
            // Goes with the test process: a test that dies (a failed check, a sanitizer's
            // halt) must not leave its window serving forever and holding ctest's output.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            const xcb_window_t w = create(c, getpid());
            if (write(fds[1], &w, sizeof w) != sizeof w) _exit(1);
            close(fds[1]);
            serve(c, w);
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &window, sizeof window) != sizeof window) window = 0;
        close(fds[0]);
    }
    ~TestWindow() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (connection) xcb_disconnect(connection);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    xcb_window_t id() const { return window; }
    pid_t processID() const { return child > 0 ? child : getpid(); }

    // Whether the window is on screen: mapped by the window manager and showing its colour (either
    // of them, when it repaints) at its centre, where it is now. Asks the server once.
    bool onScreen() const {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool shown = !xcb_connection_has_error(c) && showsItsColour(c);
        xcb_disconnect(c);
        return shown;
    }

private:
    xcb_window_t create(xcb_connection_t* c, pid_t pid) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {options.color, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(options.x),
                          static_cast<std::int16_t>(options.y), static_cast<std::uint16_t>(options.width),
                          static_cast<std::uint16_t>(options.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const std::string wmClass = options.wmClass + '\0' + options.wmClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        const std::string title = options.latin1Title.value_or(options.wmClass);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        if (options.utf8Title) {
            const xcb_atom_t netName = internAtom(c, "_NET_WM_NAME");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, internAtom(c, "UTF8_STRING"), 8,
                                static_cast<std::uint32_t>(options.utf8Title->size()), options.utf8Title->data());
        }
        const char pidName[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr);
        const std::uint32_t pid32 = static_cast<std::uint32_t>(pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid32);
        std::free(atom);
        xcb_map_window(c, w);
        // Ask for the place again once mapped: window managers may place windows themselves, and
        // one that has not yet seen an earlier window go may take a new window that the server
        // gave its id for that one, at that one's size.
        const std::uint32_t place[] = {static_cast<std::uint32_t>(options.x), static_cast<std::uint32_t>(options.y),
                                       static_cast<std::uint32_t>(options.width), static_cast<std::uint32_t>(options.height)};
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             place);
        xcb_flush(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return w;
    }

    bool showsItsColour(xcb_connection_t* c) const {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_translate_coordinates_reply_t* centre = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, root, static_cast<std::int16_t>(options.width / 2),
                                         static_cast<std::int16_t>(options.height / 2)),
            nullptr);
        if (!centre) return false;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, centre->dst_x, centre->dst_y, 1, 1, ~0u), nullptr);
        std::free(centre);
        if (!image) return false;
        std::uint32_t pixel = 0;
        if (xcb_get_image_data_length(image) >= 4) std::memcpy(&pixel, xcb_get_image_data(image), 4);
        std::free(image);
        pixel &= 0xffffff;
        return pixel == options.color || (options.repaint && pixel == options.altColor);
    }

    static xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    void serve(xcb_connection_t* c, xcb_window_t w) {
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, w, 0, nullptr);
        bool alternate = false;
        while (true) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            if (xcb_connection_has_error(c)) return;
            const std::uint32_t color = options.repaint && alternate ? options.altColor : options.color;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &color);
            const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(options.width),
                                      static_cast<std::uint16_t>(options.height)};
            xcb_poly_fill_rectangle(c, w, gc, 1, &all);
            xcb_flush(c);
            alternate = !alternate;
            // The window's own pace of painting, about 60 pictures a second when it repaints.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.repaint ? 16 : 100));
        }
    }

    Options options;
    pid_t child = -1;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
};

// Waits until every window is on screen (TestWindow::onScreen), looking again every 10 ms;
// false only when `bound` passes first, which only a hang reaches.
inline bool onScreen(std::initializer_list<const TestWindow*> windows,
                     std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    const auto allShown = [&] {
        for (const TestWindow* w : windows)
            if (!w->onScreen()) return false;
        return true;
    };
    while (!allShown()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace brivel::testing
