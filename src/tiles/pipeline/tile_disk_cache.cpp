#include "tiles/pipeline/tile_disk_cache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr int kFolderAttempts = 5;
constexpr int kNameLength = 20;

std::mutex g_creationLock;
KvGeoTileDiskCache* g_cache = nullptr;

std::string nativePath(const KvString& path) { return toUtf8(path); }

}  // namespace

KvString randomFolderName() {
    // Seeded from the system's entropy as well as the clock: processes started in the same
    // second would otherwise try the same names one after the other. A forked child seeds
    // anew, or it would repeat its parent's names.
    auto seeded = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(std::time(nullptr)),
                           static_cast<unsigned>(::getpid())};
        return std::mt19937(seed);
    };
    static std::mt19937 generator = seeded();
    static pid_t seededIn = ::getpid();
    if (seededIn != ::getpid()) {
        generator = seeded();
        seededIn = ::getpid();
    }
    static std::uniform_int_distribution<int> letters(0, 25);
    KvString name;
    for (int i = 0; i < kNameLength; ++i) name.push_back(static_cast<wchar_t>(L'A' + letters(generator)));
    return name;
}

KvString userTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return fromUtf8(dir);
    return L"/tmp";
}

KvString joinPath(const KvString& folder, const KvString& name) {
    if (folder.empty()) return name;
    if (folder.back() == L'/') return folder + name;
    return folder + L"/" + name;
}

bool createTempDirectoryIn(const KvString& parent, KvString& folder) {
    if (parent.empty()) return false;
    const KvString path = joinPath(parent, randomFolderName());
    // mkdir fails on any existing name (also a symbolic link), so only a folder made here is used.
    if (::mkdir(nativePath(path).c_str(), 0700) != 0) return false;
    folder = path;
    return true;
}

bool createTempDirectory(KvString& folder) { return createTempDirectoryIn(userTempFolder(), folder); }

bool removeDirectory(const KvString& folder) {
    if (folder.empty()) return false;
    const std::string dirPath = nativePath(folder);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) return false;
    std::vector<std::string> files;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) continue;
        files.push_back(name);
    }
    const int dirFd = ::dirfd(dir);
    bool allDeleted = true;
    // Every file gets its try, so one file held by another program leaves as little as possible.
    for (const std::string& name : files)
        if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) allDeleted = false;
    ::closedir(dir);
    if (!allDeleted) return false;
    return ::rmdir(dirPath.c_str()) == 0;
}

