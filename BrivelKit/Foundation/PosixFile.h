#pragma once
// Small helpers over POSIX file descriptors for the code that writes files itself.

#include <string_view>

namespace brivel {

struct PosixFile {
    // Writes all of `bytes` to `fd`, retrying short writes and interruptions;
    // false with errno set when a write fails.
    static bool writeAll(int fd, std::string_view bytes);
};

}  // namespace brivel
