// Drawing points from and to longitude/latitude/altitude through a drawing's geographic frame.
//
// With a projected system the offset from the reference point is taken on the system's grid;
// without one (or with a geographic system) an ellipsoidal azimuthal equidistant projection
// centred on the reference point stands in for the grid. PROJ computes that projection with
// geodesics both ways, so the two directions are inverses to rounding everywhere but at the
// antipode, and distances from the reference point are true.
//
// The ground plane is taken as the drawing's XY plane (up direction +Z): the north angle turns
// grid north about Z, and heights go along Z.

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "draxel/geo_cs.h"
#include "geo_cs_impl.h"

using namespace draxel::geo;

namespace {

struct SystemFacts {
    int type = 0;
    double metresPerUnit = 1;
};

// Type and unit of a system, kept for the thread: a frame is asked point by point.
bool systemFacts(const KvString& id, SystemFacts& facts) {
    thread_local std::map<KvString, SystemFacts> cache;
    auto it = cache.find(id);
    if (it != cache.end()) {
        facts = it->second;
        return true;
    }
    KvDbGeoCoordinateSystem* cs = nullptr;
    if (KvDbGeoCoordinateSystem::create(id, cs) != Drxl::eOk) return false;
    SystemFacts made;
    cs->getType(made.type);
    bool ok = made.type == KvDbGeoCoordinateSystem::kTypeGeographic || cs->getUnitScale(made.metresPerUnit) == Drxl::eOk;
    delete cs;
    if (!ok) return false;
    if (cache.size() >= 16) cache.clear();
    facts = cache.emplace(id, made).first->second;
    return true;
}

std::string number(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The local projection centred on a lon/lat point (degrees), kept for the thread.
PJ* localProjection(double lon, double lat) {
    struct Cache {
        ContextPtr ctx = newContext();  // declared first: outlives the operations
        std::map<std::pair<double, double>, PjPtr> ops;
    };
    thread_local Cache cache;
    if (!cache.ctx || !std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90) return nullptr;
    auto key = std::make_pair(lon, lat);
    auto it = cache.ops.find(key);
    if (it != cache.ops.end()) return it->second.get();
    std::string definition =
        "+proj=aeqd +lat_0=" + number(lat) + " +lon_0=" + number(lon) + " +ellps=WGS84 +units=m +no_defs";
    PjPtr op(proj_create(cache.ctx.get(), definition.c_str()));
    if (!op) return nullptr;
    if (cache.ops.size() >= 16) cache.ops.clear();
    return cache.ops.emplace(key, std::move(op)).first->second.get();
}

bool project(PJ* op, PJ_DIRECTION direction, double& x, double& y) {
    proj_errno_reset(op);
    PJ_COORD in = direction == PJ_FWD ? proj_coord(proj_torad(x), proj_torad(y), 0, 0) : proj_coord(x, y, 0, 0);
    PJ_COORD out = proj_trans(op, direction, in);
    bool failed = proj_errno(op) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y);
    proj_errno_reset(op);
    if (failed) return false;
    x = direction == PJ_FWD ? out.xy.x : proj_todeg(out.lp.lam);
    y = direction == PJ_FWD ? out.xy.y : proj_todeg(out.lp.phi);
    return true;
}

// The grid point back to lon/lat as the exact inverse of the forward transform. PROJ's reverse
// of a datum shift between two-dimensional systems is off by up to a few millimetres (the
// ellipsoidal height of the intermediate step is dropped), so the first answer is refined
// until it maps forward onto the grid point again.
Drxl::ErrorStatus gridToLonLat(const KvDbGeoCoordinateSystemTransformer& grid, double east, double north,
                               KvGePoint3d& lonLat) {
    KvGePoint3d first;
    if (transformWith(grid, PJ_INV, {east, north, 0}, first) != Drxl::eOk) return Drxl::eTransformFailed;
    KvGePoint3d guess = first;
    for (int i = 0; i < 6; ++i) {
        KvGePoint3d onGrid, back;
        if (transformWith(grid, PJ_FWD, {guess.x, guess.y, 0}, onGrid) != Drxl::eOk ||
            transformWith(grid, PJ_INV, onGrid, back) != Drxl::eOk)
            break;
        double dx = first.x - back.x, dy = first.y - back.y;
        guess.x += dx;
        guess.y += dy;
        if (std::fabs(dx) < 1e-13 && std::fabs(dy) < 1e-13) break;
    }
    lonLat = {guess.x, guess.y, 0};
    return Drxl::eOk;
}

// Where the frame's horizontal offsets come from.
struct Ground {
    const KvDbGeoCoordinateSystemTransformer* grid = nullptr;  // LL84 -> projected system
    PJ* local = nullptr;                                       // or the local projection
    double originX = 0, originY = 0;  // grid point of the reference; 0, 0 for the local one
    double drawingUnitsPerGridUnit = 1;
};

Drxl::ErrorStatus groundOf(const KvGeoFrame& frame, Ground& ground) {
    const KvGePoint3d& ref = frame.referencePoint;
    if (!std::isfinite(ref.x) || !std::isfinite(ref.y) || !std::isfinite(ref.z)) return Drxl::eInvalidInput;
    double refLon = ref.x, refLat = ref.y;
    if (!frame.coordinateSystem.empty()) {
        SystemFacts facts;
        if (!systemFacts(frame.coordinateSystem, facts)) return Drxl::eTransformFailed;
        Drxl::ErrorStatus status = Drxl::eOk;
        const auto* toSystem = cachedTransformer(L"LL84", frame.coordinateSystem, status);
        if (!toSystem) return Drxl::eTransformFailed;
        if (facts.type != KvDbGeoCoordinateSystem::kTypeGeographic) {
            ground.grid = toSystem;
            ground.originX = ref.x;
            ground.originY = ref.y;
            ground.drawingUnitsPerGridUnit = facts.metresPerUnit / frame.horizontalUnitScale;
            return Drxl::eOk;
        }
        // A geographic system has no grid: its reference point is a lon/lat of its own.
        KvGePoint3d refLL84;
        if (transformWith(*toSystem, PJ_INV, {ref.x, ref.y, 0}, refLL84) != Drxl::eOk) return Drxl::eTransformFailed;
        refLon = refLL84.x;
        refLat = refLL84.y;
    }
    ground.local = localProjection(refLon, refLat);
    if (!ground.local) return Drxl::eTransformFailed;
    ground.drawingUnitsPerGridUnit = 1 / frame.horizontalUnitScale;
    return Drxl::eOk;
}

bool validScales(const KvGeoFrame& frame) {
    auto ok = [](double s) { return std::isfinite(s) && s > 0; };
    return ok(frame.horizontalUnitScale) && ok(frame.verticalUnitScale) && std::isfinite(frame.northDirection) &&
           std::isfinite(frame.designPoint.x) && std::isfinite(frame.designPoint.y) &&
           std::isfinite(frame.designPoint.z);
}

}  // namespace