namespace {

bool isCacheFolderName(const char* name) {
    int length = 0;
    for (; name[length]; ++length)
        if (name[length] < 'A' || name[length] > 'Z') return false;
    return length == kNameLength;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the folder's lock file and locks it for the life of the descriptor. The file gets its
// name only once it is locked, so a lock file that can be taken always belongs to a dead owner.
int lockCacheFolder(const std::string& folder) {
    const std::string unnamed = folder + "/" + kTileCacheLockFileName + "~";
    const int fd = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(unnamed.c_str(), (folder + "/" + kTileCacheLockFileName).c_str()) != 0) {
        ::unlink(unnamed.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// kDamaged: the name no longer holds the regular file of the size stored, or it cannot be read.
enum class ReadResult { kOk, kDamaged };

ReadResult readTileFile(const std::string& path, uint32_t expected, std::unique_ptr<KvGeoMemoryStream>& out) {
    // Looked at before it is opened: a FIFO, a device or a link is never opened at all.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::kDamaged;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > tiles_settings::kMaxTileBytes ||
        static_cast<uint64_t>(st.st_size) != expected)
        return ReadResult::kDamaged;
    // Without blocking and without following links, in case the name changed since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadResult::kDamaged;
    FdCloser closer{fd};
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev || opened.st_size != st.st_size)
        return ReadResult::kDamaged;
    std::unique_ptr<KvGeoMemoryStream> stream(new (std::nothrow) KvGeoMemoryStream(expected));
    if (!stream || (expected && stream->getCapacity() < expected)) return ReadResult::kDamaged;
    // Straight into the stream through a small buffer: the tile is in memory once, and a file
    // that grew past its size is noticed by the one byte more that is asked for.
    char buffer[64 * 1024];
    uint64_t done = 0;
    for (;;) {
        const uint64_t want = std::min<uint64_t>(sizeof buffer, uint64_t(expected) + 1 - done);
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::kDamaged;
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
        if (done > expected) return ReadResult::kDamaged;
        if (stream->appendData(buffer, static_cast<unsigned>(n)) != static_cast<unsigned>(n)) return ReadResult::kDamaged;
    }
    if (done != expected) return ReadResult::kDamaged;
    out = std::move(stream);
    return ReadResult::kOk;
}

bool writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // EFBIG past a file-size limit (the host ignores SIGXFSZ), ENOSPC on a full disk.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int removeAbandonedCacheFolders(const KvString& parent) {
    if (parent.empty()) return 0;
    const std::string parentPath = nativePath(parent);
    DIR* dir = ::opendir(parentPath.c_str());
    if (!dir) return 0;
    std::vector<std::string> candidates;
    const uid_t me = ::geteuid();
    while (dirent* entry = ::readdir(dir)) {
        if (!isCacheFolderName(entry->d_name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) && st.st_uid == me) candidates.push_back(entry->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : candidates) {
        const std::string folder = parentPath + "/" + name;
        const int lockFd = ::open((folder + "/" + kTileCacheLockFileName).c_str(),
                                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        // No lock file: not a folder this cache made (or not made whole); left alone.
        if (lockFd < 0) continue;
        FdCloser closer{lockFd};
        struct stat st;
        if (::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
        // Held: its process still runs.
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) continue;
        if (removeDirectory(fromUtf8(folder))) ++removed;
    }
    return removed;
}

KvGeoTileDiskCache::KvGeoTileDiskCache(const KvString& parent) {
    removeAbandonedCacheFolders(parent);
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        KvString folder;
        if (!createTempDirectoryIn(parent, folder)) continue;
        const int lockFd = lockCacheFolder(nativePath(folder));
        if (lockFd < 0) {
            removeDirectory(folder);
            continue;
        }
        m_folder = folder;
        m_lockFd = lockFd;
        break;
    }
}

KvGeoTileDiskCache::~KvGeoTileDiskCache() {
    if (!m_folder.empty()) removeDirectory(m_folder);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

std::string KvGeoTileDiskCache::fileName(const KvGeoTileKey& key) const {
    if (m_folder.empty()) return {};
    const int type = static_cast<int>(key.mapType);
    // The first character must stay a capital letter, so no map type can make a path of its own.
    if (type < 0 || type > 25) return {};
    const std::string& digits = key.quadKey;
    for (char c : digits)
        if (c < '0' || c > '9') return {};
    return std::string(1, static_cast<char>('A' + type)) + digits;
}

KvString KvGeoTileDiskCache::filePath(const KvGeoTileKey& key) {
    // The folder is set once, in the constructor: no lock is needed to read it.
    const std::string name = fileName(key);
    if (name.empty()) return {};
    return joinPath(m_folder, fromUtf8(name));
}

bool KvGeoTileDiskCache::contains(const KvGeoTileKey& key) {
    const std::string name = fileName(key);
    if (name.empty()) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.count(name) > 0;
}

KvGeoMemoryStream* KvGeoTileDiskCache::load(const KvGeoTileKey& key) {
    const std::string name = fileName(key);
    if (name.empty()) return nullptr;
    Entry entry;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_entries.find(name);
        if (found == m_entries.end()) return nullptr;
        entry = found->second;
    }
    std::unique_ptr<KvGeoMemoryStream> stream;
    if (readTileFile(nativePath(m_folder) + "/" + name, entry.size, stream) != ReadResult::kOk) {
        removeDamaged(name, entry.generation);
        return nullptr;
    }
    return stream.release();
}

bool KvGeoTileDiskCache::store(const KvGeoTileKey& key, const KvGeoMemoryStream& stream) {
    const std::string name = fileName(key);
    if (name.empty()) return false;
    const size_t size = stream.getSize();
    if (size > tiles_settings::kMaxTileBytes) return false;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        generation = m_nextGeneration++;
    }
    const std::string folder = nativePath(m_folder);
    // Never a tile's name: those start with a capital letter.
    const std::string temporary = folder + "/~" + name + "." + std::to_string(generation);
    const std::string target = folder + "/" + name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, stream.getData(), size);
    if (::close(fd) != 0) ok = false;
    if (ok) {
        std::lock_guard<std::mutex> writing(m_writeLock);
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
        if (ok) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries[name] = Entry{static_cast<uint32_t>(size), generation};
        }
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

void KvGeoTileDiskCache::remove(const KvGeoTileKey& key) {
    const std::string name = fileName(key);
    if (name.empty()) return;
    std::lock_guard<std::mutex> writing(m_writeLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.erase(name);
    }
    ::unlink((nativePath(m_folder) + "/" + name).c_str());
}

void KvGeoTileDiskCache::removeDamaged(const std::string& name, uint64_t generation) {
    std::lock_guard<std::mutex> writing(m_writeLock);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_entries.find(name);
        // Stored anew while it was read: the new file is sound.
        if (found == m_entries.end() || found->second.generation != generation) return;
        m_entries.erase(found);
    }
    // A folder in the tile's place is left (it may hold anything); it is no tile either way.
    ::unlink((nativePath(m_folder) + "/" + name).c_str());
}

KvGeoTileDiskCache* tileDiskCache() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    if (!g_cache) g_cache = new (std::nothrow) KvGeoTileDiskCache();
    return g_cache;
}

void destroyTileDiskCache() {
    KvGeoTileDiskCache* cache;
    {
        std::lock_guard<std::mutex> guard(g_creationLock);
        cache = g_cache;
        g_cache = nullptr;
    }
    delete cache;
}
