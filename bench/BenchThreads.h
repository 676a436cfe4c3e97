#pragma once
// The threads of a process as the kernel accounts for them, for the benchmarks that say where
// the processor went.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

namespace brivel::bench {

// One thread's scheduling as the kernel keeps it: its name, nice value and
// policy (/proc/PID/task/TID/stat) and the time it ran and the time it waited
// to run, ready but not on a core (/proc/PID/task/TID/schedstat).
struct ThreadSchedule {
    std::string name;
    int nice = 0;
    int policy = 0;
    double ranSeconds = 0;
    double waitedSeconds = 0;
    long slices = 0;
};

inline std::map<pid_t, ThreadSchedule> threadsOf(pid_t pid) {
    std::map<pid_t, ThreadSchedule> threads;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSchedule t;
        std::ifstream statFile(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        t.name = text.substr(open + 1, close - open - 1);
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; fields >> field; ++i) {  // field 3 is the state
            if (i == 19) t.nice = std::stoi(field);
            if (i == 41) t.policy = std::stoi(field);
        }
        std::ifstream schedFile(entry.path() / "schedstat");
        double ran = 0, waited = 0;
        schedFile >> ran >> waited >> t.slices;
        t.ranSeconds = ran / 1e9;
        t.waitedSeconds = waited / 1e9;
        threads[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = t;
    }
    return threads;
}

}  // namespace brivel::bench