Drxl::ErrorStatus kvGeoFrameFromLonLatAlt(const KvGeoFrame& frame, const KvGePoint3d& lonLatAlt,
                                          KvGePoint3d& drawingPoint) {
    if (!validScales(frame)) return Drxl::eInvalidInput;
    if (!std::isfinite(lonLatAlt.x) || !std::isfinite(lonLatAlt.y) || !std::isfinite(lonLatAlt.z))
        return Drxl::eTransformFailed;
    Ground ground;
    if (Drxl::ErrorStatus status = groundOf(frame, ground); status != Drxl::eOk) return status;

    double east = lonLatAlt.x, north = lonLatAlt.y;
    if (ground.grid) {
        KvGePoint3d onGrid;
        if (transformWith(*ground.grid, PJ_FWD, {east, north, 0}, onGrid) != Drxl::eOk) return Drxl::eTransformFailed;
        east = onGrid.x;
        north = onGrid.y;
    } else if (!project(ground.local, PJ_FWD, east, north)) {
        return Drxl::eTransformFailed;
    }
    double dE = (east - ground.originX) * ground.drawingUnitsPerGridUnit;
    double dN = (north - ground.originY) * ground.drawingUnitsPerGridUnit;
    // Grid east goes to (cos a, -sin a) and grid north to (sin a, cos a).
    double c = std::cos(frame.northDirection), s = std::sin(frame.northDirection);
    drawingPoint = {frame.designPoint.x + dE * c + dN * s, frame.designPoint.y - dE * s + dN * c,
                    frame.designPoint.z + (lonLatAlt.z - frame.referencePoint.z) / frame.verticalUnitScale};
    return Drxl::eOk;
}

Drxl::ErrorStatus kvGeoFrameToLonLatAlt(const KvGeoFrame& frame, const KvGePoint3d& drawingPoint,
                                        KvGePoint3d& lonLatAlt) {
    if (!validScales(frame)) return Drxl::eInvalidInput;
    if (!std::isfinite(drawingPoint.x) || !std::isfinite(drawingPoint.y) || !std::isfinite(drawingPoint.z))
        return Drxl::eTransformFailed;
    Ground ground;
    if (Drxl::ErrorStatus status = groundOf(frame, ground); status != Drxl::eOk) return status;

    double dx = drawingPoint.x - frame.designPoint.x, dy = drawingPoint.y - frame.designPoint.y;
    double c = std::cos(frame.northDirection), s = std::sin(frame.northDirection);
    double east = ground.originX + (dx * c - dy * s) / ground.drawingUnitsPerGridUnit;
    double north = ground.originY + (dx * s + dy * c) / ground.drawingUnitsPerGridUnit;
    if (ground.grid) {
        KvGePoint3d lonLat;
        if (gridToLonLat(*ground.grid, east, north, lonLat) != Drxl::eOk) return Drxl::eTransformFailed;
        east = lonLat.x;
        north = lonLat.y;
    } else if (!project(ground.local, PJ_INV, east, north)) {
        return Drxl::eTransformFailed;
    }
    lonLatAlt = {east, north,
                 frame.referencePoint.z + (drawingPoint.z - frame.designPoint.z) * frame.verticalUnitScale};
    return Drxl::eOk;
}
