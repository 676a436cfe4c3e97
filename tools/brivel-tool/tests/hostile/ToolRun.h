#pragma once
// Running brivel-tool in a process of its own under a time limit, and the small
// file and media helpers of the damaged-package tests.

#include "Platform/tests/MediaInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brivel::test {

namespace fs = std::filesystem;

// What the address sanitizer's build costs a run beside the release build: its shadow memory,
// the freed memory it holds back and its slower code. Bounds on a run's memory and processor
// time are multiplied by it, and still lie far below what a claim used to cost (gigabytes).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long sanitizerCost = 4;
#else
inline constexpr long sanitizerCost = 1;
#endif

inline std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

inline bool makeMedia(const std::string& arguments, const fs::path& output) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " " + quoted(output) +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// FFmpeg's own word on a file, independent of Brivel's readers: the frames it
// decodes from its first stream of that kind ("v" or "a"); 0 when it finds none
// or cannot read the file. Read in this process: a probe process per file cost
// more than the decoding.
inline int decodedFrames(const fs::path& file, const char* kind) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    brivel::testing::FirstStreamDecoder media(file, std::string(kind) == "a" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO);
    int frames = 0;
    media.forEachFrame([&](const AVFrame&, double) { ++frames; });
    return frames;
}

struct ToolRun {
    int exitCode = -1;        // the process's exit status when it exited
    int signal = 0;           // the signal that ended it, when one did
    bool timedOut = false;
    std::string output;       // standard output
    std::string errors;       // standard error
    long peakKilobytes = 0;   // the most memory it held at once (its own, measured by the kernel)
    double seconds = 0;       // from start to end
    double cpuSeconds = 0;    // processor time it used, its threads together: what a claim makes it
                              // work, unlike `seconds`, which a busy machine stretches
};

// No file a run writes may grow past this: a package of a few seconds of media
// never needs more, whatever its documents claim (a run that tries is ended by
// SIGXFSZ and counts as a crash).
constexpr rlim_t runFileSizeLimit = 256 * 1024 * 1024;

// Runs brivel-tool with `arguments` and the outside-access guard preloaded; a
// run still going after `limit` is killed and counts as hung.
inline ToolRun runTool(const std::vector<std::string>& arguments, std::chrono::seconds limit, const fs::path& work,
            const std::map<std::string, std::string>& environment) {
    std::vector<std::string> argv = {BRIVEL_TOOL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> rawArgv;
    for (std::string& a : argv) rawArgv.push_back(a.data());
    rawArgv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!environment.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    std::vector<char*> rawEnv;
    for (std::string& e : env) rawEnv.push_back(e.data());
    rawEnv.push_back(nullptr);

    const fs::path outFile = work / "stdout.txt";
    const fs::path errFile = work / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    ToolRun run;
    pid_t pid = 0;
    // The child takes the file size limit with it; this process keeps its own.
    rlimit ownLimit {};
    ::getrlimit(RLIMIT_FSIZE, &ownLimit);
    const rlimit runLimit{std::min(runFileSizeLimit, ownLimit.rlim_max), ownLimit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &runLimit);
    const auto started = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, rawArgv[0], &actions, &attributes, rawArgv.data(), rawEnv.data());
    ::setrlimit(RLIMIT_FSIZE, &ownLimit);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << rawArgv[0];
        return run;
    }
    // The sanitizer's build runs the same work several times slower: its limit grows alike.
    const auto deadline = started + limit * sanitizerCost;
    int status = 0;
    rusage usage {};
    while (true) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        // wait4 takes no time limit: the tool's end is polled up to the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.peakKilobytes = usage.ru_maxrss;
    const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    if (!run.timedOut) {
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    run.output = readAll(outFile);
    run.errors = readAll(errFile);
    return run;
}

}  // namespace brivel::test
