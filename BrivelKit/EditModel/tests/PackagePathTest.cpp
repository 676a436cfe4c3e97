/*
 * Checks that PackagePath::resolve maps a relative path onto the canonical location inside a
 * package directory, or returns nullopt. Each test gets a fresh temporary folder holding the
 * package and a file beside it. Symlinks made inside the package can point out of it, and resolve
 * must follow them before deciding containment. Paths to files not yet written are still resolved
 * when they stay inside.
 */
#include "EditModel/PackagePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// A temporary folder holding a package "demo.brivelproj" and a secret file beside it.
class PackagePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps concurrent or leftover runs from sharing a folder.
        base = fs::temp_directory_path() / ("brivel-packagepath-" + std::to_string(std::random_device{}()));
        package = base / "demo.brivelproj";
        fs::create_directories(package / "takes" / "ab12");
        // Each temporary ofstream writes one byte and closes at the end of the statement, so the
        // files exist before canonical runs.
        std::ofstream(package / "screen.mp4") << "x";
        std::ofstream(base / "secret.txt") << "s";
        // Canonicalising after creation makes the expectations compare equal to resolve's results,
        // which are expressed from the real package path even when the temporary folder is reached
        // through a symlink.
        base = fs::canonical(base);
        package = fs::canonical(package);
    }
    // remove_all deletes the folder, the package and any symlinks a test added.
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    fs::path package;
};

TEST_F(PackagePathTest, RefusesPathsThatLeaveThePackage) {
    fs::create_directory_symlink(base, package / "up");
    fs::create_symlink(base / "secret.txt", package / "secret-link.mp4");
    // A relative link target is read from the link's own folder, so takes/../../secret.txt lands
    // on the file beside the package.
    fs::create_symlink("../../secret.txt", package / "takes" / "relative-link.mp4");
    struct Case { const char* name; std::string path; };
    const Case cases[] = {
        {"parent", "../x"},
        {"parent in the middle", "takes/../../secret.txt"},
        {"parent into a sibling package", "../other.brivelproj/screen.mp4"},
        {"absolute", "/etc/passwd"},
        {"absolute into the package", (package / "screen.mp4").string()},
        {"empty", ""},
        {"the package itself", "."},
        {"the package itself with a slash", "./"},
        {"symlinked directory leaving", "up/secret.txt"},
        {"symlinked file leaving", "secret-link.mp4"},
        {"relative symlink leaving", "takes/relative-link.mp4"},
        {"embedded NUL", std::string("screen.mp4\0/x", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackagePath::resolve(package, c.path), std::nullopt);
    }
}

TEST_F(PackagePathTest, ResolvesFilesInsideThePackage) {
    fs::create_symlink("screen.mp4", package / "alias.mp4");
    struct Case { const char* name; std::string path; fs::path expected; };
    // Parent steps are accepted when the final location is inside, even one that leaves and
    // re-enters by the package's own name, and a missing final file or folder does not cause
    // refusal.
    const Case cases[] = {
        {"top-level file", "screen.mp4", package / "screen.mp4"},
        {"not yet written", "takes/ab12/screen-0001.mp4", package / "takes/ab12/screen-0001.mp4"},
        {"dot components", "./takes/./ab12/x.m4a", package / "takes/ab12/x.m4a"},
        {"symlink that stays inside", "alias.mp4", package / "screen.mp4"},
        {"parent that stays inside", "takes/../screen.mp4", package / "screen.mp4"},
        {"parent of a file not yet made", "takes/ab12/../ab12/new.mp4", package / "takes/ab12/new.mp4"},
        {"out and back in by name", "../demo.brivelproj/screen.mp4", package / "screen.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackagePath::resolve(package, c.path), c.expected);
    }
}

TEST_F(PackagePathTest, PackageReachedThroughASymlinkStillContains) {
    const fs::path link = base / "link.brivelproj";
    fs::create_directory_symlink(package, link);
    // Reached through the link, the result is still written under the canonical package path.
    EXPECT_EQ(PackagePath::resolve(link, "screen.mp4"), package / "screen.mp4");
    EXPECT_EQ(PackagePath::resolve(link, "../secret.txt"), std::nullopt);
    // A sibling whose name extends the package's is still outside it.
    fs::create_directory(base / "demo.brivelproj-evil");
    fs::create_directory_symlink(base / "demo.brivelproj-evil", package / "evil");
    // Containment is checked by path component, not by string prefix, so "demo.brivelproj-evil" is
    // outside "demo.brivelproj".
    EXPECT_EQ(PackagePath::resolve(package, "evil/x.mp4"), std::nullopt);
}

}  // namespace
}  // namespace brivel
