#pragma once
// Says what the GUI thread was doing in its long stretches without handling events.
//
// A 1 ms timer on the GUI thread marks every return to the event loop. A watchdog thread
// looks every 2 ms; while the GUI thread has gone more than `threshold` without a mark,
// it interrupts it every few milliseconds with a signal whose handler records its stack,
// and notes the thread's state then (R running or runnable, S asleep, D blocked on the
// disk). A stretch in which the thread mostly waited for a CPU (the machine's load, not
// its work) is not sampled: only once it ran 4 ms in the stretch, or sleeps or blocks.
// report() prints the longest stretches with the functions of their samples.
//
// Make it on the GUI thread; one at a time. The executable is linked with its symbols
// exported, and the rest is named from its symbol table (nm), so functions of the
// application's own static library are named too.

#include <QCoreApplication>
#include <QTimer>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brivel::bench {

class GuiStretchSampler {
public:
    static constexpr int depth = 40;
    static constexpr std::size_t maxSamples = 4096;

    explicit GuiStretchSampler(std::chrono::milliseconds threshold = std::chrono::milliseconds(16))
        : thresholdNs(std::chrono::duration_cast<std::chrono::nanoseconds>(threshold).count()),
          guiThread(static_cast<pid_t>(syscall(SYS_gettid))), samples(maxSamples) {
        instance = this;
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder before any signal needs it
        struct sigaction action {};
        action.sa_sigaction = &GuiStretchSampler::onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber(), &action, &previous);
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        lastMarkRun.store(std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec);
        lastMark.store(nowNs());
        mark.setInterval(1);
        mark.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mark, &QTimer::timeout, [this] {
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            lastMarkRun.store(std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec);
            lastMark.store(nowNs());
        });
        mark.start();
        watchdog = std::thread([this] { watch(); });
    }
    ~GuiStretchSampler() {
        stopping.store(true);
        if (watchdog.joinable()) watchdog.join();
        sigaction(signalNumber(), &previous, nullptr);
        instance = nullptr;
    }
    GuiStretchSampler(const GuiStretchSampler&) = delete;
    GuiStretchSampler& operator=(const GuiStretchSampler&) = delete;

    // Names the phase the following samples belong to (GUI thread).
    void setPhase(std::string name) {
        std::lock_guard lock(phaseMutex);
        phases.push_back(std::move(name));
        phaseIndex.store(static_cast<int>(phases.size()) - 1);
    }

    // Prints the `count` longest sampled stretches; with `stacks`, every sample's stack.
    void report(int count, bool stacks) {
        stopping.store(true);
        if (watchdog.joinable()) watchdog.join();
        const std::size_t taken = std::min(filled.load(), maxSamples);
        struct Stretch {
            std::int64_t start = 0;
            double ms = 0;
            double ranMs = 0;  // run on a CPU by the last sample
            int phase = -1;
            std::vector<const Sample*> samples;
        };
        std::map<std::int64_t, Stretch> stretches;
        for (std::size_t i = 0; i < taken; ++i) {
            const Sample& s = samples[i];
            if (s.frames <= 0) continue;
            Stretch& stretch = stretches[s.stretchStart];
            stretch.start = s.stretchStart;
            stretch.phase = s.phase;
            stretch.ms = std::max(stretch.ms, (s.stretchEnd > 0 ? s.stretchEnd - s.stretchStart : s.at - s.stretchStart) / 1e6);
            stretch.ranMs = std::max(stretch.ranMs, s.ranNs / 1e6);
            stretch.samples.push_back(&s);
        }
        std::vector<Stretch> longest;
        for (auto& [start, stretch] : stretches) longest.push_back(std::move(stretch));
        std::sort(longest.begin(), longest.end(), [](const Stretch& a, const Stretch& b) { return a.ms > b.ms; });
        std::printf("GUI thread stretches over %.0f ms: %zu sampled (%zu samples); the longest, with where their samples "
                    "were (state R runnable, S asleep, D disk):\n",
                    thresholdNs / 1e6, longest.size(), taken);
        Symbols symbols;
        for (int i = 0; i < count && i < static_cast<int>(longest.size()); ++i) {
            const Stretch& stretch = longest[static_cast<std::size_t>(i)];
            std::string phase;
            {
                std::lock_guard lock(phaseMutex);
                if (stretch.phase >= 0 && stretch.phase < static_cast<int>(phases.size()))
                    phase = phases[static_cast<std::size_t>(stretch.phase)];
            }
            std::printf("  %.1f ms while %s, at least %.1f ms of it running, %zu sample(s):\n", stretch.ms, phase.c_str(),
                        stretch.ranMs, stretch.samples.size());
            std::map<std::string, int> places;  // the sample's own place, its count
            for (const Sample* s : stretch.samples) {
                const std::string place = std::string(1, s->state) + " " + symbols.ownPlace(*s);
                ++places[place];
                if (stacks) {
                    std::printf("    sample (%c):\n", s->state);
                    for (int f = 2; f < s->frames; ++f) std::printf("      %s\n", symbols.name(s->pcs[f]).c_str());
                }
            }
            if (!stacks)
                for (const auto& [place, n] : places) std::printf("    %dx %s\n", n, place.c_str());
        }
    }

