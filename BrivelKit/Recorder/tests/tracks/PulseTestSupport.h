#pragma once
// PulseAudio helpers for tests under scripts/test-env: a tone as a WAV file,
// playing it into the virtual microphone's sink, and a private virtual
// microphone that a test may remove.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace brivel::testing {

inline bool inTestEnvironment() { return std::getenv("BRIVEL_TEST_ENV") != nullptr; }

// A 16-bit 48 kHz mono WAV of a sine tone.
inline void writeToneWav(const std::filesystem::path& file, double seconds, double hz, double amplitude) {
    const auto frames = static_cast<std::uint32_t>(seconds * 48000);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * i / 48000.0);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
    }
}

// Plays a file into a sink in the background; stopped when destroyed.
class BackgroundPlayer {
public:
    BackgroundPlayer(const std::filesystem::path& file, const std::string& sink) {
        pid = ::fork();
        if (pid == 0) {
            ::execlp("paplay", "paplay", "-d", sink.c_str(), file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~BackgroundPlayer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

private:
    pid_t pid = -1;
};

inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A virtual microphone of its own over the "mic_feed" sink, removable mid-take.
class PrivateMicrophone {
public:
    PrivateMicrophone() : name("brivel_test_mic_" + std::to_string(::getpid())) {
        module = commandOutput("pactl load-module module-remap-source master=mic_feed.monitor source_name=" + name);
    }
    ~PrivateMicrophone() { remove(); }
    void remove() {
        if (!module.empty()) std::system(("pactl unload-module " + module + " >/dev/null 2>&1").c_str());
        module.clear();
    }
    bool loaded() const { return !module.empty(); }

    const std::string name;

private:
    std::string module;
};

}  // namespace brivel::testing
