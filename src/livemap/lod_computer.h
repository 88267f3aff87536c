#pragma once
// Level-of-detail policies: the tile level at which a view shows the map. The map manager asks
// its policy on every update and clamps the answer into the provider's zoom range; captures
// call the resolution policy directly. Main thread only.

#include <cstdint>

#include "draxel/ge.h"
#include "draxel/kv_core.h"

class KvDbGeoData;
class KvViewport;
class KvGeoMapProvider;

class KvGeoLODComputer {
public:
    // region: the view's four corners on the ground plane, lower left first.
    virtual uint32_t computeLOD(const KvDbGeoData* geoData, const KvViewport* view, const KvGeoMapProvider* provider,
                                const KvArray<KvGePoint3d>& region) = 0;
    virtual ~KvGeoLODComputer() = default;
};

// Always the provider's lowest level.
class KvGeoMinimumLODComputer : public KvGeoLODComputer {
public:
    uint32_t computeLOD(const KvDbGeoData* geoData, const KvViewport* view, const KvGeoMapProvider* provider,
                        const KvArray<KvGePoint3d>& region) override;
};

// The level whose ground resolution at the drawing's latitude is nearest to the ground size of
// one of the view's pixels (a tie takes the lower level). The provider's lowest level when
// there is no view, no geographic data, or a view without pixels.
class KvGeoResolutionLODComputer : public KvGeoLODComputer {
public:
    uint32_t computeLOD(const KvDbGeoData* geoData, const KvViewport* view, const KvGeoMapProvider* provider,
                        const KvArray<KvGePoint3d>& region) override;
};

// Metres per tile pixel at a latitude (degrees) and level of the tile system.
double groundResolution(double latitude, unsigned level);
// The level from zoomMin to zoomMax whose ground resolution at the latitude is nearest to the
// resolution (metres per pixel); a tie takes the lower level. zoomMin when the range is empty.
uint32_t nearestLevel(double resolution, double latitude, uint32_t zoomMin, uint32_t zoomMax);
