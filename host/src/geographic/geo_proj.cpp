/*
 * Turns coordinate-system ids and definition texts into PROJ objects and back into ids.
 * parseCrsRef classifies the text, createCrs builds the object from the result, and
 * idForDefinition names an object, storing its definition when no EPSG code fits. That store is
 * shared by all threads behind a mutex, and a "WKT:" id resolves only after idForDefinition has
 * put it there. The remaining functions derive type codes and convert between linear scales and
 * drawing-unit codes.
 */
#include "geo_proj.h"

#include "platform/letter_case.h"
#include "platform/utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace draxel::geo {

std::string toUtf8(const KvString& text) { return platform::toUtf8(text); }
KvString fromUtf8(const char* text) { return text ? platform::fromUtf8(text) : KvString(); }


ContextPtr newContext() {
    ContextPtr ctx(proj_context_create());
    if (ctx) {
        proj_log_level(ctx.get(), PJ_LOG_NONE);
        proj_context_set_enable_network(ctx.get(), 0);
    }
    return ctx;
}

// The pointer is borrowed: the thread's own ContextPtr destroys it at thread exit, so callers must
// neither free it nor hand it to another thread.
PJ_CONTEXT* threadContext() {
    thread_local ContextPtr ctx = newContext();
    return ctx.get();
}

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool parseCode(const std::string& digits, int& code) {
    // Nine digits at most keep the value at or below 999999999, which fits a 32-bit int. Leading
    // zeros are accepted, so "004326" reads as 4326, while "0" fails the test for a positive code.
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    return ec == std::errc() && code > 0;
}

// A WKT text opens with its keyword and a bracket; nothing else (PROJ strings, URNs, JSON)
// is taken as a definition.
bool looksLikeWkt(const std::string& s) {
    // The keyword may be followed by spaces before its bracket: "GEOGCS [" passes. "+proj=utm"
    // stops at once with i at 0, and "urn:ogc" stops at the colon, which is no bracket.
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (i == 0) return false;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i < s.size() && (s[i] == '[' || s[i] == '(');
}

// Definitions that PROJ could not tie to a catalogue entry, by the id handed out for them.
struct DefinitionRegistry {
    // Guards byId; hold it for lookups as well as insertions, because an insertion may rehash the
    // table under a reader.
    std::mutex mutex;
    std::unordered_map<std::string, std::string> byId;
};

DefinitionRegistry& registry() {
    static DefinitionRegistry r;
    return r;
}

std::string hashId(const std::string& text) {
    // Mixes in one byte at a time by XOR and multiplication; the unsigned arithmetic wraps modulo
    // 2^64 by definition.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char* digits = "0123456789ABCDEF";
    std::string id = "WKT:";
    // Writes the top four bits first, giving 16 upper-case digits with leading zeros kept.
    // parseCrsRef upper-cases what it looks up, so the digits here must stay upper case.
    for (int shift = 60; shift >= 0; shift -= 4) id += digits[(h >> shift) & 0xF];
    return id;
}

// Each branch returns a handle of its own, hence the clone in the default case: the caller can
// release the result without touching crs.
PjPtr horizontalCrs(PJ_CONTEXT* ctx, const PJ* crs) {
    switch (proj_get_type(crs)) {
        case PJ_TYPE_COMPOUND_CRS:
            return PjPtr(proj_crs_get_sub_crs(ctx, crs, 0));
        case PJ_TYPE_BOUND_CRS:
            return PjPtr(proj_get_source_crs(ctx, crs));
        default:
            return PjPtr(proj_clone(ctx, crs));
    }
}

}  // namespace

