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

}  // namespace

std::optional<fs::path> PackagePath::resolve(const fs::path& packageDirectory, const std::string& relativePath) {
    if (relativePath.empty() || relativePath.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(relativePath);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    for (const fs::path& part : relative)
        if (part == "..") return std::nullopt;

    std::error_code error;
    const fs::path root = fs::weakly_canonical(packageDirectory, error);
    if (error || root.empty()) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(root / relative, error);
    if (error) return std::nullopt;

    // Both are absolute and normal now: the file lies inside when the package's
    // components are a strict prefix of its own.
    const std::vector<fs::path> rootParts = components(root);
    const std::vector<fs::path> resolvedParts = components(resolved);
    if (resolvedParts.size() <= rootParts.size()) return std::nullopt;
    for (std::size_t i = 0; i < rootParts.size(); ++i)
        if (rootParts[i] != resolvedParts[i]) return std::nullopt;
    return resolved;
}

}  // namespace brivel
