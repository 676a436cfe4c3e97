/*
 * Asks the live desktop about each permission and returns raw answers rather than states. The
 * screen probe checks the session type, the X display and four extensions. The camera probe opens
 * the video device nodes under the given folder. The microphone probe tries a PulseAudio
 * connection, and the accessibility probe reads or sets the AT-SPI IsEnabled property on the
 * session bus. Each probe opens and closes its own connection, so the probes share no state beyond
 * the device folder. openSettings starts the desktop's settings tools as detached processes.
 */
#include "BrivelApp/AppCore/PermissionProbesLive.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace brivel {
namespace {

// A variable set to an empty string counts as absent, so DISPLAY= behaves like no DISPLAY at all.
bool environmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

struct PulseMainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct PulseContextRelease {
    // The context is disconnected before its last reference is dropped, so it leaves the server
    // before it is freed.
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

// The session bus as the environment names it now (libdbus would keep the first address it saw).
QDBusConnection sessionBus(const QString& name) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

// The AT-SPI bus service, its object path and the interface that holds the IsEnabled property.
const char* const accessibilityService = "org.a11y.Bus";
const char* const accessibilityPath = "/org/a11y/bus";
const char* const accessibilityStatus = "org.a11y.Status";

}  // namespace

PermissionProbesLive::PermissionProbesLive(std::filesystem::path deviceFolder) : deviceFolder(std::move(deviceFolder)) {}

PermissionProbing::Screen PermissionProbesLive::screen() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    // Checked first, so a Wayland session reports waylandSession even when DISPLAY is also set.
    if (session && std::strcmp(session, "wayland") == 0) return Screen::waylandSession;
    // Without DISPLAY, WAYLAND_DISPLAY alone still marks a Wayland session; with neither there is
    // nothing to connect to.
    if (!environmentHas("DISPLAY")) return environmentHas("WAYLAND_DISPLAY") ? Screen::waylandSession : Screen::noDisplay;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, nullptr));
    // xcb_connect returns a connection object even on failure, with its error flag set, so the
    // error flag must be checked too.
    if (!connection || xcb_connection_has_error(connection.get())) return Screen::connectionRefused;
    const char* needed[] = {"MIT-SHM", "Composite", "DAMAGE", "RANDR"};
    xcb_query_extension_cookie_t cookies[std::size(needed)];
    // All four queries are sent before any reply is read, so the answers come back in one round
    // trip rather than four.
    for (std::size_t i = 0; i < std::size(needed); ++i) {
        cookies[i] = xcb_query_extension(connection.get(), std::uint16_t(std::strlen(needed[i])), needed[i]);
    }
    bool all = true;
    for (auto cookie : cookies) {
        std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(connection.get(), cookie, nullptr), &std::free);
        // A missing reply counts as a missing extension; one absent extension makes the whole
        // answer missingExtensions.
        all = all && reply && reply->present;
    }
    return all ? Screen::available : Screen::missingExtensions;
}

PermissionProbing::Cameras PermissionProbesLive::cameras() {
    Cameras answer;
    std::error_code error;
    // With an error_code, a folder that cannot be listed gives an empty range: zero nodes, which
    // statusOf reads as granted.
    for (const auto& entry : std::filesystem::directory_iterator(deviceFolder, error)) {
        const std::string name = entry.path().filename().string();
        // Only character devices whose name starts with "video"; the 0 passed to rfind limits the
        // match to the start of the name.
        if (name.rfind("video", 0) != 0 || !entry.is_character_file(error)) continue;
        // Non-blocking, so opening does not wait on the device; O_CLOEXEC keeps the descriptor out
        // of processes started later.
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            ++answer.nodes;  // what it is cannot be asked: count it
            // errno is read right after the failed open, before another call can change it.
            // Example: a node this user has no rights to gives EACCES, so nodes 1 and
            // refusedForRights 1.
            if (errno == EACCES || errno == EPERM) ++answer.refusedForRights;
            continue;
        }
        v4l2_capability capability{};
        const bool captures = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                              ((capability.device_caps ? capability.device_caps : capability.capabilities) &
                               V4L2_CAP_VIDEO_CAPTURE);
        ::close(fd);
        // Example: video0 a webcam and video1 its metadata node give nodes 1 and opened 1; video1
        // is not counted at all.
        if (captures) {  // metadata and output nodes are not cameras
            ++answer.nodes;
            ++answer.opened;
        }
    }
    return answer;
}

