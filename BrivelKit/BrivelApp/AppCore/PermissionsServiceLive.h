#pragma once
// The permissions on a Linux desktop:
//   screen         granted with an X11 display that has the extensions capture needs; denied
//                  without a display, when it refuses the connection, in a Wayland session or
//                  when an extension is missing (never notDetermined)
//   camera         denied only when video devices exist and none opens for lack of rights
//   microphone     granted when the sound server accepts a connection
//   accessibility  granted when the accessibility bus is reachable and enabled; requesting it
//                  enables the bus, then opens the desktop's accessibility settings
// A denial carries the key of a text that says why.

#include "BrivelApp/AppCore/PermissionProbing.h"
#include "BrivelApp/AppCore/PermissionsChecking.h"

#include <QObject>

#include <memory>

namespace brivel {

class PermissionsServiceLive : public PermissionsChecking {
public:
    // Over the live probes.
    PermissionsServiceLive();
    explicit PermissionsServiceLive(std::shared_ptr<PermissionProbing> probes);

    PermissionStatus status(PermissionKind kind) override;
    // The probes run on a worker thread; `done` runs on the main thread, where the service lives
    // (dropped when the service is gone by then).
    void request(PermissionKind kind, std::function<void(PermissionStatus)> done) override;
    void openSettings(PermissionKind kind) override;

    // The status one probe's answer gives.
    static PermissionStatus statusOf(PermissionProbing::Screen answer);
    static PermissionStatus statusOf(const PermissionProbing::Cameras& answer);
    static PermissionStatus statusOf(PermissionProbing::Microphone answer);
    static PermissionStatus statusOf(PermissionProbing::Accessibility answer);

private:
    static PermissionStatus probe(PermissionProbing& probes, PermissionKind kind);

    std::shared_ptr<PermissionProbing> probes;
    QObject answers;  // main thread: the context of the probes' answers, which go with it
};

}  // namespace brivel
