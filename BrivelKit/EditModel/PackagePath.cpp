#include "PackagePath.h"

#include <system_error>
#include <vector>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// The non-empty components of a path ("a/b/" and "a/b" both give {"a", "b"}).
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const fs::path& part : p)
        if (!part.empty()) out.push_back(part);
    return out;
}

// Whether `file` lies below `root` (both absolute and normal): the root's
// components are a strict prefix of the file's.
bool strictlyInside(const fs::path& root, const fs::path& file) {
    const std::vector<fs::path> rootParts = components(root);
    const std::vector<fs::path> fileParts = components(file);
    if (fileParts.size() <= rootParts.size()) return false;
    for (std::size_t i = 0; i < rootParts.size(); ++i)
        if (rootParts[i] != fileParts[i]) return false;
    return true;
}

}  // namespace

std::optional<fs::path> PackagePath::resolve(const fs::path& packageDirectory, const std::string& relativePath) {
    if (relativePath.empty() || relativePath.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(relativePath);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;

    std::error_code error;
    const fs::path root = fs::weakly_canonical(packageDirectory, error);
    if (error || root.empty()) return std::nullopt;
    // Taken as text first: "assets/../bg.png" names bg.png in the package, while a
    // ".." that climbs out of the package is refused before the disk is asked.
    const fs::path named = (root / relative).lexically_normal();
    if (!strictlyInside(root, named)) return std::nullopt;
    // Then on disk: symbolic links along the way are followed, so a link that
    // points out of the package is refused like a ".." that does.
    const fs::path resolved = fs::weakly_canonical(named, error);
    if (error) return std::nullopt;

    if (!strictlyInside(root, resolved)) return std::nullopt;
    return resolved;
}

}  // namespace brivel
