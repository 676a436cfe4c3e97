/*
 * Turns raw probe answers into permission states with reason keys, one static mapping per kind of
 * answer. status() probes synchronously on the calling thread. request() runs the probe on a
 * worker through BackgroundJobs and hands the status to `done` in the context of the service's own
 * answers object. For accessibility it first enables the bus. Nothing is cached: each call asks
 * the probes again.
 */
#include "BrivelApp/AppCore/PermissionsServiceLive.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/PermissionProbesLive.h"

namespace brivel {
namespace {

// Granted statuses carry no reason key; every denial carries one.
PermissionStatus granted() { return {PermissionState::granted, {}}; }
PermissionStatus denied(const QString& reasonKey) { return {PermissionState::denied, reasonKey}; }

}  // namespace

PermissionsServiceLive::PermissionsServiceLive() : PermissionsServiceLive(std::make_shared<PermissionProbesLive>()) {}

PermissionsServiceLive::PermissionsServiceLive(std::shared_ptr<PermissionProbing> probes) : probes(std::move(probes)) {}

PermissionStatus PermissionsServiceLive::statusOf(PermissionProbing::Screen answer) {
    using S = PermissionProbing::Screen;
    switch (answer) {
    case S::available: return granted();
    case S::noDisplay: return denied(BrivelL10n::key("permissions.reason.noDisplay"));
    case S::waylandSession: return denied(BrivelL10n::key("permissions.reason.wayland"));
    case S::connectionRefused: return denied(BrivelL10n::key("permissions.reason.displayRefused"));
    case S::missingExtensions: return denied(BrivelL10n::key("permissions.reason.displayExtensions"));
    }
    // Reached only for a value outside the enum; it falls back to the no-display reason.
    return denied(BrivelL10n::key("permissions.reason.noDisplay"));
}

PermissionStatus PermissionsServiceLive::statusOf(const PermissionProbing::Cameras& answer) {
    // All three must hold: devices exist, none opened as a capture node, and at least one refused
    // for rights. Example: one node failing with EBUSY gives nodes 1, opened 0, refused 0 and
    // stays granted; no nodes at all is granted too.
    if (answer.nodes > 0 && answer.opened == 0 && answer.refusedForRights > 0) return denied(BrivelL10n::key("permissions.reason.cameraRights"));
    return granted();
}

PermissionStatus PermissionsServiceLive::statusOf(PermissionProbing::Microphone answer) {
    using M = PermissionProbing::Microphone;
    switch (answer) {
    case M::ready: return granted();
    case M::noServer: return denied(BrivelL10n::key("permissions.reason.noSoundServer"));
    case M::refused: return denied(BrivelL10n::key("permissions.reason.soundServerRefused"));
    }
    return denied(BrivelL10n::key("permissions.reason.noSoundServer"));
}

PermissionStatus PermissionsServiceLive::statusOf(PermissionProbing::Accessibility answer) {
    using A = PermissionProbing::Accessibility;
    switch (answer) {
    case A::enabled: return granted();
    case A::disabled: return denied(BrivelL10n::key("permissions.reason.accessibilityOff"));
    case A::busUnreachable: return denied(BrivelL10n::key("permissions.reason.accessibilityBus"));
    }
    return denied(BrivelL10n::key("permissions.reason.accessibilityBus"));
}

PermissionStatus PermissionsServiceLive::probe(PermissionProbing& probes, PermissionKind kind) {
    switch (kind) {
    case PermissionKind::screen: return statusOf(probes.screen());
    case PermissionKind::camera: return statusOf(probes.cameras());
    case PermissionKind::microphone: return statusOf(probes.microphone());
    case PermissionKind::accessibility: return statusOf(probes.accessibility());
    }
    // Reached only for a kind outside the enum.
    return denied(BrivelL10n::key("permissions.reason.noDisplay"));
}

PermissionStatus PermissionsServiceLive::status(PermissionKind kind) { return probe(*probes, kind); }

void PermissionsServiceLive::request(PermissionKind kind, std::function<void(PermissionStatus)> done) {
    // Opened on the calling thread before the job starts, so the settings appear even when
    // enabling the bus fails.
    if (kind == PermissionKind::accessibility) openSettings(kind);  // on every request, as a grant happens there
    // The answer goes to the main thread, where this service lives and is destroyed.
    BackgroundJobs::run(
        &answers,
        [probes = probes, kind] {
            // Enabling comes before the probe so that the status it reads reflects the new
            // setting; its result is ignored because the probe reports the outcome.
            if (kind == PermissionKind::accessibility) probes->enableAccessibility();
            PermissionStatus status = probe(*probes, kind);
            // Keeps the promise that a requested state is never notDetermined, whatever the probes
            // report.
            if (status.state == PermissionState::notDetermined) status.state = PermissionState::denied;
            return status;
        },
        std::move(done));
}

void PermissionsServiceLive::openSettings(PermissionKind kind) { probes->openSettings(kind); }

}  // namespace brivel
