#include "platform/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/last_error.h"

namespace platform {

bool isUrlPath(const std::string& path) {
    // RFC 3986: a scheme is a letter followed by letters, digits, '+', '-' or '.'.
    if (path.empty() || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    size_t i = 1;
    while (i < path.size()) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        ++i;
    }
    return i >= 2 && i < path.size() && path[i] == ':';
}

int openLocalFile(const std::string& path, uint32_t* error) {
    auto fail = [error](uint32_t code) {
        if (error) *error = code;
        return -1;
    };
    if (path.empty() || isUrlPath(path)) return fail(kErrorInvalidArgument);
    // Non-blocking, so that opening a pipe does not wait for a writer; regular files read
    // the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(errorFromErrno(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(kErrorInvalidArgument);
    }
    if (error) *error = kErrorSuccess;
    return fd;
}

uint32_t readLocalFile(int fd, size_t maxBytes, std::vector<char>& out) {
    out.clear();
    if (maxBytes == SIZE_MAX) --maxBytes;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        // One byte past the limit tells a file of exactly maxBytes from a longer one.
        const size_t room = maxBytes + 1 - out.size();
        const size_t want = room < kChunk ? room : kChunk;
        const size_t had = out.size();
        try {
            out.resize(had + want);
        } catch (const std::bad_alloc&) {
            out.clear();
            return kErrorOutOfMemory;
        }
        ssize_t n;
        do {
            n = ::read(fd, out.data() + had, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            out.clear();
            return kErrorReadFault;
        }
        out.resize(had + static_cast<size_t>(n));
        if (out.size() > maxBytes) {
            out.clear();
            return kErrorFileTooLarge;
        }
        if (n == 0) return kErrorSuccess;
    }
}

}  // namespace platform
