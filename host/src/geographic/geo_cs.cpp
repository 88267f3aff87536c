/*
 * Describes coordinate systems and converts points between them with the PROJ library. A system
 * comes either from one id or definition, with its PROJ object built at once, or from a catalogue
 * listing, where that object is built by the first query that needs it. Queries that use PROJ lock
 * the system's mutex and then call ensureCrs; the rest read values stored at creation. A
 * transformer holds its own PROJ context and one operation, and conversion by a pair of ids goes
 * through a small cache of transformers in each thread.
 */
#include "draxel/geo_cs.h"

#include <cmath>
#include <map>
#include <memory>

#include "geo_cs_impl.h"

using namespace draxel::geo;

namespace {

// West may exceed east, which marks an area across the antimeridian, but south above north has no
// meaning. Unknown bounds, which PROJ reports as -1000, fall outside the limits and are rejected.
bool validExtents(double west, double south, double east, double north) {
    auto inRange = [](double v, double limit) { return std::isfinite(v) && v >= -limit && v <= limit; };
    return inRange(west, 180) && inRange(east, 180) && inRange(south, 90) && inRange(north, 90) && south <= north;
}

// West above east: the area crosses the antimeridian.
bool extentsHold(const KvDbGeoExtents& e, double lon, double lat) {
    if (lat < e.min.y || lat > e.max.y) return false;
    if (e.min.x <= e.max.x) return lon >= e.min.x && lon <= e.max.x;
    // With west 170 and east -170, longitude 175 passes the first test, -175 the second, and 0
    // neither.
    return lon >= e.min.x || lon <= e.max.x;
}

// Turns "World Geodetic System 1984 ensemble" into "World Geodetic System 1984". A name made up of
// the suffix alone is left as it is.
std::string stripEnsemble(std::string name) {
    static const std::string suffix = " ensemble";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

// Gives authority and code in the form "EPSG:6326", or an empty text when the object carries no
// identifier.
KvString idOf(const PJ* obj) {
    const char* auth = proj_get_id_auth_name(obj, 0);
    const char* code = proj_get_id_code(obj, 0);
    if (!auth || !code) return {};
    return fromUtf8(auth) + L":" + fromUtf8(code);
}

}  // namespace

// Builds the context and the PROJ object once and keeps them. Queries must hold the mutex, since
// two threads could otherwise build at the same time; create needs no lock because nobody else has
// the object yet. After a failure crs stays null, so a later call tries again.
bool KvDbGeoCoordinateSystem::Impl::ensureCrs() {
    if (crs) return true;
    if (!ctx) ctx = newContext();
    if (!ctx) return false;
    crs = createCrs(ctx.get(), ref);
    return crs != nullptr;
}

KvDbGeoCoordinateSystem::KvDbGeoCoordinateSystem(Impl* impl) : m_impl(impl) {}

// The object owns the Impl handed to its constructor.
KvDbGeoCoordinateSystem::~KvDbGeoCoordinateSystem() { delete m_impl; }

Drxl::ErrorStatus KvDbGeoCoordinateSystem::create(const KvString& idOrDefinition, KvDbGeoCoordinateSystem*& out) {
    // Cleared first, so the caller sees null after a failure.
    out = nullptr;
    // Held by a unique_ptr until the release at the end, so an early return frees it.
    auto impl = std::make_unique<Impl>();
    impl->ref = parseCrsRef(idOrDefinition);
    if (impl->ref.kind == CrsRef::kInvalid || !impl->ensureCrs()) return Drxl::eInvalidInput;

    PJ_CONTEXT* ctx = impl->ctx.get();
    PJ* crs = impl->crs.get();
    // An EPSG reference already carries its code, while a definition has to be matched against an
    // id.
    if (impl->ref.kind == CrsRef::kEpsg) {
        impl->epsgCode = impl->ref.code;
        impl->id = epsgId(impl->epsgCode);
    } else {
        impl->id = idForDefinition(ctx, crs, impl->epsgCode);
    }
    impl->type = typeCode(ctx, crs);
    if (const char* name = proj_get_name(crs)) impl->name = name;
    double west = 0, south = 0, east = 0, north = 0;
    // A system without a usable area is still created; hasExtents stays false and
    // getGeodeticExtents answers eNotApplicable.
    if (proj_get_area_of_use(ctx, crs, &west, &south, &east, &north, nullptr) &&
        validExtents(west, south, east, north)) {
        impl->hasExtents = true;
        impl->extents.min = {west, south};
        impl->extents.max = {east, north};
    }
    out = new KvDbGeoCoordinateSystem(impl.release());
    return Drxl::eOk;
}

// Appends the current projected EPSG systems whose area of use contains the point, leaving what
// out already holds. The new objects belong to the caller. When no area matches, the result is eOk
// with nothing added.
Drxl::ErrorStatus KvDbGeoCoordinateSystem::createAll(const KvGePoint3d& lonLat,
                                                     KvArray<KvDbGeoCoordinateSystem*>& out) {
    double lat = lonLat.y;
    if (!std::isfinite(lonLat.x) || !std::isfinite(lat) || lat < -90 || lat > 90) return Drxl::eInvalidInput;
    // Longitude 190 becomes -170, so points given past the antimeridian can be compared with the
    // catalogue's bounds.
    double lon = std::remainder(lonLat.x, 360.0);  // into [-180, 180]

    PJ_CONTEXT* ctx = threadContext();
    if (!ctx) return Drxl::eOutOfMemory;
    PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
    if (!params) return Drxl::eOutOfMemory;
    // The parameters only point at this array, so it has to live until the listing is done.
    const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS};
    params->types = types;
    params->typesCount = 1;
    params->allow_deprecated = 0;
    int count = 0;
    PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(ctx, "EPSG", params, &count);
    // Released before the null check, so both outcomes free it.
    proj_get_crs_list_parameters_destroy(params);
    if (!list) return Drxl::eNotApplicable;

