#pragma once
// The one way a document of a project package is read.
//
// A package may come from anywhere, so a document is opened only when it is a
// regular file inside the package: its name is confined like every name taken
// from a document (PackagePath; a symbolic link that stays inside is
// followed, one that leaves is refused), it is opened without blocking (a FIFO
// or a device never stalls the reader) and read up to a size no real document
// reaches. Anything else fails with a filesystem_error naming the file.

#include <cstdint>
#include <filesystem>
#include <string>

namespace brivel {

struct PackageDocument {
    // Larger than the cursor track of the longest take.
    static constexpr std::uintmax_t maximumBytes = 256u * 1024 * 1024;

    // The whole content of the document `name` (a path relative to `package`).
    // Throws std::filesystem::filesystem_error when it cannot be read: missing
    // or unreadable (the system's error), outside the package
    // (operation_not_permitted), not a regular file (invalid_argument), or
    // larger than maximumBytes (file_too_large).
    static std::string read(const std::filesystem::path& package, const std::string& name);
};

}  // namespace brivel