PermissionProbing::Microphone PermissionProbesLive::microphone() {
    // The context is declared after the loop, so it is released first, while its loop still
    // exists.
    std::unique_ptr<pa_mainloop, PulseMainloopFree> loop(pa_mainloop_new());
    if (!loop) return Microphone::noServer;
    std::unique_ptr<pa_context, PulseContextRelease> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Brivel permission check"));
    if (!context) return Microphone::noServer;
    // NOAUTOSPAWN: the probe only looks for a running server and never starts one.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const int error = pa_context_errno(context.get());
        // An access or authentication-key error means a server exists but refuses this client; any
        // other error counts as no server.
        return error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY ? Microphone::refused : Microphone::noServer;
    }
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    // Connecting is asynchronous: the state is checked, then one loop iteration runs, until the
    // state is READY or failed or the deadline passes.
    while (std::chrono::steady_clock::now() < deadline) {
        switch (pa_context_get_state(context.get())) {
        case PA_CONTEXT_READY: return Microphone::ready;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: {
            const int error = pa_context_errno(context.get());
            return error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY ? Microphone::refused : Microphone::noServer;
        }
        default: break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        // The prepare timeout is in microseconds and clamped at zero, so the poll waits no longer
        // than the time left; any failed step ends the probe as noServer.
        if (pa_mainloop_prepare(loop.get(), int(std::max<std::int64_t>(left.count(), 0))) < 0 ||
            pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0) {
            return Microphone::noServer;
        }
    }
    // The deadline passed without a ready or failed state.
    return Microphone::noServer;
}

PermissionProbing::Accessibility PermissionProbesLive::accessibility() {
    // A connection of this thread's own, so that a probe on a worker never shares the
    // application's connection state.
    const QString name = QStringLiteral("brivel-permissions-%1").arg(quintptr(QThread::currentThreadId()));
    // Stays busUnreachable unless the Get call answers, so a bus that connects but lacks the
    // accessibility service also reads as unreachable.
    Accessibility answer = Accessibility::busUnreachable;
    {
        // The inner scope destroys the connection and the interface before disconnectFromBus, so
        // no handle to the named connection remains when it is closed.
        QDBusConnection bus = sessionBus(name);
        if (bus.isConnected()) {
            QDBusInterface properties(QString::fromLatin1(accessibilityService), QString::fromLatin1(accessibilityPath),
                                      QStringLiteral("org.freedesktop.DBus.Properties"), bus);
            // The same bound as the sound server, in milliseconds: 2000.
            properties.setTimeout(int(answerTimeout.count()));
            const QDBusReply<QDBusVariant> enabled =
                properties.call(QStringLiteral("Get"), QString::fromLatin1(accessibilityStatus), QStringLiteral("IsEnabled"));
            if (enabled.isValid()) {
                // The property arrives wrapped in a D-Bus variant and is unwrapped twice to reach
                // the boolean.
                answer = enabled.value().variant().toBool() ? Accessibility::enabled : Accessibility::disabled;
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return answer;
}

bool PermissionProbesLive::enableAccessibility() {
    // The same per-thread connection name as accessibility(), closed the same way at the end.
    const QString name = QStringLiteral("brivel-permissions-%1").arg(quintptr(QThread::currentThreadId()));
    bool done = false;
    {
        QDBusConnection bus = sessionBus(name);
        if (bus.isConnected()) {
            QDBusInterface properties(QString::fromLatin1(accessibilityService), QString::fromLatin1(accessibilityPath),
                                      QStringLiteral("org.freedesktop.DBus.Properties"), bus);
            properties.setTimeout(int(answerTimeout.count()));
            // The new value is wrapped in a QDBusVariant because Properties.Set takes its value as
            // a variant.
            const QDBusMessage reply = properties.call(QStringLiteral("Set"), QString::fromLatin1(accessibilityStatus),
                                                       QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)));
            // Only a method reply counts; an error reply or a timeout returns false.
            done = reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return done;
}

void PermissionProbesLive::openSettings(PermissionKind kind) {
    // The desktop's own settings where one is installed; nothing happens otherwise.
    const QString controlCenter = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    switch (kind) {
    case PermissionKind::microphone:
        // pavucontrol is preferred for the microphone, with the control center's sound panel as
        // the fallback.
        if (const QString mixer = QStandardPaths::findExecutable(QStringLiteral("pavucontrol")); !mixer.isEmpty()) {
            // Detached, so the settings program outlives this call and is not waited for.
            QProcess::startDetached(mixer, {QStringLiteral("--tab=4")});
        } else if (!controlCenter.isEmpty()) {
            QProcess::startDetached(controlCenter, {QStringLiteral("sound")});
        }
        break;
    case PermissionKind::accessibility:
        if (!controlCenter.isEmpty()) QProcess::startDetached(controlCenter, {QStringLiteral("universal-access")});
        break;
    case PermissionKind::camera:
        if (!controlCenter.isEmpty()) QProcess::startDetached(controlCenter, {QStringLiteral("camera")});
        break;
    case PermissionKind::screen:
        break;  // X11 grants screen capture to every client: there is no setting to open
    }
}

}  // namespace brivel
