/*
 * Keeps tile data as files in a private temporary folder that the cache object creates and, when
 * destroyed, tries to delete. store, load, contains and remove turn a key into a path through
 * filePath; when no folder could be made that path is empty, and they report failure or do
 * nothing. The methods nest, as load calls contains, which calls filePath, so m_lock has to be
 * recursive. tileDiskCache makes one shared instance on first use, and destroyTileDiskCache ends
 * it, after which pointers to it are no longer valid.
 */
#include "tiles/tile_disk_cache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "util/utf8.h"

namespace {

constexpr int kFolderAttempts = 5;
constexpr int kNameLength = 20;

std::mutex g_creationLock;
KvGeoTileDiskCache* g_cache = nullptr;

std::string nativePath(const KvString& path) { return toUtf8(path); }

}  // namespace

KvString randomFolderName() {
    // Seeded from the system's entropy as well as the clock: processes started in the same
    // second would otherwise try the same names one after the other.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(std::time(nullptr)),
                           static_cast<unsigned>(::getpid())};
        return std::mt19937(seed);
    }();
    // Both ends of the range count, so each letter is A to Z; 20 of them give about 2 * 10^28
    // names.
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
    // Names are collected before anything is deleted, so the listing does not run over a directory
    // that this function is changing.
    std::vector<std::string> files;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // A symbolic link is judged as the link itself, so it is unlinked and its target stays.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Subfolders are not entered; one that remains makes the rmdir below fail, and the result
        // is false.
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

KvGeoTileDiskCache::KvGeoTileDiskCache(const KvString& parent) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Each attempt draws a new name, so a name collision is cured by trying again. After five
    // failures m_folder stays empty.
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        KvString folder;
        if (createTempDirectoryIn(parent, folder)) {
            m_folder = folder;
            break;
        }
    }
}

KvGeoTileDiskCache::~KvGeoTileDiskCache() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_folder.empty()) removeDirectory(m_folder);
}

KvString KvGeoTileDiskCache::filePath(const KvGeoTileKey& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_folder.empty()) return {};
    const int type = static_cast<int>(key.mapType);
    // The first character must stay a capital letter, so no map type can make a path of its own.
    if (type < 0 || type > 25) return {};
    // Map type 1 with digits 0231 becomes "B0231"; the letter keeps equal digits of different map
    // types apart.
    KvString name(1, static_cast<wchar_t>(L'A' + type));
    const std::string& digits = key.quadKey;
    name += fromUtf8(digits);
    return joinPath(m_folder, name);
}

bool KvGeoTileDiskCache::contains(const KvGeoTileKey& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const KvString path = filePath(key);
    if (path.empty()) return false;
    struct stat st;
    return ::stat(nativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

KvGeoMemoryStream* KvGeoTileDiskCache::load(const KvGeoTileKey& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!contains(key)) return nullptr;
    const int fd = ::open(nativePath(filePath(key)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    // Checked on the open descriptor, so the answer is about the very file being read. The limit
    // of 2^31 - 1 bytes keeps the later casts to unsigned exact.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > 0x7fffffff)
        return nullptr;
    const size_t size = static_cast<size_t>(st.st_size);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size ? size : 1]);
    if (!bytes) return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.get() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // read may return fewer bytes than asked, hence the loop. An end of file before size means
        // the file shrank, and no partial tile is returned.
        if (n <= 0) return nullptr;
        done += static_cast<size_t>(n);
    }
    std::unique_ptr<KvGeoMemoryStream> stream(new (std::nothrow) KvGeoMemoryStream(static_cast<unsigned>(size)));
    if (!stream) return nullptr;
    // The stream's own allocation may have failed, which shows here as an append of 0. An empty
    // file gives an empty stream, not null; the caller owns the result.
    if (size && stream->appendData(bytes.get(), static_cast<unsigned>(size)) != size) return nullptr;
    return stream.release();
}

bool KvGeoTileDiskCache::store(const KvGeoTileKey& key, const KvGeoMemoryStream& stream) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const KvString path = filePath(key);
    if (path.empty()) return false;
    const std::string native = nativePath(path);
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const char* data = stream.getData();
    const size_t size = stream.getSize();
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Delayed write errors can surface at close, so its result counts as well. O_TRUNC has already
    // emptied any older tile by now, so a failed write loses that one too.
    if (::close(fd) != 0) ok = false;
    // A partial file would later be read as the tile.
    if (!ok) ::unlink(native.c_str());
    return ok;
}

void KvGeoTileDiskCache::remove(const KvGeoTileKey& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const KvString path = filePath(key);
    if (!path.empty()) ::unlink(nativePath(path).c_str());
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
    // Deleting the cache deletes its files, so it runs after the creation lock is released. The
    // pointer is already null, and a later tileDiskCache call makes a new cache.
    delete cache;
}
