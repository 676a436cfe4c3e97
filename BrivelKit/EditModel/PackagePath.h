#pragma once
// Confines a path read from a project document to its package.
//
// Documents (project.json, edit.json, recording.json ...) name files by paths
// relative to the package directory: chunk files, single track files, screen
// continuations, media edit files, background images. A package may come from
// anywhere, so such a path is untrusted input. Every reader that opens a path
// taken from a document goes through PackagePath::resolve and treats "no
// value" as a missing file; no reader joins package and document path itself.

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

struct PackagePath {
    // The file `relativePath` names inside `packageDirectory`, resolved (symbolic
    // links followed where they exist), or no value when the path is empty,
    // absolute or holds a NUL byte, names the package itself, climbs above the
    // package with "..", or resolves (through links) to a place outside the
    // package. A ".." that stays inside is fine: "assets/../bg.png" is bg.png.
    // The file need not exist.
    static std::optional<std::filesystem::path> resolve(const std::filesystem::path& packageDirectory,
                                                        const std::string& relativePath);
};

}  // namespace brivel
