#include "tiles/pipeline/non_blocking_downloader.h"

#include <utility>
#include <vector>

#include "draxel/run_loop.h"

using morvane::draxel::base::threading::FunctionalRunLoopTaskImp;
using morvane::draxel::base::threading::RunLoopTask;

KvGeoNonBlockingDownloader::KvGeoNonBlockingDownloader(KvGeoTileDownloadManager* manager) : m_manager(manager) {}

KvGeoNonBlockingDownloader::~KvGeoNonBlockingDownloader() {
    std::vector<int64_t> ids;
    ids.reserve(m_wanted.size());
    for (const auto& [key, wanted] : m_wanted) ids.push_back(wanted.requestId);
    m_wanted.clear();
    // Cancellation and completion share the manager's lock: once this returns, no callback
    // for these ids can come.
    if (m_manager) m_manager->cancelRequests(ids);
    removeRunLoopTasks();
}

void KvGeoNonBlockingDownloader::requestTiles(const std::set<KvGeoTileKey>& keys,
                                              const KvGeoTileReadyCallback& callback, KvGeoUrlProvider* provider) {
    if (!callback) return;
    std::map<KvGeoTileKey, Wanted> wanted;
    std::vector<KvGeoTileKey> newKeys;
    for (const KvGeoTileKey& key : keys) {
        auto it = m_wanted.find(key);
        if (it != m_wanted.end()) {
            it->second.callback = callback;
            wanted.insert(m_wanted.extract(it));
        } else {
            newKeys.push_back(key);
        }
    }
    // A result that completes meanwhile is delivered on the main thread, after this returns, so
    // it always meets the new wanted map.
    const std::vector<int64_t> ids = m_manager->requestTiles(
        newKeys, [this](int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
            onTileReady(id, key, image, ok);
        },
        provider);
    for (size_t i = 0; i < newKeys.size() && i < ids.size(); ++i) wanted[newKeys[i]] = Wanted{ids[i], callback};

    std::vector<int64_t> dropped;
    dropped.reserve(m_wanted.size());
    for (const auto& [key, entry] : m_wanted) dropped.push_back(entry.requestId);
    m_manager->cancelRequests(dropped);
    m_wanted = std::move(wanted);
}

void KvGeoNonBlockingDownloader::onTileReady(int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
    // Called under the manager's lock; ours comes second.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_results.count(key)) return;
    const int64_t taskId = kvedExecuteOnMainThread(
        RunLoopTask(std::make_shared<FunctionalRunLoopTaskImp>([this, key] { deliver(key); })), false);
    m_results[key] = Result{ok, image, taskId, id};
}

void KvGeoNonBlockingDownloader::deliver(const KvGeoTileKey& key) {
    Result result;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_results.find(key);
        if (it == m_results.end()) return;
        result = std::move(it->second);
        m_results.erase(it);
    }
    auto it = m_wanted.find(key);
    if (it == m_wanted.end() || !it->second.callback) return;
    // A key dropped and wanted again before this result arrived has a newer request that is
    // still running; this result answers the key, so that request must not outlive it (nothing
    // would cancel it, and its answer would reach a downloader that may be gone).
    if (it->second.requestId != result.requestId) m_manager->cancelRequests({it->second.requestId});
    KvGeoTileReadyCallback callback = it->second.callback;
    // Gone before the callback runs: a callback that reads the pending count sees its own tile
    // counted out.
    m_wanted.erase(it);
    callback(key, result.image, result.ok);
}

void KvGeoNonBlockingDownloader::removeRunLoopTasks() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [key, result] : m_results) kvedRemoveRunLoopTask(result.taskId);
    m_results.clear();
}
