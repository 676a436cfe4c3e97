#pragma once
// Turns a stored background picture reference into the local file to load.
//
// The reference comes from edit.json, and a project may come from anywhere, so
// only local files are ever given back: a path inside the package (through
// PackagePath), or an absolute local path that the user picked, written as a
// path or as a "file:" URL. Any other URL scheme (web, data, ...) gives nothing:
// opening a project never makes preview or export fetch from the network.

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

struct BackgroundImageReference {
    // Blanks and line breaks around the reference are ignored. The file need not
    // exist; a caller that loads it handles a missing file itself.
    //   "assets/backgrounds/sky.png"   -> <package>/assets/backgrounds/sky.png
    //   "/home/u/x/../bg.png"          -> /home/u/bg.png (normalized)
    //   "file:///home/u/my%20bg.png"   -> /home/u/my bg.png
    //   "../x.png", "https://..."      -> nothing
    static std::optional<std::filesystem::path> resolve(const std::optional<std::string>& reference,
                                                        const std::filesystem::path& projectDirectory);
};

}  // namespace brivel
