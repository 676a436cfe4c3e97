#pragma once
// Files replaced so that a crash or a power loss leaves either the old content
// or the new one, never a mix.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brivel {

struct DurableFile {
    // Writes `bytes` as `folder`/`fileName` (mode 0644): a temporary file
    // beside the target is written, flushed, renamed over the target, and then
    // the folder is flushed. Any failure before the rename removes the
    // temporary file and leaves the target as it was. Only a failure to flush
    // the folder comes after the rename: it is still thrown, since the new
    // content is then in place but might not survive a power loss.
    // Throws std::filesystem::filesystem_error naming the target.
    // Flush::skipped replaces the file just as atomically but flushes neither it
    // nor the folder: for files that nobody keeps past a power loss (a package
    // removed moments later), where each flush only costs waiting on the disk.
    enum class Flush { toDisk, skipped };
    static void write(const std::filesystem::path& folder, const std::string& fileName, const std::string& bytes,
                      Flush flush = Flush::toDisk);

    // Several documents of one folder, each replaced as by write(), with their
    // files flushed side by side and the folder once, after the last rename:
    // the cost of about one write instead of one per document. The renames go
    // in the given order; a failure before them leaves every target as it was,
    // a failure to rename one leaves those before it replaced.
    struct Document {
        std::string fileName;
        std::string_view bytes;  // held by the caller until the write returns
    };
    static void writeTogether(const std::filesystem::path& folder, const std::vector<Document>& documents,
                              Flush flush = Flush::toDisk);
};

}  // namespace brivel
