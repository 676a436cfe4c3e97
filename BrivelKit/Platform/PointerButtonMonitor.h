#pragma once
// Presses and releases of the pointer's left button anywhere on the desktop, as the X server
// reports them to every client (XInput 2 raw button events: no grab, no window of ours needed),
// each with the pointer's place at that moment. Positions are desktop pixels of the root window,
// origin top-left, like PointerSource's.
//
// start() hands every event to the handler on the monitor's own thread, in the order the server
// sent them, a fraction of a millisecond after the server did; stop() returns once no handler
// call is running and none will follow.

#include <functional>
#include <memory>

namespace brivel {

struct PointerButtonEvent {
    double x = 0;
    double y = 0;
    bool down = false;  // pressed, else released
};

class PointerButtonMonitor {
public:
    virtual ~PointerButtonMonitor() = default;
    // False when the display offers no such events (no X server, no XInput 2.2): nothing is reported.
    virtual bool start(std::function<void(const PointerButtonEvent&)> handler) = 0;
    virtual void stop() = 0;
};

std::unique_ptr<PointerButtonMonitor> makePointerButtonMonitorLive();

}  // namespace brivel
