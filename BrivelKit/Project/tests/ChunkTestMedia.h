#pragma once
// Tiny real media chunks (an H.264 MP4 and an AAC M4A), made once per test binary with the
// ffmpeg command, for tests that write packages.

#include "TestSupport.h"

#include <filesystem>
#include <stdexcept>

namespace brivel::testing {

// Media made once per test binary.
struct TestMedia {
    static const std::filesystem::path& video() { return files().video; }
    static const std::filesystem::path& audio() { return files().audio; }

private:
    struct Files {
        ScratchFolder folder;
        std::filesystem::path video = folder / "chunk.mp4";
        std::filesystem::path audio = folder / "chunk.m4a";
        Files() {
            if (!runFfmpeg("-f lavfi -i testsrc=size=160x90:rate=10 -t 0.5 -c:v libx264 -pix_fmt yuv420p", video) ||
                !runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.5 -c:a aac -b:a 64k", audio))
                throw std::runtime_error("ffmpeg could not make the test media");
        }
    };
    static Files& files() {
        static Files instance;
        return instance;
    }
};

}  // namespace brivel::testing
