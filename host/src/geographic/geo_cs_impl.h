#pragma once
// Inside of the coordinate-system catalogue objects, for the host's own geographic code.

#include <mutex>
#include <string>

#include "draxel/geo_cs.h"
#include "geo_proj.h"

struct KvDbGeoCoordinateSystem::Impl {
    mutable std::mutex mutex;  // one object may be asked from several threads
    std::string id;
    int epsgCode = 0;
    int type = kTypeUnknown;
    std::string name;
    bool hasExtents = false;
    KvDbGeoExtents extents;
    draxel::geo::CrsRef ref;  // how to make the PROJ object again

    // Objects from createAll make their PROJ object on first use: a point may lie in the
    // area of hundreds of systems, and most callers only read ids and names. The context is
    // declared first so that it outlives the object.
    draxel::geo::ContextPtr ctx;
    draxel::geo::PjPtr crs;

    // Makes the PROJ object when it is not there yet; the caller holds the mutex.
    bool ensureCrs();
};

struct KvDbGeoCoordinateSystemTransformer::Impl {
    mutable std::mutex mutex;
    draxel::geo::ContextPtr ctx;
    draxel::geo::PjPtr op;  // normalised for visualisation: lon/lat and easting/northing
};

namespace draxel::geo {

// Transforms one point either way through the transformer's operation; the inverse of the
// very operation used forward, so that a round trip comes back exactly.
Drxl::ErrorStatus transformWith(const KvDbGeoCoordinateSystemTransformer& transformer, PJ_DIRECTION direction,
                                const KvGePoint3d& in, KvGePoint3d& out);

// A transformer kept for the calling thread, so that repeated point transforms between the
// same two systems do not rebuild the operation. Null with a status when it cannot be made.
const KvDbGeoCoordinateSystemTransformer* cachedTransformer(const KvString& sourceId, const KvString& targetId,
                                                            Drxl::ErrorStatus& status);

}  // namespace draxel::geo
