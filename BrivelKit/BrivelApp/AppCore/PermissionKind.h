#pragma once
// The four permissions recording relies on, and what is known of each.

#include <QString>

#include <array>
#include <optional>

namespace brivel {

enum class PermissionKind { screen, camera, microphone, accessibility };
enum class PermissionState { granted, denied, notDetermined };

inline constexpr std::array<PermissionKind, 4> allPermissionKinds = {
    PermissionKind::screen, PermissionKind::camera, PermissionKind::microphone, PermissionKind::accessibility};

// "screen", "camera", "microphone", "accessibility".
QString rawValue(PermissionKind kind);
std::optional<PermissionKind> permissionKindFromRawValue(const QString& text);

// A permission's state and, when it is not granted, the key of the text that says why.
struct PermissionStatus {
    PermissionState state = PermissionState::notDetermined;
    QString reasonKey;  // "permissions.reason.<why>"; empty when granted

    bool operator==(const PermissionStatus&) const = default;
};

}  // namespace brivel
