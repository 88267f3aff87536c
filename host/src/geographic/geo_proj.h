#pragma once
// PROJ plumbing shared by the coordinate-system catalogue, its transformer and the geographic
// frame: owned handles, quiet offline contexts, id parsing and text conversion.

#include <proj.h>

#include <memory>
#include <string>

#include "draxel/kv_core.h"

namespace draxel::geo {

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;

// PROJ contexts are not thread-safe, so every object that keeps PROJ objects owns one.
// Logging is off (failures travel as statuses) and the network is never used.
ContextPtr newContext();

// A context for short-lived work on the calling thread, kept for the thread's lifetime so
// the database is not opened again for every call.
PJ_CONTEXT* threadContext();

std::string toUtf8(const KvString& text);
KvString fromUtf8(const char* text);

// What an id or a definition text names.
struct CrsRef {
    enum Kind { kInvalid, kEpsg, kWkt } kind = kInvalid;
    int code = 0;     // kEpsg
    std::string wkt;  // kWkt
};

// "LL84" is EPSG 4326; "EPSG:<code>" is a catalogue entry; "WKT:<hash>" names a definition
// created earlier in this process; anything that looks like WKT is a definition text.
CrsRef parseCrsRef(const KvString& idOrDefinition);

// The CRS object of a reference; null when PROJ does not know it or it is not a CRS.
PjPtr createCrs(PJ_CONTEXT* ctx, const CrsRef& ref);

// The catalogue id of an EPSG code ("LL84" for 4326).
std::string epsgId(int code);

// Id of a CRS that came from a definition text: its EPSG id when PROJ identifies it, else a
// "WKT:<hash>" id of its definition, which parseCrsRef resolves for the rest of the process.
std::string idForDefinition(PJ_CONTEXT* ctx, const PJ* crs, int& epsgCode);

// Host type code of a CRS (3 projected, 2 geographic, 1 anything else).
int typeCode(PJ_CONTEXT* ctx, const PJ* crs);
int typeCode(PJ_TYPE type);

// Metres per unit of the first horizontal axis; false for angular axes or when unknown.
bool linearUnitScale(PJ_CONTEXT* ctx, const PJ* crs, double& metresPerUnit);

// Host drawing-unit code of a linear unit; exact matches only unless `nearest` (then within
// 1e-4 relative, so that e.g. a Clarke foot still reads as feet). 0 when none matches.
int insunitsForScale(double metresPerUnit, bool nearest);

// Metres per drawing unit of a host unit code; 1 for unitless and unknown codes.
double metresForInsunits(int insunits);

}  // namespace draxel::geo
