#include "tiles/pipeline/blocking_downloader.h"

#include <utility>

KvGeoBlockingDownloader::KvGeoBlockingDownloader(KvGeoTileDownloadManager* manager, KvGeoProgressMeter* meter,
                                                 uint32_t waitTimeoutMs)
    : m_manager(manager), m_waitTimeoutMs(waitTimeoutMs), m_meter(meter) {}

bool KvGeoBlockingDownloader::failed() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

bool KvGeoBlockingDownloader::timedOut() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timedOut;
}

std::map<KvGeoTileKey, KvGeoImageWrapper> KvGeoBlockingDownloader::download(const std::vector<KvGeoTileKey>& keys,
                                                                            KvGeoUrlProvider* provider) {
    const int32_t n = static_cast<int32_t>(keys.size());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failed = false;
        m_timedOut = false;
        if (n == 0) return {};
        m_results.clear();
        m_remaining = n;
    }
    // Our lock is not held across calls into the manager: its callback takes it.
    const std::vector<int64_t> ids = m_manager->requestTiles(
        keys, [this](int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
            onTileDownloaded(id, key, image, ok);
        },
        provider);

    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_timedOut) {
        if (m_failed || m_remaining <= 0) break;
        guard.unlock();
        // The event carries no count; remaining and failed are checked again under the lock
        // after every wake-up, so answers that came before the wait are not lost.
        const bool signalled = m_event.waitFor(m_waitTimeoutMs);
        guard.lock();
        if (!signalled) m_timedOut = true;
        reportProgress(guard, n - m_remaining);
    }
    // Also when every answer came before the first wait: the meter shows each tile that
    // arrived.
    reportProgress(guard, n - m_remaining);

    if (m_remaining > 0) {
        std::vector<int64_t> unanswered;
        for (size_t i = 0; i < keys.size() && i < ids.size(); ++i)
            if (!m_results.count(keys[i])) unanswered.push_back(ids[i]);
        if (!unanswered.empty()) {
            guard.unlock();
            m_manager->cancelRequests(unanswered);
            guard.lock();
        }
    }
    std::map<KvGeoTileKey, KvGeoImageWrapper> results = std::move(m_results);
    m_results.clear();
    return results;
}

void KvGeoBlockingDownloader::reportProgress(std::unique_lock<std::mutex>& guard, int32_t done) {
    if (!m_meter) return;
    // The host's display may take a while; answers are not held up meanwhile.
    guard.unlock();
    m_meter->setProgress(done);
    guard.lock();
}

void KvGeoBlockingDownloader::onTileDownloaded(int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image,
                                               bool ok) {
    // Called under the manager's lock; ours comes second.
    std::lock_guard<std::mutex> guard(m_lock);
    if (ok)
        m_results.insert_or_assign(key, image);
    else
        m_failed = true;
    --m_remaining;
    m_event.set();
}
