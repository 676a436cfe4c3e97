#pragma once
// Helpers shared by the tests of Foundation and of the modules above it: a
// scratch folder, a settable clock, whole-file reads and writes.

#include "Foundation/IsoDate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace brivel::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brivel-test.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(SystemTime time) : time(time) {}
    SystemTime now() const override { return time.load(); }
    void set(SystemTime t) { time.store(t); }

private:
    std::atomic<SystemTime> time;
};

inline SystemTime timeFromIso(const char* text) { return *IsoDate::parse(text); }

inline std::string readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeWholeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace brivel::testing
