#pragma once
// The one way a folder of a project package is made ready for writing.
//
// What the system writes into a package (caches in "derived", appended takes
// in "takes") is confined like what it reads: the folder must resolve inside
// the package (PackagePath) and be a real folder there; it is created when
// missing. A folder that is a symbolic link leading out of the package, or a
// file in its place, is refused, so nothing is ever written beside it.

#include <filesystem>
#include <string>

namespace brivel {

struct PackageFolder {
    // The folder `name` (a path relative to `package`), resolved and existing.
    // Throws std::filesystem::filesystem_error when it lies outside the
    // package (operation_not_permitted), is not a folder (not_a_directory),
    // or cannot be created.
    static std::filesystem::path prepare(const std::filesystem::path& package, const std::string& name);
};

}  // namespace brivel
