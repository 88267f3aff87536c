/*
 * Makes a uniquely named file with mkostemp, writes through its descriptor and unlinks it by path,
 * so create must succeed before write; close ends writing but leaves the file and its path in
 * place.
 */
#include "dialog/private_temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

KvGeoPrivateTempFile::~KvGeoPrivateTempFile() { remove(); }

bool KvGeoPrivateTempFile::create(const char* prefix) {
    remove();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp makes the file, mode 0600, under a name that did not exist.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    m_fd = fd;
    m_path = pattern;
    return true;
}

bool KvGeoPrivateTempFile::write(const void* bytes, size_t size) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        // A signal can interrupt the call before it takes a byte, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool KvGeoPrivateTempFile::close() {
    if (m_fd < 0) return !m_path.empty();
    const int fd = m_fd;
    // Cleared before closing, so remove cannot close the same descriptor number again, even when
    // this close fails.
    m_fd = -1;
    return ::close(fd) == 0;
}

void KvGeoPrivateTempFile::remove() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}
