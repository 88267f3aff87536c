#pragma once
// One map provider per (database, map type), made on first use on the main thread. A provider
// that cannot load its metadata is not remembered, so the next request tries again.

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "tiles/providers/map_provider.h"

class KvDbDatabase;

class KvGeoMapProviderRegistry {
public:
    // The process-wide registry: made at module init, deleted at unload.
    static void create();
    static void destroy();
    static KvGeoMapProviderRegistry* get();

    ~KvGeoMapProviderRegistry();

    // The provider of the pair; null without a database, without a service key or when its
    // metadata cannot be loaded. Holds the registry's lock throughout, blocking requests
    // included.
    KvGeoMapProvider* getProvider(const KvDbDatabase* database, KvGeoMapType mapType);
    // Deletes every provider of the database (when it goes away).
    void removeProviders(const KvDbDatabase* database);
    // Whether the registry holds a provider of the database.
    bool hasProviders(const KvDbDatabase* database);

private:
    KvGeoMapProviderRegistry() = default;

    std::mutex m_lock;
    std::map<std::pair<const KvDbDatabase*, KvGeoMapType>, std::unique_ptr<KvGeoMapProvider>> m_providers;
};

// The process-wide registry's provider of the pair; null as getProvider says, and while there
// is no registry (before module init, after unload).
KvGeoMapProvider* providerFor(const KvDbDatabase* database, KvGeoMapType mapType);