CrsRef parseCrsRef(const KvString& idOrDefinition) {
    CrsRef ref;
    std::string s = trim(toUtf8(idOrDefinition));
    if (s.empty()) return ref;
    // Prefix plus length amounts to equality without regard to case: "ll84" matches, "LL84x" does
    // not.
    if (platform::startsWithAsciiNoCase(s, "LL84") && s.size() == 4) {
        ref.kind = CrsRef::kEpsg;
        ref.code = 4326;
    } else if (platform::startsWithAsciiNoCase(s, "EPSG:")) {
        // A malformed code leaves kind at kInvalid, even though the prefix matched, and the text
        // is not tried as anything else.
        if (parseCode(s.substr(5), ref.code)) ref.kind = CrsRef::kEpsg;
    } else if (platform::startsWithAsciiNoCase(s, "WKT:")) {
        std::string id = "WKT:" + s.substr(4);
        for (size_t i = 4; i < id.size(); ++i) id[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
        auto& r = registry();
        // Held until the definition has been copied into ref, so the result does not depend on the
        // registry afterwards.
        std::lock_guard lock(r.mutex);
        auto it = r.byId.find(id);
        if (it != r.byId.end()) {
            ref.kind = CrsRef::kWkt;
            ref.wkt = it->second;
        }
    } else if (looksLikeWkt(s)) {
        ref.kind = CrsRef::kWkt;
        ref.wkt = std::move(s);
    }
    return ref;
}

PjPtr createCrs(PJ_CONTEXT* ctx, const CrsRef& ref) {
    PjPtr pj;
    if (ref.kind == CrsRef::kEpsg) {
        std::string code = std::to_string(ref.code);
        pj.reset(proj_create_from_database(ctx, "EPSG", code.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    } else if (ref.kind == CrsRef::kWkt) {
        // Lenient, so that WKT1 dialects of other producers are read too.
        const char* options[] = {"STRICT=NO", nullptr};
        // PROJ allocates both lists for the caller, so they are freed even though their messages
        // are not used.
        PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
        pj.reset(proj_create_from_wkt(ctx, ref.wkt.c_str(), options, &warnings, &errors));
        proj_string_list_destroy(warnings);
        proj_string_list_destroy(errors);
    }
    // WKT can also describe things such as a datum or an ellipsoid; those parse but are dropped
    // here. An invalid reference arrives with pj still null.
    if (pj && !proj_is_crs(pj.get())) pj.reset();
    return pj;
}

std::string epsgId(int code) { return code == 4326 ? std::string("LL84") : "EPSG:" + std::to_string(code); }

std::string idForDefinition(PJ_CONTEXT* ctx, const PJ* crs, int& epsgCode) {
    epsgCode = 0;
    int* confidence = nullptr;
    if (PJ_OBJ_LIST* list = proj_identify(ctx, crs, "EPSG", nullptr, &confidence)) {
        // The strict comparison keeps the first of equals: confidences 60, 90, 90 select index 1,
        // and a list with nothing from 70 up leaves -1.
        int best = -1;
        int count = proj_list_get_count(list);
        // 70 and above: PROJ finds the definitions equivalent, whatever their names.
        for (int i = 0; i < count; ++i)
            if (confidence[i] >= 70 && (best < 0 || confidence[i] > confidence[best])) best = i;
        if (best >= 0) {
            PjPtr match(proj_list_get(ctx, list, best));
            // The code string belongs to match, so it is parsed while match is alive. A code that
            // is not numeric leaves epsgCode at 0 and the hash id is used.
            const char* code = match ? proj_get_id_code(match.get(), 0) : nullptr;
            if (code) parseCode(code, epsgCode);
        }
        proj_int_list_destroy(confidence);
        proj_list_destroy(list);
    }
    if (epsgCode > 0) return epsgId(epsgCode);

    const char* options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT2_2019, options);
    std::string definition = wkt ? wkt : "";
    // Hashes PROJ's single-line export rather than the user's text, so differences in spacing do
    // not produce different ids. It must come before the move below empties definition.
    std::string id = hashId(definition);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // emplace keeps an entry that is already there, so naming the same definition again is
    // harmless.
    r.byId.emplace(id, std::move(definition));
    return id;
}

int typeCode(PJ_TYPE type) {
    switch (type) {
        case PJ_TYPE_PROJECTED_CRS:
            return 3;
        case PJ_TYPE_GEOGRAPHIC_CRS:
        case PJ_TYPE_GEOGRAPHIC_2D_CRS:
        case PJ_TYPE_GEOGRAPHIC_3D_CRS:
            return 2;
        default:
            return 1;
    }
}

int typeCode(PJ_CONTEXT* ctx, const PJ* crs) {
    // A bound system (WKT1 with TOWGS84) is its base system plus a transformation hint.
    if (proj_get_type(crs) == PJ_TYPE_BOUND_CRS) {
        PjPtr base(proj_get_source_crs(ctx, crs));
        return base ? typeCode(proj_get_type(base.get())) : 1;
    }
    return typeCode(proj_get_type(crs));
}

bool linearUnitScale(PJ_CONTEXT* ctx, const PJ* crs, double& metresPerUnit) {
    PjPtr horizontal = horizontalCrs(ctx, crs);
    if (!horizontal) return false;
    PjPtr cs(proj_crs_get_coordinate_system(ctx, horizontal.get()));
    // Latitude and longitude axes are ellipsoidal, not Cartesian, and have no fixed length per
    // unit.
    if (!cs || proj_cs_get_type(ctx, cs.get()) != PJ_CS_TYPE_CARTESIAN) return false;
    double factor = 0;
    if (!proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr))
        return false;
    if (!(factor > 0) || !std::isfinite(factor)) return false;
    metresPerUnit = factor;
    return true;
}

namespace {
struct UnitEntry {
    int code;
    double metres;
};
// Codes 2 and 21 differ by only about 2e-6 relative (0.3048 against 0.3048006), so the exact
// tolerance must stay below that to tell them apart.
constexpr UnitEntry kUnits[] = {
    {1, 0.0254},        {2, 0.3048},          {3, 1609.344},          {4, 0.001},
    {5, 0.01},          {6, 1.0},             {7, 1000.0},            {8, 2.54e-8},
    {9, 2.54e-5},       {10, 0.9144},         {11, 1e-10},            {12, 1e-9},
    {13, 1e-6},         {14, 0.1},            {15, 10.0},             {16, 100.0},
    {17, 1e9},          {18, 149597870700.0}, {19, 9460730472580800.0}, {20, 3.0856775814913673e16},
    {21, 1200.0 / 3937}, {22, 100.0 / 3937},  {23, 3600.0 / 3937},    {24, 6336000.0 / 3937},
};
}  // namespace

int insunitsForScale(double metresPerUnit, bool nearest) {
    int best = 0;
    // The limit shrinks to the best error so far, so the closest unit wins. For 0.304797 the
    // errors are about 9.8e-6 for code 2 and 1.2e-5 for code 21: `nearest` gives 2, an exact
    // search 0.
    double bestError = nearest ? 1e-4 : 1e-9;
    for (const auto& u : kUnits) {
        double error = std::fabs(metresPerUnit - u.metres) / u.metres;
        if (error <= bestError) {
            best = u.code;
            bestError = error;
        }
    }
    return best;
}

double metresForInsunits(int insunits) {
    for (const auto& u : kUnits)
        if (u.code == insunits) return u.metres;
    return 1.0;
}

}  // namespace draxel::geo
