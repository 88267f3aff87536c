#pragma once
// The disk tile cache: one folder of its own under the user's temporary folder, one file per
// tile holding exactly the bytes the tile server sent (nothing at all for an empty tile), kept
// for the life of the process and deleted at module unload.
//
// File name: 'A' plus the map type, then the quad key's digits ("B0231" is aerial tile 0231).
// A tile is written under a temporary name and renamed when whole, so a tile's name never
// shows a cut-off write. The folder also holds the file "lock", locked (flock) for as long as
// the process that made the folder lives: a folder whose lock nobody holds was left by a
// process that died, and the next cache made in the same place removes it.
//
// The cache remembers which tiles it stored and their sizes, so contains() never touches the
// disk, and a file that no longer matches what was stored is taken as damaged. The main thread
// asks contains(); reads, writes and removals run on the workers and hold no lock during their
// disk I/O that contains() could wait for.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "draxel/kv_core.h"
#include "tiles/core/memory_stream.h"
#include "tiles/core/tile_key.h"

// 20 capital letters, from a generator seeded once per process.
KvString randomFolderName();
// The user's temporary folder: TMPDIR when set and not empty, else /tmp.
KvString userTempFolder();
// Makes a new folder with a random name in parent (the user's temporary folder by default),
// readable by this user alone. A name that already exists is a failure: a folder made by
// someone else is never taken over. On success the full path is stored in folder.
bool createTempDirectory(KvString& folder);
bool createTempDirectoryIn(const KvString& parent, KvString& folder);
// Deletes the folder's files, then the folder; tries every file even after a failure. True
// only when all of it went. Subfolders are not entered (the folder then stays).
bool removeDirectory(const KvString& folder);
// folder, one '/' unless folder is empty or already ends with one, then name.
KvString joinPath(const KvString& folder, const KvString& name);

// The name of the lock file in every cache folder (no tile is named so).
inline constexpr const char* kTileCacheLockFileName = "lock";

// Removes the cache folders in parent that processes which died left behind: folders of this
// user named like a cache folder whose lock file no process holds. Folders without a lock file
// are never touched. Answers how many went.
int removeAbandonedCacheFolders(const KvString& parent);

class KvGeoTileDiskCache {
public:
    // First removes the folders dead processes left in parent, then makes up to 5 attempts to
    // make the folder (with its lock) in parent; when all fail the cache is disabled for good
    // (nothing is stored or found).
    explicit KvGeoTileDiskCache(const KvString& parent = userTempFolder());
    // Deletes the files and the folder.
    ~KvGeoTileDiskCache();
    KvGeoTileDiskCache(const KvGeoTileDiskCache&) = delete;
    KvGeoTileDiskCache& operator=(const KvGeoTileDiskCache&) = delete;

    const KvString& folder() const { return m_folder; }
    bool isEnabled() const { return !m_folder.empty(); }

    // Empty when the cache is disabled or the key cannot name a file.
    KvString filePath(const KvGeoTileKey& key);
    // This cache stored the tile and has not removed it. No disk access.
    bool contains(const KvGeoTileKey& key);
    // The file's bytes in a new stream the caller owns; null when absent or unreadable. A file
    // that is not a regular file, is larger than a tile may be, no longer has the size it was
    // stored with, or cannot be read is damaged: it is removed (so the tile is fetched again)
    // and null is answered. The file is opened without blocking and without following links.
    KvGeoMemoryStream* load(const KvGeoTileKey& key);
    // Writes the stream's bytes (its size) as the tile's file, through a temporary name; a
    // failed write (a full disk, a file-size limit) leaves no file. A stream larger than a tile
    // may be is not stored.
    bool store(const KvGeoTileKey& key, const KvGeoMemoryStream& stream);
    // A missing file is no error.
    void remove(const KvGeoTileKey& key);

private:
    struct Entry {
        uint32_t size = 0;
        uint64_t generation = 0;
    };
    std::string fileName(const KvGeoTileKey& key) const;
    // Forgets the tile and deletes its file, unless it was stored again since generation.
    void removeDamaged(const std::string& name, uint64_t generation);

    // Guards the entries only; held for bookkeeping, never across disk I/O.
    std::mutex m_lock;
    // Serialises the changes of the folder's names with the entries (rename, unlink); taken by
    // the workers only, before m_lock.
    std::mutex m_writeLock;
    std::map<std::string, Entry> m_entries;
    uint64_t m_nextGeneration = 1;
    KvString m_folder;
    int m_lockFd = -1;
};

// The process-wide cache, made on first use (exactly one, under a lock of its own).
KvGeoTileDiskCache* tileDiskCache();
// Destroys the process-wide disk cache when it exists (its files, then its folder). Called at
// module unload, after every tile worker has ended.
void destroyTileDiskCache();
