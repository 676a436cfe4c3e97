#pragma once
// The one seam over the permissions recording relies on. Nothing is kept: every answer comes
// from the system when asked.

#include "BrivelApp/AppCore/PermissionKind.h"

#include <functional>

namespace brivel {

class PermissionsChecking {
public:
    virtual ~PermissionsChecking() = default;

    // The state now, with the reason when it is not granted. Never asks the user. Any thread
    // (probes may take a moment: keep them off the GUI thread).
    virtual PermissionStatus status(PermissionKind kind) = 0;
    PermissionState state(PermissionKind kind) { return status(kind).state; }

    // Asks for the permission where the system can grant it, then answers with its status, whose
    // state is never notDetermined. `done` runs once, later, on the main thread (callers call
    // from there).
    virtual void request(PermissionKind kind, std::function<void(PermissionStatus)> done) = 0;

    // Opens the desktop's settings where the permission is granted, when there is such a place.
    virtual void openSettings(PermissionKind kind) = 0;
};

}  // namespace brivel
