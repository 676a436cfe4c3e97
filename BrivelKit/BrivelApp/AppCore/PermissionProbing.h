#pragma once
// What the desktop says about each permission, asked one probe at a time. PermissionsServiceLive
// turns the answers into permission states.

#include "BrivelApp/AppCore/PermissionKind.h"

namespace brivel {

class PermissionProbing {
public:
    enum class Screen {
        available,          // an X11 display with the extensions capture needs
        noDisplay,          // no display to connect to
        waylandSession,     // a Wayland session: X11 capture sees none of its windows
        connectionRefused,  // the display refused the connection
        missingExtensions,  // no MIT-SHM, Composite, DAMAGE or RANDR
    };
    struct Cameras {
        int nodes = 0;            // video capture device nodes
        int opened = 0;           // nodes that opened
        int refusedForRights = 0;  // nodes that did not open for lack of rights
    };
    enum class Microphone { ready, noServer, refused };
    enum class Accessibility { enabled, disabled, busUnreachable };

    virtual ~PermissionProbing() = default;
    // Any thread.
    virtual Screen screen() = 0;
    virtual Cameras cameras() = 0;
    virtual Microphone microphone() = 0;
    virtual Accessibility accessibility() = 0;
    // Turns the accessibility bus on; false when the bus is not reachable.
    virtual bool enableAccessibility() = 0;
    // Best effort; main thread.
    virtual void openSettings(PermissionKind kind) = 0;
};

}  // namespace brivel
