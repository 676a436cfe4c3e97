#pragma once
// Why a file could not be written, as a clause in the interface language to follow a colon: our
// own words for the file system's common refusals (a folder in the file's place, no permission, a
// full or read-only disk, a folder gone). The C library's text follows the desktop's language, not
// the interface's, and is for the log only.

#include <QString>

#include <exception>

namespace brivel {

struct FileErrorMessage {
    // "the disk is full" / "на диске нет свободного места".
    static QString reason(const std::exception& error);
    static QString reason(const std::exception_ptr& error);
};

}  // namespace brivel
