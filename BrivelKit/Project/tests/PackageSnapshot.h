#pragma once
// Every entry under a folder with its bytes, to show that an operation left a
// package exactly as it was.

#include "TestSupport.h"

#include <filesystem>
#include <map>
#include <string>

namespace brivel::testing {

// Relative path -> content; folders map to "<dir>", symbolic links to "<link>" + target.
inline std::map<std::string, std::string> snapshotOf(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink()) entries[name] = "<link>" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) entries[name] = "<dir>";
        else entries[name] = readWholeFile(it->path());
    }
    return entries;
}

}  // namespace brivel::testing
