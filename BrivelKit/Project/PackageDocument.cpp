/*
 * Reads package documents by resolving the name through PackagePath and opening the result with
 * flags that refuse a final link and never block. fstat then confirms a regular file within the
 * limit, and the file is read in 64 KiB pieces. parse() and cursorTimeline() read with their
 * shape's byte limit, then decode and prefix any JSON error with the document's name. Every read
 * failure throws filesystem_error naming package/name as given rather than the resolved path.
 */
#include "PackageDocument.h"

#include "EditModel/PackagePath.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brivel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& file, std::error_code error) {
    throw fs::filesystem_error(what, file, error);
}

// Owns one file descriptor and closes it when destroyed, so every throw after open releases it.
// Copying is deleted so it is never closed twice, and a negative value is held without being
// closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

}  // namespace

std::string PackageDocument::read(const fs::path& package, const std::string& name, std::uintmax_t limit) {
    const fs::path named = package / name;
    const std::optional<fs::path> file = PackagePath::resolve(package, name);
    if (!file) fail("document lies outside the package", named, std::make_error_code(std::errc::operation_not_permitted));

    // The resolved path holds no link any more: O_NOFOLLOW keeps one put there since out.
    const Descriptor fd(::open(file->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) fail("cannot open document", named, std::error_code(errno, std::generic_category()));
    // The check runs on the open descriptor, so the file checked is the file read, even if the
    // path changes afterwards.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("cannot read document", named, std::error_code(errno, std::generic_category()));
    if (!S_ISREG(info.st_mode))
        fail("document is not a regular file", named, std::make_error_code(std::errc::invalid_argument));
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        fail("document is too large", named, std::make_error_code(std::errc::file_too_large));

    std::string bytes;
    // The reservation is bounded by the limit, which was checked just above.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read of zero bytes is end of file.
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried rather than failing.
            if (errno == EINTR) continue;
            fail("cannot read document", named, std::error_code(errno, std::generic_category()));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() > limit) fail("document is too large", named, std::make_error_code(std::errc::file_too_large));
    }
    return bytes;
}

Json PackageDocument::parse(const fs::path& package, const std::string& name, const Shape& shape) {
    const std::string bytes = read(package, name, shape.maximumBytes);
    try {
        return JsonReader::parse(bytes, shape.json);
    } catch (const JsonDecodingError& error) {
        // Only decoding errors are renamed; any other exception passes through unchanged.
        throw JsonDecodingError(name + ": " + error.what());
    }
}

CursorTimeline PackageDocument::cursorTimeline(const fs::path& package, const std::string& name) {
    const std::string bytes = read(package, name, cursorTrack.maximumBytes);
    try {
        // Same path as parse(), but decoded straight into a CursorTimeline under the cursorTrack
        // shape.
        return CursorTimeline::parse(bytes, cursorTrack.json);
    } catch (const JsonDecodingError& error) {
        throw JsonDecodingError(name + ": " + error.what());
    }
}

}  // namespace brivel
