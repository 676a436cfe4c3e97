/*
 * Writes a whole buffer to a descriptor, calling write() again for whatever part the last call
 * left unwritten.
 */
#include "PosixFile.h"

#include <cerrno>
#include <unistd.h>

namespace brivel {

bool PosixFile::writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            // An interrupting signal retries the same remainder instead of failing.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace brivel
