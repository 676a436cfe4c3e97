/*
 * Resolves a folder name inside the package and creates it together with any missing parents. It
 * then uses symlink_status to check that the path itself is a directory and not a link, and that
 * resolving the name again gives the same path. Every refusal throws filesystem_error naming
 * package/name.
 */
#include "PackageFolder.h"

#include "EditModel/PackagePath.h"

#include <optional>
#include <system_error>

namespace brivel {

namespace fs = std::filesystem;

fs::path PackageFolder::prepare(const fs::path& package, const std::string& name) {
    const std::optional<fs::path> folder = PackagePath::resolve(package, name);
    if (!folder)
        throw fs::filesystem_error("folder lies outside the package", package / name,
                                   std::make_error_code(std::errc::operation_not_permitted));
    std::error_code error;
    // An existing directory is not an error here, so a folder left by an earlier run is reused.
    fs::create_directories(*folder, error);
    if (error) throw fs::filesystem_error("cannot create folder", package / name, error);
    // Checked again once it exists: no link may have been put in its place since.
    const fs::file_status status = fs::symlink_status(*folder, error);
    // symlink_status does not follow the last component, so a link put in the folder's place is
    // not a directory and is refused. Resolving again catches a change further up the path.
    if (error || status.type() != fs::file_type::directory || PackagePath::resolve(package, name) != folder)
        throw fs::filesystem_error("folder is not a folder inside the package", package / name,
                                   std::make_error_code(std::errc::not_a_directory));
    return *folder;
}

}  // namespace brivel
