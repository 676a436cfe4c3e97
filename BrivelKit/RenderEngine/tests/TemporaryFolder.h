/*
 * Creates a randomly named folder in the system temporary directory on construction and deletes it
 * with everything in it on destruction; copying is deleted so only one object ever removes the
 * folder.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <random>
#include <string>

namespace brivel::test {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("brivel-render-test-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
    }
    ~TemporaryFolder() {
        // Removal errors are discarded so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }

private:
    std::filesystem::path folder;
};

}  // namespace brivel::test
