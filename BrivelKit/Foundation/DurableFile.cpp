#include "DurableFile.h"

#include "PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brivel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwFileError(const char* operation, const fs::path& file, int error) {
    throw fs::filesystem_error(operation, file, std::error_code(error, std::generic_category()));
}

// Flushes a directory's entries (a rename inside it) to disk. File systems
// that cannot sync a directory answer EINVAL; there is nothing more to do then.
void syncDirectory(const fs::path& directory, const fs::path& document) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throwFileError("cannot open the document's folder to flush it", document, errno);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        throwFileError("cannot flush the document's folder", document, error);
    }
    ::close(fd);
}

}  // namespace

void DurableFile::write(const fs::path& folder, const std::string& fileName, const std::string& bytes, Flush flush) {
    const fs::path target = folder / fileName;

    std::string temporaryName(".");
    temporaryName.append(fileName).append(".tmp-XXXXXX");
    std::string temporary = (folder / temporaryName).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throwFileError("cannot create a temporary document", target, errno);
    const auto discard = [&](const char* operation, int error) {
        ::unlink(temporary.c_str());
        throwFileError(operation, target, error);
    };
    if (::fchmod(fd, 0644) != 0 || !PosixFile::writeAll(fd, bytes) || (flush == Flush::toDisk && ::fsync(fd) != 0)) {
        const int error = errno;
        ::close(fd);
        discard("cannot write the document", error);
    }
    if (::close(fd) != 0) discard("cannot write the document", errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) discard("cannot replace the document", errno);
    if (flush == Flush::toDisk) syncDirectory(folder, target);
}

}  // namespace brivel
