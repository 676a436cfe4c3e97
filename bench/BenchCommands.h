#pragma once
// The shell commands the benchmarks run beside our code: the ffmpeg reference runs,
// the fixture files they make, and ffprobe's counts of what came out.

#include "Foundation/NumberFormat.h"

#include "Foundation/FileHandle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace brivel::bench {

// Standard output of a shell command.
inline std::string output(const std::string& command) {
    const PipePtr pipe(popen(command.c_str(), "r"));
    std::string text;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return text;
}

// Runs a command; a failure is said on stderr under the benchmark's name.
inline bool run(const char* benchmark, const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) std::fprintf(stderr, "%s: failed (%d): %s\n", benchmark, status, command.c_str());
    return status == 0;
}

// Seconds of a media file as its container states them (0 when unreadable).
inline double duration(const std::filesystem::path& file) {
    const std::string text = output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
    return NumberFormat::parse(text).value_or(0);
}

// Packets of the first video stream, counted by reading them.
inline long frameCount(const std::filesystem::path& file) {
    const std::string text = output("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                    "stream=nb_read_packets -of csv=p=0 '" + file.string() + "'");
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace brivel::bench
