#pragma once
// System-wide hot keys of a screen recording: registers a key chord with an
// action, calls the action on the main thread whenever the chord is pressed
// anywhere on the desktop, and unregisters one or all of them.
//
// Ids start at 1 and are never reused, also not after unregisterAll(); a
// chord the display refuses (another client holds it) still uses up its id,
// is logged and is reported to the caller, and unregistering it changes nothing.
// The destructor unregisters everything. Main thread only.

#include "Platform/GlobalKeyGrabber.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace brivel {

class RecordingToolsHotKey : public QObject {
    Q_OBJECT
public:
    struct Binding {
        KeyChord chord;
        std::function<void()> action;
    };
    struct Registration {
        std::uint32_t id = 0;
        std::optional<KeyGrabError> error;  // the chord does not fire
        bool ok() const { return !error; }
    };

    // The X display's grabs when `grabber` is empty.
    explicit RecordingToolsHotKey(std::unique_ptr<GlobalKeyGrabber> grabber = nullptr, QObject* parent = nullptr);
    ~RecordingToolsHotKey() override;

    Registration registerKey(Binding binding);
    void unregister(std::uint32_t id);
    void unregisterAll();

    std::uint32_t nextID() const { return next; }
    // Reads waiting presses and runs their actions (also run when the display's descriptor is readable).
    void dispatchPresses();

private:
    std::unique_ptr<GlobalKeyGrabber> grabber;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<std::uint32_t, Binding> bindings;  // accepted ones only
    std::uint32_t next = 1;
};

}  // namespace brivel
