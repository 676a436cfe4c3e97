#pragma once
// Whether an edit and its manifest describe a video that can be rendered at
// all: something to show, and numbers within ProjectLimits. The exporter asks
// before it computes a plan, opens media or writes any file.

#include "EditModel/EditState.h"
#include "EditModel/ProjectManifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct ExportLimits {
    // Why the export cannot run, for the log and the tool; no value when it can.
    static std::optional<std::string> refusal(const EditState& state, const ProjectManifest& manifest);

    // Why the export cannot be written to `output`: its folder is missing, it is a folder
    // itself, or it lies inside the package `project` (where it would replace the take's
    // own files); no value when it can. Asked before anything is rendered.
    static std::optional<std::string> outputRefusal(const std::filesystem::path& project,
                                                    const std::filesystem::path& output);

    // How far past the recorded media a segment may reach before it is cut: the
    // slack the sync check allows between a chunk's times and its media.
    static constexpr double recordedEndSlack = 0.25;

    // The segments cut to the media that exist: a segment reaching more than the
    // slack past `recordedEnd` (source seconds) ends there, one starting at or past
    // that point is left out; the others are kept as they are. So a document's
    // claim never renders hours of nothing after a short take.
    static std::vector<EditSegment> withinRecording(const std::vector<EditSegment>& segments, double recordedEnd);

    // What an export holds in memory for each pixel of its output frame: pictures
    // in flight between the reader, the compositors and the encoder, and the
    // encoder's own look-ahead (about 180 bytes measured at 8K).
    static constexpr std::uint64_t workingBytesPerPixel = 200;
    // And for each pixel of the recorded pictures it reads: the decoders' pictures in
    // flight and their copies made for the regions and the scaler (about 40 bytes
    // measured at 8K under a small output).
    static constexpr std::uint64_t workingBytesPerRecordedPixel = 40;
    // An output frame may be larger than the pictures recorded (a camera-only canvas
    // around a small camera, a take recorded for a larger output), but not by more
    // than this many times their area once it is past 4K.
    static constexpr std::int64_t maximumUpscaleArea = 16;

    struct PictureSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    // Why an output frame of the plan's size cannot be rendered from pictures of
    // `largestRecorded` (none when unknown) on a machine with `availableBytes` of
    // memory free, counting the pixels of both; no value when it can. Asked before
    // rendering starts.
    static std::optional<std::string> frameSizeRefusal(std::int64_t width, std::int64_t height,
                                                       std::optional<PictureSize> largestRecorded,
                                                       std::uint64_t availableBytes);
    // The memory the system can give without swapping (MemAvailable); none when unknown.
    static std::optional<std::uint64_t> availableMemory();
};

}  // namespace brivel
