#pragma once
// How one preflight check came out, for the button's static checks and the probe recording
// alike: ready; a warning, which never stops a take; or blocked, which does.

namespace brivel {

enum class PreflightStatus { ready, warning, blocked };

// "ready", "warning" or "blocked", for the log and QML.
inline const char* statusName(PreflightStatus status) {
    switch (status) {
    case PreflightStatus::ready: return "ready";
    case PreflightStatus::warning: return "warning";
    case PreflightStatus::blocked: return "blocked";
    }
    return "blocked";
}

}  // namespace brivel