private:
    struct Sample {
        std::int64_t stretchStart = 0;
        std::int64_t stretchEnd = 0;  // the mark that ended it, once seen
        std::int64_t at = 0;
        std::int64_t ranNs = 0;  // run on a CPU in the stretch when sampled
        int phase = -1;
        char state = '?';
        int frames = 0;
        std::array<void*, depth> pcs{};
    };

    // Names addresses: exported names through the dynamic linker, the rest of the executable
    // from its symbol table.
    class Symbols {
    public:
        std::string name(void* pc) {
            Dl_info info{};
            if (dladdr(pc, &info) == 0) return "?";
            const auto offset = reinterpret_cast<std::uintptr_t>(pc) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            std::string module = info.dli_fname ? info.dli_fname : "?";
            module = module.substr(module.find_last_of('/') + 1);
            if (module == executableName()) {
                const std::string found = fromTable(offset);
                if (!found.empty()) return found;
            }
            if (info.dli_sname) return demangle(info.dli_sname) + " [" + module + "]";
            char text[64];
            std::snprintf(text, sizeof text, "+0x%zx", static_cast<std::size_t>(offset));
            return module + text;
        }
        // The innermost frame, and the innermost in the application's own code with its caller
        // (`main`: the thread was in the event loop itself).
        std::string ownPlace(const Sample& s) {
            std::string place = s.frames > 2 ? shorten(name(s.pcs[2])) : "?";
            for (int f = 2; f < s.frames; ++f) {
                const std::string n = name(s.pcs[f]);
                if (n.find("brivel::") != std::string::npos || n.find("main") == 0) {
                    if (f > 2) place += "  in  " + shorten(n);
                    if (f + 1 < s.frames) place += "  <-  " + shorten(name(s.pcs[f + 1]));
                    break;
                }
            }
            return place;
        }

    private:
        static std::string shorten(std::string n) {
            if (n.size() > 110) n = n.substr(0, 107) + "...";
            return n;
        }
        static std::string demangle(const char* mangled) {
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                               &std::free);
            return status == 0 && plain ? plain.get() : mangled;
        }
        static std::string executableName() {
            char path[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
            std::string p(path, n > 0 ? static_cast<std::size_t>(n) : 0);
            return p.substr(p.find_last_of('/') + 1);
        }
        std::string fromTable(std::uintptr_t offset) {
            if (!loaded) {
                loaded = true;
                char path[4096] = {};
                if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0) return {};
                const std::string command = std::string("nm -C -n --defined-only '") + path + "' 2>/dev/null";
                if (FILE* pipe = popen(command.c_str(), "r")) {
                    char line[8192];
                    while (std::fgets(line, sizeof line, pipe)) {
                        char* end = nullptr;
                        const unsigned long long address = std::strtoull(line, &end, 16);
                        if (!end || std::strlen(end) < 4) continue;
                        std::string rest(end + 3);
                        if (!rest.empty() && rest.back() == '\n') rest.pop_back();
                        table.emplace_back(static_cast<std::uintptr_t>(address), rest);
                    }
                    pclose(pipe);
                }
            }
            const auto after = std::upper_bound(table.begin(), table.end(), offset,
                                                [](std::uintptr_t o, const auto& entry) { return o < entry.first; });
            if (after == table.begin()) return {};
            return std::prev(after)->second;
        }
        bool loaded = false;
        std::vector<std::pair<std::uintptr_t, std::string>> table;
    };

    static int signalNumber() { return SIGRTMIN + 5; }
    static std::int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void onSignal(int, siginfo_t*, void*) {
        GuiStretchSampler* self = instance;
        if (!self) return;
        const std::size_t slot = self->slot.load();
        if (slot < maxSamples) self->samples[slot].frames = backtrace(self->samples[slot].pcs.data(), depth);
        self->answered.store(true);
    }

    char guiState() const {
        char path[96];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(guiThread));
        FILE* f = std::fopen(path, "r");
        if (!f) return '?';
        char text[512] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        const char* close = std::strrchr(text, ')');  // the name may hold spaces
        return close && close + 2 < text + n ? close[2] : '?';
    }
    // Nanoseconds the GUI thread has run on a CPU so far.
    std::int64_t guiRunNs() const {
        char path[96];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(guiThread));
        FILE* f = std::fopen(path, "r");
        if (!f) return 0;
        long long ran = 0;
        if (std::fscanf(f, "%lld", &ran) != 1) ran = 0;
        std::fclose(f);
        return ran;
    }

    void watch() {
        std::int64_t sampledStretch = 0;
        std::vector<std::size_t> openSamples;  // of the stretch being sampled
        while (!stopping.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::int64_t now = nowNs();
            const std::int64_t last = lastMark.load();
            if (sampledStretch != 0 && last != sampledStretch) {
                for (std::size_t i : openSamples) samples[i].stretchEnd = last;
                openSamples.clear();
                sampledStretch = 0;
            }
            if (now - last < thresholdNs) continue;
            const std::size_t index = filled.load();
            if (index >= maxSamples) continue;
            const char state = guiState();
            const std::int64_t ran = guiRunNs() - lastMarkRun.load();
            if (state == 'R' && ran < 4'000'000) continue;  // waiting for a CPU, mostly
            Sample& s = samples[index];
            s.stretchStart = last;
            s.at = now;
            s.ranNs = ran;
            s.phase = phaseIndex.load();
            s.state = state;
            answered.store(false);
            slot.store(index);
            syscall(SYS_tgkill, getpid(), guiThread, signalNumber());
            // The thread answers once it runs again; a thread waiting for a CPU answers late.
            for (int i = 0; i < 200 && !answered.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!answered.load()) continue;  // not answered in 20 ms: the slot is reused
            slot.store(maxSamples);
            filled.store(index + 1);
            sampledStretch = last;
            openSamples.push_back(index);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static inline GuiStretchSampler* instance = nullptr;
    const std::int64_t thresholdNs;
    const pid_t guiThread;
    struct sigaction previous {};
    std::vector<Sample> samples;
    std::atomic<std::size_t> slot{maxSamples};
    std::atomic<std::size_t> filled{0};
    std::atomic<bool> answered{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> lastMark{0};
    std::atomic<std::int64_t> lastMarkRun{0};  // the GUI thread's run time at that mark
    std::atomic<int> phaseIndex{-1};
    std::mutex phaseMutex;  // guards phases
    std::vector<std::string> phases;
    QTimer mark;
    std::thread watchdog;
};

}  // namespace brivel::bench
