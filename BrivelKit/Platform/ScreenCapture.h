#pragma once
// The screen as the capture engine sees it: the displays and windows that can
// be recorded (ScreenContentSource) and one running capture of a display
// rectangle or of one window (ScreenStream).
//
// Coordinates are whole pixels of the X screen, origin at its top-left corner,
// y growing downwards. Frames are BGR0 (AV_PIX_FMT_BGR0) pictures stamped with
// the CLOCK_MONOTONIC instant of their grab; the cursor is never in them.
//
// Thread contract: start() and stop() come from one thread at a time. Frames
// and the stop callback arrive on the stream's own thread: hand them on and
// return, never block and never call start() or stop() from there. After
// stop() returns nothing more arrives.

#include "MediaSample.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool intersects(const ScreenRect& other) const;
    ScreenRect intersection(const ScreenRect& other) const;  // empty when they do not meet
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenCaptureError : std::exception {
    enum class Kind {
        unavailable = 1,  // no display server, or an extension the capture needs is missing
        notFound,         // the window or display is gone
        grabFailed,       // the server refused to give the picture
        connectionLost,   // the connection to the display server broke
        accessDenied,     // no display to connect to, or the display server refused us
    };
    Kind kind = Kind::unavailable;
    std::string message;

    ScreenCaptureError(Kind kind, std::string message) : kind(kind), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// Whether a capture failure means the screen may not be recorded at all (no
// display to record, or the display server refuses us) rather than a fault.
inline bool isScreenPermissionError(const ScreenCaptureError& error) {
    return error.kind == ScreenCaptureError::Kind::accessDenied;
}

struct ScreenDisplayInfo {
    std::uint32_t id = 0;  // the RandR output of the monitor (its name atom for a virtual monitor)
    std::string name;
    ScreenRect frame;
    bool isPrimary = false;
    bool operator==(const ScreenDisplayInfo&) const = default;
};

struct ScreenWindowInfo {
    std::uint32_t id = 0;       // the client window
    std::uint32_t frameID = 0;  // its top-level ancestor (the window manager's frame), or itself
    std::optional<std::int64_t> processID;
    std::string applicationID;  // the desktop application id, else WM_CLASS's class; may be empty
    std::string applicationName;
    std::optional<std::string> title;
    ScreenRect frame;  // the client area in screen coordinates
    bool operator==(const ScreenWindowInfo&) const = default;
};

struct ScreenContent {
    std::vector<ScreenDisplayInfo> displays;  // RandR order
    std::vector<ScreenWindowInfo> windows;    // mapped managed windows, bottom to top
};

class ScreenContentSource {
public:
    virtual ~ScreenContentSource() = default;
    // A fresh snapshot. Throws ScreenCaptureError.
    virtual ScreenContent content() = 0;
};

// X11 through XCB: RandR monitors, EWMH client list (_NET_CLIENT_LIST_STACKING).
class ScreenContentSourceLive final : public ScreenContentSource {
public:
    ScreenContent content() override;
};

struct ScreenStreamConfiguration {
    std::optional<std::uint32_t> windowID;  // capture this window alone, following it
    ScreenRect sourceRect;                  // otherwise: this rectangle of the screen
    int framesPerSecond = 30;
    // Kept out of a screen-rectangle capture: these windows (client or frame ids)
    // and every window created by these processes, with what lies beneath them shown instead.
    std::set<std::uint32_t> excludedWindowIDs;
    std::set<std::int64_t> excludedProcessIDs;
    bool operator==(const ScreenStreamConfiguration&) const = default;
};

struct ScreenFrame {
    enum class Status {
        complete,  // a new picture
        idle,      // nothing changed since the last picture; no picture attached
    };
    Status status = Status::complete;
    Nanoseconds captureTime{0};   // CLOCK_MONOTONIC at the grab
    SharedVideoFrame picture;     // BGR0, complete frames only
};

class ScreenStream {
public:
    using OnFrame = std::function<void(ScreenFrame)>;
    // The stream died (connection lost, window gone, grab refused); nothing more arrives.
    using OnStop = std::function<void(const ScreenCaptureError&)>;

    virtual ~ScreenStream() = default;
    // Returns once the first grab has worked. Throws ScreenCaptureError.
    virtual void start(const ScreenStreamConfiguration& configuration, OnFrame onFrame, OnStop onStop) = 0;
    virtual void stop() = 0;
    // A tick at once rather than at the next one due, the ticks after it following
    // from it: for a take that begins to write and wants its first frame now.
    virtual void tickNow() {}
    // What a screen-rectangle capture keeps out from now on, in place of the configuration's:
    // the next picture, grabbed at once, leaves these windows and processes out (a window
    // capture shows its window alone and is not changed). Any thread, while the stream runs.
    virtual void updateExclusions(std::set<std::uint32_t> windowIDs, std::set<std::int64_t> processIDs) {
        (void)windowIDs;
        (void)processIDs;
    }
};

class ScreenStreamFactory {
public:
    virtual ~ScreenStreamFactory() = default;
    virtual std::unique_ptr<ScreenStream> make() = 0;
};

// Grabs through MIT-SHM at the configured rate on its own thread. A window is
// read from its Composite pixmap (its true content, covered or not); excluded
// windows are removed from a screen rectangle by repainting what they cover
// from the redirected windows beneath and above them. DAMAGE tells idle ticks.
class ScreenStreamLive final : public ScreenStream {
public:
    ScreenStreamLive();
    ~ScreenStreamLive() override;
    ScreenStreamLive(const ScreenStreamLive&) = delete;
    ScreenStreamLive& operator=(const ScreenStreamLive&) = delete;

    void start(const ScreenStreamConfiguration& configuration, OnFrame onFrame, OnStop onStop) override;
    void stop() override;
    void tickNow() override;
    void updateExclusions(std::set<std::uint32_t> windowIDs, std::set<std::int64_t> processIDs) override;

    // Breaks the stream's connection to the display server, as a server that
    // went away would; the stream then dies on its next tick. For tests and the developer tool.
    void breakConnection();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class ScreenStreamFactoryLive final : public ScreenStreamFactory {
public:
    std::unique_ptr<ScreenStream> make() override { return std::make_unique<ScreenStreamLive>(); }
};

}  // namespace brivel
