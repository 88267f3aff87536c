#pragma once
// The script bridge between the map dialog's page and the module: the pieces of its answers.

#include <cjson/cJSON.h>

#include <string>

#include "draxel/geo_cs.h"
#include "draxel/kv_core.h"
#include "util/host/time_zones.h"

namespace script_bridge {

// A number as the answers print it: "%d" for whole values in the int range, "%.0f" for other
// whole values below 1e21, else the shortest text that reads back as the same value ("1e+100";
// null for a value that is not finite).
std::string formatNumber(double value);
// A cJSON number printed that way.
cJSON* createNumber(double value);

// The drawing units offered to the page, in order.
const KvArray<int>& drawingUnits();
// 1-based position of a unit code in that list; 0 when it is not in it.
int drawingUnitIndex(int unitCode);
// Name of a coordinate-system unit code of the catalogue; "Unknown" for other codes.
const char* coordinateSystemUnitName(int unitCode);

// {"type", "id", "unit", "description", "referenceto", "epsg"} of a system.
cJSON* coordinateSystemToJson(const KvDbGeoCoordinateSystem& cs);
// {"timezone", "offset", "desc"} of a zone.
cJSON* timeZoneToJson(const AdditionalDefine::TimeZoneInfo& zone);

// A narrow text taken over byte for byte (as the host's plain narrow assignment does).
KvString narrowToWide(const char* text);

}  // namespace script_bridge
