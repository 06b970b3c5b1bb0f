#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

// Whole messages between the program and a helper process: a short read or write is continued, an interrupted one
// retried; false at the end of the stream or on an error. Plain C++, for the helper programs too.
namespace HelperStream {

// Moves `size` bytes through `transfer` (::read or ::write), continuing a short transfer and retrying an
// interrupted one.
template <typename Byte, typename Transfer>
inline bool transferFully(int fd, Byte *bytes, size_t size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

inline bool readFully(int fd, void *buffer, size_t size)
{
    return transferFully(fd, static_cast<char *>(buffer), size, ::read);
}

inline bool writeFully(int fd, const void *buffer, size_t size)
{
    return transferFully(fd, static_cast<const char *>(buffer), size, ::write);
}

} // namespace HelperStream
