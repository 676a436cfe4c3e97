#pragma once
// Whether an edit and its manifest describe a video that can be rendered at
// all: something to show, and numbers within ProjectLimits. The exporter asks
// before it computes a plan, opens media or writes any file.

#include "EditModel/EditState.h"
#include "EditModel/ProjectManifest.h"

#include <optional>
#include <string>

namespace brivel {

struct ExportLimits {
    // Why the export cannot run, for the log and the tool; no value when it can.
    static std::optional<std::string> refusal(const EditState& state, const ProjectManifest& manifest);
};

}  // namespace brivel
