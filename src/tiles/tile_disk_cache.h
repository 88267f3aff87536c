#pragma once
// The disk tile cache: one folder of its own under the user's temporary folder, one file per
// tile holding exactly the bytes the tile server sent (nothing at all for an empty tile), kept
// for the life of the process and deleted at module unload.
//
// File name: 'A' plus the map type, then the quad key's digits ("B0231" is aerial tile 0231).

#include <mutex>

#include "draxel/kv_core.h"
#include "tiles/memory_stream.h"
#include "tiles/tile_key.h"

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

class KvGeoTileDiskCache {
public:
    // Up to 5 attempts to make the folder in parent; when all fail the cache is disabled for
    // good (nothing is stored or found).
    explicit KvGeoTileDiskCache(const KvString& parent = userTempFolder());
    // Deletes the files and the folder.
    ~KvGeoTileDiskCache();
    KvGeoTileDiskCache(const KvGeoTileDiskCache&) = delete;
    KvGeoTileDiskCache& operator=(const KvGeoTileDiskCache&) = delete;

    const KvString& folder() const { return m_folder; }
    bool isEnabled() const { return !m_folder.empty(); }

    // Empty when the cache is disabled or the key cannot name a file.
    KvString filePath(const KvGeoTileKey& key);
    // A file (not a directory) of that name exists.
    bool contains(const KvGeoTileKey& key);
    // The whole file in a new stream the caller owns; null when absent or unreadable.
    KvGeoMemoryStream* load(const KvGeoTileKey& key);
    // Writes the stream's bytes (its size) as the tile's file; a failed write leaves no file.
    bool store(const KvGeoTileKey& key, const KvGeoMemoryStream& stream);
    // A missing file is no error.
    void remove(const KvGeoTileKey& key);

private:
    // Re-entrant: load asks contains while holding it.
    std::recursive_mutex m_lock;
    KvString m_folder;
};

// The process-wide cache, made on first use (exactly one, under a lock of its own).
KvGeoTileDiskCache* tileDiskCache();
// Destroys the process-wide disk cache when it exists (its files, then its folder). Called at
// module unload, after every tile worker has ended.
void destroyTileDiskCache();
