/*
 * Keeps one root folder per process, holding the rewritten input file and a tmp subfolder.
 * setUpFolders must run first, since the other functions use the paths it stores.
 */
#include "fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

std::string g_root, g_temp, g_input;

void removeRoot() {
    // The error_code overload keeps a failed removal from throwing during exit.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

}  // namespace

void setUpFolders() {
    if (!g_root.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "mappix-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) std::abort();
    g_root = pattern;
    g_temp = g_root + "/tmp";
    std::filesystem::create_directory(g_temp);
    ::setenv("TMPDIR", g_temp.c_str(), 1);
    // abort skips atexit handlers, so the folders then stay on disk.
    std::atexit(removeRoot);
}

const std::string& writeInput(const uint8_t* data, size_t size, const char* extension) {
    g_input = g_root + "/input" + extension;
    const int fd = ::open(g_input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (size > 0) {
        // write may take fewer bytes than asked; the loop sends the rest.
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
    // The next call changes this same string.
    return g_input;
}

void requireEmptyTemporaryFolder() {
    if (!std::filesystem::is_empty(g_temp)) {
        std::fprintf(stderr, "a temporary file was left in %s\n", g_temp.c_str());
        std::abort();
    }
}

}  // namespace fuzz
