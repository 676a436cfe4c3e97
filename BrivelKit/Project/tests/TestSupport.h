#pragma once
// Helpers shared by the Recorder tests: those of the Foundation tests (a
// scratch folder, a settable clock, whole-file reads and writes) and real
// media made with the ffmpeg command, once for a whole suite.

#include "Foundation/tests/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// A suite whose real media are made once, in a folder kept until the suite ends: its own
// SetUpTestSuite() calls this one's, then writes the files into `media`.
class SharedMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = std::make_unique<ScratchFolder>(); }
    static void TearDownTestSuite() { media.reset(); }
    static inline std::unique_ptr<ScratchFolder> media;
};

}  // namespace brivel::testing
