/*
 * Converts permission kinds to and from their raw names, as used by QML and the states map.
 */
#include "BrivelApp/AppCore/PermissionKind.h"

namespace brivel {

QString rawValue(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::screen: return QStringLiteral("screen");
    case PermissionKind::camera: return QStringLiteral("camera");
    case PermissionKind::microphone: return QStringLiteral("microphone");
    case PermissionKind::accessibility: return QStringLiteral("accessibility");
    }
    return {};
}

// Matching is exact and case-sensitive: "Camera" or " camera" gives nullopt.
std::optional<PermissionKind> permissionKindFromRawValue(const QString& text) {
    for (PermissionKind kind : allPermissionKinds) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

}  // namespace brivel
