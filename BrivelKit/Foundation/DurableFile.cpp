#include "DurableFile.h"

#include "PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <utility>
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
    writeTogether(folder, {{fileName, bytes}}, flush);
}

void DurableFile::writeTogether(const fs::path& folder, const std::vector<Document>& documents, Flush flush) {
    struct Temporary {
        fs::path target;
        std::string path;
        int fd = -1;
    };
    std::vector<Temporary> temporaries;
    temporaries.reserve(documents.size());
    // Every temporary file not yet renamed goes, and the error names `target`.
    const auto discard = [&](const fs::path& target, const char* operation, int error) {
        for (Temporary& t : temporaries) {
            if (t.fd >= 0) ::close(t.fd);
            if (!t.path.empty()) ::unlink(t.path.c_str());
        }
        throwFileError(operation, target, error);
    };

    for (const Document& document : documents) {
        Temporary& t = temporaries.emplace_back();
        t.target = folder / document.fileName;
        std::string temporaryName(".");
        temporaryName.append(document.fileName).append(".tmp-XXXXXX");
        std::string path = (folder / temporaryName).string();
        t.fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (t.fd < 0) discard(t.target, "cannot create a temporary document", errno);
        t.path = std::move(path);
        if (::fchmod(t.fd, 0644) != 0 || !PosixFile::writeAll(t.fd, document.bytes))
            discard(t.target, "cannot write the document", errno);
    }

    if (flush == Flush::toDisk) {
        // Side by side: the file system then commits the files' flushes together,
        // where one after the other each waits for a commit of its own.
        std::vector<int> errors(temporaries.size(), 0);
        {
            std::vector<std::future<void>> others;
            const auto flushOne = [&](std::size_t i) {
                if (::fsync(temporaries[i].fd) != 0) errors[i] = errno;
            };
            for (std::size_t i = 1; i < temporaries.size(); ++i) {
                try {
                    others.push_back(std::async(std::launch::async, flushOne, i));
                } catch (const std::system_error&) {
                    flushOne(i);  // no thread to spare: flushed here, one after the other
                }
            }
            if (!temporaries.empty()) flushOne(0);
        }  // the others' flushes have ended
        for (std::size_t i = 0; i < temporaries.size(); ++i)
            if (errors[i] != 0) discard(temporaries[i].target, "cannot write the document", errors[i]);
    }
    for (Temporary& t : temporaries) {
        const int fd = std::exchange(t.fd, -1);
        if (::close(fd) != 0) discard(t.target, "cannot write the document", errno);
    }
    // In the given order; a failure leaves the documents before it replaced.
    for (Temporary& t : temporaries) {
        if (::rename(t.path.c_str(), t.target.c_str()) != 0) discard(t.target, "cannot replace the document", errno);
        t.path.clear();
    }
    if (flush == Flush::toDisk && !temporaries.empty()) syncDirectory(folder, temporaries.back().target);
}

}  // namespace brivel
