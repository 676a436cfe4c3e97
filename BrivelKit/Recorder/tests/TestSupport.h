#pragma once
// Helpers shared by the Recorder tests: those of the Foundation tests (a
// scratch folder, a settable clock, whole-file reads and writes) and real
// media made with the ffmpeg command.

#include "Foundation/tests/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace brivel::testing {

// Runs the ffmpeg command quietly with `arguments`, writing `output`; true when it succeeded.
inline bool runFfmpeg(std::string_view arguments, const std::filesystem::path& output) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    command.append(arguments);
    command.append(" '");
    command.append(output.string());
    command.append("' >/dev/null 2>&1");
    return std::system(command.c_str()) == 0;
}

}  // namespace brivel::testing