    // The list carries each system's area of use, so only the matches become objects.
    for (int i = 0; i < count; ++i) {
        const PROJ_CRS_INFO* info = list[i];
        if (info->deprecated || !info->bbox_valid || !info->code) continue;
        if (!validExtents(info->west_lon_degree, info->south_lat_degree, info->east_lon_degree,
                          info->north_lat_degree))
            continue;
        KvDbGeoExtents extents{{info->west_lon_degree, info->south_lat_degree},
                               {info->east_lon_degree, info->north_lat_degree}};
        if (!extentsHold(extents, lon, lat)) continue;
        // Parsed like a caller's id, so that ref can later be given to createCrs. A code that does
        // not come out as an EPSG reference is skipped.
        CrsRef ref = parseCrsRef(L"EPSG:" + fromUtf8(info->code));
        if (ref.kind != CrsRef::kEpsg) continue;
        auto* impl = new Impl;
        impl->ref = ref;
        impl->epsgCode = ref.code;
        impl->id = epsgId(ref.code);
        // Known without asking PROJ, as the listing was limited to projected systems. No context
        // or PROJ object is made here; ensureCrs builds them from ref when a query needs them,
        // which keeps a long result cheap.
        impl->type = kTypeProjected;
        if (info->name) impl->name = info->name;
        impl->hasExtents = true;
        impl->extents = extents;
        out.push_back(new KvDbGeoCoordinateSystem(impl));
    }
    // The names and codes read above belong to the list, so they had to be copied before this.
    proj_crs_info_list_destroy(list);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getId(KvString& id) const {
    id = fromUtf8(m_impl->id.c_str());
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getEpsgCode(int& code) const {
    // The stored code is written even when the answer is eNotApplicable.
    code = m_impl->epsgCode;
    return code > 0 ? Drxl::eOk : Drxl::eNotApplicable;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getType(int& type) const {
    type = m_impl->type;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getDescription(KvString& description) const {
    description = fromUtf8(m_impl->name.c_str());
    return Drxl::eOk;
}

namespace {

// The catalogue's unit codes of linear units, by metres per unit.
struct CatalogueUnit {
    int code;
    double metres;
};
// Units based on the US survey foot are written as fractions of 3937 to keep their exact ratio:
// 1200 / 3937 is about 0.3048006 m, against 0.3048 for the international foot of code 4.
constexpr CatalogueUnit kCatalogueUnits[] = {
    {1, 1.0},           {2, 1200.0 / 3937},        {3, 100.0 / 3937},       {4, 0.3048},
    {5, 0.3047972654},  {6, 0.0254},               {7, 0.01},               {8, 1000.0},
    {9, 3600.0 / 3937}, {10, 0.914398415},         {11, 6336000.0 / 3937},  {12, 0.9144},
    {13, 1609.344},     {15, 1852.0},              {18, 0.1},               {19, 0.001},
    {20, 10.0},         {21, 100.0},               {22, 1.0000135965},      {24, 20.1166195164},
    {25, 79200.0 / 3937}, {26, 20.116782494},      {27, 20.1167651215},     {37, 0.3047972615},
    {39, 0.30479947153}, {40, 0.3047997101815},    {43, 0.30479951},        {49, 20.1168},
};
constexpr int kCatalogueDegree = 1001;

// The tolerance is relative so that it suits millimetres and miles alike. It must stay this tight:
// codes 5 and 37 differ by about 1.3e-8 of their size, and a tolerance above that would give code
// 5 for both. A scale without an entry gives 0.
int catalogueUnitForScale(double metresPerUnit) {
    for (const auto& u : kCatalogueUnits)
        if (std::fabs(metresPerUnit - u.metres) <= 1e-9 * u.metres) return u.code;
    return 0;
}

}  // namespace

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getUnit(int& unitCode) const {
    // Taken although the method is const: ensureCrs may fill in the PROJ object, and a PROJ
    // context must not be used by two threads at once.
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    if (m_impl->type == kTypeGeographic) {
        unitCode = kCatalogueDegree;
        return Drxl::eOk;
    }
    double scale = 1;
    // A unit that cannot be read or is not in the table gives code 0, still with eOk.
    unitCode = linearUnitScale(m_impl->ctx.get(), m_impl->crs.get(), scale) ? catalogueUnitForScale(scale) : 0;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getDrawingUnit(int& insunits) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    double scale = 1;
    // Geographic systems measure in degrees, so they give 0 here without looking for a linear
    // unit.
    bool linear = m_impl->type != kTypeGeographic && linearUnitScale(m_impl->ctx.get(), m_impl->crs.get(), scale);
    insunits = linear ? insunitsForScale(scale, true) : 0;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getUnitScale(double& metresPerUnit) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    metresPerUnit = 1;
    // A geographic system has no metres per unit, so it answers the neutral factor 1 with eOk.
    // Callers who need to know the difference must ask for the type.
    if (m_impl->type == kTypeGeographic) return Drxl::eOk;
    return linearUnitScale(m_impl->ctx.get(), m_impl->crs.get(), metresPerUnit) ? Drxl::eOk : Drxl::eNotApplicable;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getDatum(KvDbGeoDatum& datum) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    // A datum ensemble (WGS 84 in recent catalogues) stands for its datum here.
    PjPtr d(proj_crs_get_horizontal_datum(m_impl->ctx.get(), m_impl->crs.get()));
    if (!d) return Drxl::eNotApplicable;
    datum.id = idOf(d.get());
    const char* name = proj_get_name(d.get());
    // The temporary string from stripEnsemble lives until the end of this statement, long enough
    // for fromUtf8 to read it.
    datum.description = fromUtf8(name ? stripEnsemble(name).c_str() : "");
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getEllipsoid(KvDbGeoEllipsoid& ellipsoid) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    PJ_CONTEXT* ctx = m_impl->ctx.get();
    PjPtr e(proj_get_ellipsoid(ctx, m_impl->crs.get()));
    double a = 0, b = 0, inverseFlattening = 0;
    int bComputed = 0;
    // Written as !(a > 0) so that a radius that is not a number is refused as well; a is a divisor
    // below.
    if (!e || !proj_ellipsoid_get_parameters(ctx, e.get(), &a, &b, &bComputed, &inverseFlattening) || !(a > 0))
        return Drxl::eNotApplicable;
    // From the defining flattening where there is one: e^2 = f (2 - f).
    double e2 = inverseFlattening > 0 ? (2 - 1 / inverseFlattening) / inverseFlattening : 1 - (b * b) / (a * a);
    ellipsoid.id = idOf(e.get());
    const char* name = proj_get_name(e.get());
    ellipsoid.description = fromUtf8(name);
    ellipsoid.equatorialRadius = a;
    // An inverse flattening of 298.257223563 gives e2 of about 0.00669438 and an eccentricity of
    // about 0.0818192. A sphere has equal axes, so e2 is 0, and the test also keeps a negative
    // value away from the square root.
    ellipsoid.eccentricity = e2 > 0 ? std::sqrt(e2) : 0;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getGeodeticExtents(KvDbGeoExtents& extents) const {
    // The extents are stored when the object is made, so this needs neither the lock nor the PROJ
    // object.
    if (!m_impl->hasExtents) return Drxl::eNotApplicable;
    extents = m_impl->extents;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystem::getWktRepresentation(KvString& wkt) const {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureCrs()) return Drxl::eInvalidInput;
    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* text = proj_as_wkt(m_impl->ctx.get(), m_impl->crs.get(), PJ_WKT2_2019, options);
    if (!text) return Drxl::eNotApplicable;
    // The text belongs to the PROJ object and is valid only until the next WKT request on it, so
    // it is copied while the lock is held.
    wkt = fromUtf8(text);
    return Drxl::eOk;
}

// ---------------------------------------------------------------------------------------------

KvDbGeoCoordinateSystemTransformer::KvDbGeoCoordinateSystemTransformer(Impl* impl) : m_impl(impl) {}

KvDbGeoCoordinateSystemTransformer::~KvDbGeoCoordinateSystemTransformer() { delete m_impl; }

// Builds the operation that leads from source to target. An unusable id gives eInvalidInput, a
// pair PROJ cannot connect gives eTransformFailed, and out is null in both cases.
Drxl::ErrorStatus KvDbGeoCoordinateSystemTransformer::create(const KvString& sourceId, const KvString& targetId,
                                                            KvDbGeoCoordinateSystemTransformer*& out) {
    out = nullptr;
    CrsRef sourceRef = parseCrsRef(sourceId), targetRef = parseCrsRef(targetId);
    if (sourceRef.kind == CrsRef::kInvalid || targetRef.kind == CrsRef::kInvalid) return Drxl::eInvalidInput;
    auto impl = std::make_unique<Impl>();
    impl->ctx = newContext();
    if (!impl->ctx) return Drxl::eOutOfMemory;
    PJ_CONTEXT* ctx = impl->ctx.get();
    PjPtr source = createCrs(ctx, sourceRef), target = createCrs(ctx, targetRef);
    if (!source || !target) return Drxl::eInvalidInput;
    PjPtr op(proj_create_crs_to_crs_from_pj(ctx, source.get(), target.get(), nullptr, nullptr));
    if (!op) return Drxl::eTransformFailed;
    // Makes x the longitude or easting and y the latitude or northing, whatever axis order the
    // systems define. EPSG:4326, for one, puts latitude first. The result is a new object, so
    // source, target and op can go when this function ends.
    impl->op.reset(proj_normalize_for_visualization(ctx, op.get()));
    if (!impl->op) return Drxl::eTransformFailed;
    out = new KvDbGeoCoordinateSystemTransformer(impl.release());
    return Drxl::eOk;
}

Drxl::ErrorStatus draxel::geo::transformWith(const KvDbGeoCoordinateSystemTransformer& transformer,
                                             PJ_DIRECTION direction, const KvGePoint3d& in, KvGePoint3d& out) {
    // PROJ uses HUGE_VAL to mark errors, so infinite or undefined input is turned away before it
    // can be mistaken for one.
    if (!std::isfinite(in.x) || !std::isfinite(in.y) || !std::isfinite(in.z)) return Drxl::eTransformFailed;
    const auto& impl = *transformer.impl();
    std::lock_guard lock(impl.mutex);
    PJ* op = impl.op.get();
    // The error number persists between calls; without the reset an earlier failure would spoil
    // this point. It is cleared again afterwards for the next user of the operation.
    proj_errno_reset(op);
    // HUGE_VAL as the fourth coordinate means that no time is given.
    PJ_COORD result = proj_trans(op, direction, proj_coord(in.x, in.y, in.z, HUGE_VAL));
    bool failed = proj_errno(op) != 0 || !std::isfinite(result.xyz.x) || !std::isfinite(result.xyz.y) ||
                  !std::isfinite(result.xyz.z);
    proj_errno_reset(op);
    if (failed) return Drxl::eTransformFailed;
    // Written only on success, so a failed point leaves the caller's value alone.
    out = {result.xyz.x, result.xyz.y, result.xyz.z};
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoCoordinateSystemTransformer::transformPoint(const KvGePoint3d& in, KvGePoint3d& out) const {
    return transformWith(*this, PJ_FWD, in, out);
}

// Finds or makes the transformer for a pair of ids. The cache owns the result, so the caller must
// not delete it, keep it past the next call or hand it to another thread. On failure it is null
// and status holds the reason.
const KvDbGeoCoordinateSystemTransformer* draxel::geo::cachedTransformer(const KvString& sourceId,
                                                                         const KvString& targetId,
                                                                         Drxl::ErrorStatus& status) {
    // Each thread has its own map, so looking up and inserting need no lock.
    thread_local std::map<KvString, std::unique_ptr<KvDbGeoCoordinateSystemTransformer>> cache;
    // The line break keeps "AB" with "C" apart from "A" with "BC". The order counts, so the
    // reverse direction is a separate entry.
    KvString key = sourceId + L'\n' + targetId;
    auto it = cache.find(key);
    if (it != cache.end()) {
        status = Drxl::eOk;
        return it->second.get();
    }
    KvDbGeoCoordinateSystemTransformer* made = nullptr;
    status = KvDbGeoCoordinateSystemTransformer::create(sourceId, targetId, made);
    // Failures are not stored, so a bad id is tried anew on each call.
    if (status != Drxl::eOk) return nullptr;
    // The seventeenth distinct pair empties the whole map first, which frees the transformers
    // returned earlier on this thread.
    if (cache.size() >= 16) cache.clear();  // a drawing uses one or two systems at a time
    return cache.emplace(std::move(key), made).first->second.get();
}

Drxl::ErrorStatus KvDbGeoCoordinateSystemTransformer::transformPoint(const KvString& sourceId, const KvString& targetId,
                                                                    const KvGePoint3d& in, KvGePoint3d& out) {
    Drxl::ErrorStatus status = Drxl::eOk;
    const KvDbGeoCoordinateSystemTransformer* transformer = cachedTransformer(sourceId, targetId, status);
    // The pointer is used at once, before another lookup could empty the cache. Without a
    // transformer the status of its creation is passed on.
    return transformer ? transformer->transformPoint(in, out) : status;
}

double kvdbUnitsToMetres(int insunits) { return metresForInsunits(insunits); }
