// The script bridge: the methods of the scriptable object "Kv_Geo" that the map dialog's page
// calls, and the pieces of their answers.

#include "dialog/script_bridge.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "dialog/map_dialog.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel/units.h"
#include "draxel/web_services_ui.h"
#include "livemap/access_gate.h"
#include "livemap/map_manager_reactor.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/cs_helpers.h"
#include "util/text/dms.h"
#include "util/text/geo_values.h"
#include "util/text/number_text.h"
#include "util/host/task_dialogs.h"
#include "util/text/utf8.h"

using Morvane::BrowserComponents::CallResult;

namespace script_bridge {

namespace {

// An absolute tolerance, so it matters only for small values: 1e-17 counts as 0, while from 2
// upward neighbouring doubles lie further apart than this and only exact whole numbers pass.
constexpr double kEpsilon = 2.220446049250313e-16;
// Whole values below this print in full ("3000000000"): at most 21 digits and a sign.
constexpr double kLongestPlainWhole = 1e21;

struct UnitName {
    int code;
    const char* name;
};

// Searched from the front by code, so the order has no effect on the result. The names go to the
// page as they stand here; 20 and 48 are separate codes with separate spellings.
constexpr UnitName kCsUnitNames[] = {
    {1, "Meter"},         {2, "Foot"},          {3, "Inch"},          {4, "Ifoot"},          {5, "Clarkefoot"},
    {6, "Iinch"},         {7, "Centimeter"},    {8, "Kilometer"},     {9, "Yard"},           {10, "Searsyard"},
    {11, "Mile"},         {12, "Iyard"},        {13, "Imile"},        {14, "Knot"},          {15, "Nautm"},
    {16, "Lat66"},        {17, "Lat83"},        {18, "Decimeter"},    {19, "Millimeter"},    {20, "Dekameter"},
    {21, "Hectometer"},   {22, "Germanmeter"},  {23, "Cagrid"},       {24, "Clarkechain"},   {25, "Gunterchain"},
    {26, "Benoitchain"},  {27, "Searschain"},   {28, "Clarkelink"},   {29, "Gunterlink"},    {30, "Benoitlink"},
    {31, "Searslink"},    {32, "Rod"},          {33, "Perch"},        {34, "Pole"},          {35, "Furlong"},
    {36, "Rood"},         {37, "Capefoot"},     {38, "Brealey"},      {39, "Searsfoot"},     {40, "Goldcoastfoot"},
    {41, "Microinch"},    {42, "Indianyard"},   {43, "Indianfoot"},   {44, "Indianft37"},    {45, "Indianft62"},
    {46, "Indianft75"},   {47, "Indianyd37"},   {48, "Decameter"},    {49, "Internationalchain"},
    {50, "Internationallink"}, {1001, "Degree"}, {1002, "Grad"},      {1003, "Grade"},       {1004, "Mapinfo"},
    {1005, "Mil"},        {1006, "Minute"},     {1007, "Radian"},     {1008, "Second"},      {1009, "Decisec"},
    {1010, "Centisec"},   {1011, "Millisec"},
};

}  // namespace

// Every number of an answer passes through here by way of createNumber, so the text must be valid
// JSON by itself. JSON has no notation for infinity or NaN, hence the null.
std::string formatNumber(double value) {
    if (!std::isfinite(value)) return "null";
    const double whole = std::trunc(value);
    // The range test stands before the cast because converting a double outside the int range is
    // undefined. Going through int also turns -0.0 into "0".
    if (std::fabs(whole - value) <= kEpsilon && value >= -2147483648.0 && value <= 2147483647.0)
        return std::to_string(static_cast<int>(whole));
    // Whole numbers are written out in full while they are short; beyond that, and for every
    // other number, the shortest text that reads back as the same value (never cut short).
    if (std::fabs(value - std::floor(value)) <= kEpsilon && std::fabs(value) < kLongestPlainWhole) {
        // Room for a sign, 21 digits and the terminator. 3000000000 is past the int range and is
        // printed here; 1e21 is not below the limit and goes on to numberToText.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    return numberToText(value);
}

// A raw node is printed verbatim, which keeps cJSON's own number formatting out of the answers.
// cJSON copies the text, so the temporary string may go at once. For cJSON_IsNumber such a node is
// not a number.
cJSON* createNumber(double value) { return cJSON_CreateRaw(formatNumber(value).c_str()); }

const KvArray<int>& drawingUnits() {
    static const KvArray<int> units = {1, 2, 3, 4, 5, 6, 7, 10, 14, 15, 16};
    return units;
}

// Code 10 is the eighth entry, so it gives 8. Because positions start at 1, callers can use the
// result directly as a test for "is offered".
int drawingUnitIndex(int unitCode) {
    const KvArray<int>& units = drawingUnits();
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] == unitCode) return static_cast<int>(i) + 1;
    return 0;
}

const char* coordinateSystemUnitName(int unitCode) {
    for (const UnitName& u : kCsUnitNames)
        if (u.code == unitCode) return u.name;
    return "Unknown";
}

// "unit" is sent as a name and "type" and "epsg" as numbers; "referenceto" is the id of the
// system's datum. The caller owns the returned tree until it is added to a parent.
cJSON* coordinateSystemToJson(const KvDbGeoCoordinateSystem& cs) {
    int type = 0, unit = 0, epsg = 0;
    KvString id, description;
    KvDbGeoDatum datum;
    cs.getType(type);
    cs.getId(id);
    cs.getUnit(unit);
    cs.getDescription(description);
    cs.getDatum(datum);
    cs.getEpsgCode(epsg);
    cJSON* o = cJSON_CreateObject();
    cJSON_AddItemToObject(o, "type", createNumber(type));
    cJSON_AddStringToObject(o, "id", toUtf8(id).c_str());
    cJSON_AddStringToObject(o, "unit", coordinateSystemUnitName(unit));
    cJSON_AddStringToObject(o, "description", toUtf8(description).c_str());
    cJSON_AddStringToObject(o, "referenceto", toUtf8(datum.id).c_str());
    cJSON_AddItemToObject(o, "epsg", createNumber(epsg));
    return o;
}

cJSON* timeZoneToJson(const AdditionalDefine::TimeZoneInfo& zone) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddItemToObject(o, "timezone", createNumber(zone.code));
    cJSON_AddItemToObject(o, "offset", createNumber(zone.offset));
    cJSON_AddStringToObject(o, "desc", toUtf8(zone.description).c_str());
    return o;
}

// The step through unsigned char keeps bytes above 127 positive where char is signed: 0xE9 becomes
// U+00E9. UTF-8 is not decoded, so a two-byte character arrives as two wide ones. Null gives an
// empty text.
KvString narrowToWide(const char* text) {
    KvString out;
    for (const char* p = text; p && *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

}  // namespace script_bridge

namespace {

using namespace script_bridge;

// Lets a unique_ptr free a whole cJSON tree, so the early returns of the methods below need no
// cleanup of their own.
struct JsonDelete {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

CallResult invalidArgument() { return CallResult::createFailureResult(CallResult::kInvalidArgument, nullptr); }
CallResult notAvailable() { return CallResult::createFailureResult(CallResult::kNotAvailable, nullptr); }
// Success without a text, for the methods that only store values, post a message or set the title.
CallResult noAnswer() { return CallResult::createSuccessResult(nullptr); }

// The answer printed with cJSON's formatted printer; tree and text go once the result holds it.
CallResult answer(Json tree) {
    char* text = cJSON_Print(tree.get());
    // cJSON_Print gives null when it cannot allocate the text; the page then gets a failure, not a
    // success without content.
    CallResult result = text ? CallResult::createSuccessResult(text) : notAvailable();
    cJSON_free(text);
    return result;
}

// Member lookup is cJSON's own: names match without regard to case.
bool number(const cJSON* object, const char* name, double& out) {
    // A missing member and one of another type, such as the string "12", are both refused, and out
    // keeps its value. Ranges are the caller's business.
    const cJSON* m = cJSON_GetObjectItem(object, name);
    if (!cJSON_IsNumber(m)) return false;
    out = m->valuedouble;
    return true;
}

// The pointer handed out belongs to the parsed tree and is valid only as long as that tree; copy
// the text if it has to outlive the call.
bool text(const cJSON* object, const char* name, const char*& out) {
    const cJSON* m = cJSON_GetObjectItem(object, name);
    if (!cJSON_IsString(m) || !m->valuestring) return false;
    out = m->valuestring;
    return true;
}

// A null argument is parsed as empty text, which fails like any malformed JSON. Arrays and plain
// values parse but are refused too, so the methods can look up members without checking the type.
Json parseObject(const char* argument) {
    Json j(cJSON_Parse(argument ? argument : ""));
    if (!j || !cJSON_IsObject(j.get())) return nullptr;
    return j;
}

// Posting only queues the message and returns, so the script call does not wait for the dialog to
// act on it. Without an active window nothing is sent.
void post(UINT message) {
    if (HWND window = geo_map_dialog::activeDialogWindow()) PostMessageW(window, message, 0, 0);
}

// The database of the current document, null when there is none. The other methods ask for the
// working database instead.
KvDbDatabase* currentDrawing() {
    KvApDocument* doc = kvDocManagerPtr()->curDocument();
    return doc ? doc->database() : nullptr;
}

std::string wideText(const KvString& s) { return toUtf8(s); }

// Lists the coordinate systems for a point: those the library finds there, less the ones whose
// extents cannot be transformed to LL84, plus the drawing's own. When nothing remains the answer
// is still a success, with an empty "coords_system" array.
CallResult filterCoordinateSystem(const cJSON* arg) {
    double latitude = 0, longitude = 0;
    if (!number(arg, "latitude", latitude) || !number(arg, "longitude", longitude)) return invalidArgument();
    if (!isGeographicPoint(latitude, longitude)) return invalidArgument();
    KvArray<KvDbGeoCoordinateSystem*> found;
    // The point takes longitude as x and latitude as y, the reverse of the order in which the
    // members are read.
    KvDbGeoCoordinateSystem::createAll(KvGePoint3d(longitude, latitude, 0), found);
    std::vector<std::unique_ptr<KvDbGeoCoordinateSystem>> kept;
    for (KvDbGeoCoordinateSystem* cs : found) {
        // Ownership is taken before the test, so a system that fails it is deleted at the end of
        // its turn.
        std::unique_ptr<KvDbGeoCoordinateSystem> owned(cs);
        if (canTransformExtentsToLL84(owned.get())) kept.push_back(std::move(owned));
    }
    // The drawing's own system is offered even if the search did not return it for this point or
    // the filter dropped it. It then goes to the front of the list; if it is already listed, the
    // order stays.
    if (KvDbDatabase* db = currentDrawing()) {
        const KvString drawingId = db->geoCoordinateSystemId();
        if (isCoordinateSystemSupported(drawingId)) {
            bool listed = false;
            for (const auto& cs : kept) {
                KvString id;
                if (cs->getId(id) == Drxl::eOk && id == drawingId) listed = true;
            }
            KvDbGeoCoordinateSystem* own = nullptr;
            // The test of listed comes first, so no object is created when none is needed. On
            // success the new object passes straight into the list, which owns it.
            if (!listed && KvDbGeoCoordinateSystem::create(drawingId, own) == Drxl::eOk && own)
                kept.insert(kept.begin(), std::unique_ptr<KvDbGeoCoordinateSystem>(own));
        }
    }
    Json out(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(out.get(), "coords_system");
    for (const auto& cs : kept) cJSON_AddItemToArray(list, coordinateSystemToJson(*cs));
    return answer(std::move(out));
}

// Everything is checked before the pending record is touched, so a refused call leaves it as it
// was.
CallResult updateLocationAndCoordinateSystem(const cJSON* arg) {
    double latitude = 0, longitude = 0, elevation = 0;
    const char* csId = nullptr;
    if (!number(arg, "latitude", latitude) || !number(arg, "longitude", longitude) ||
        !number(arg, "elevation", elevation) || !text(arg, "coordinateSystemId", csId))
        return invalidArgument();
    // A place off the earth or an elevation that is no number is refused, never stored.
    if (!isGeographicPoint(latitude, longitude) || !isFiniteElevation(elevation)) return invalidArgument();
    KvGeoLocationRecord& pending = geo_map_dialog::pendingLocation();
    // The text "undefined" means that no system is chosen. It clears only the system's id; the
    // place and elevation sent with it are checked but not stored.
    if (std::string(csId) == "undefined") {
        pending.coordinateSystemId.clear();
        return noAnswer();
    }
    // The record keeps magnitude and hemisphere apart: latitude -33.5 is stored as 33.5 with
    // kSouth, longitude 151.2 as 151.2 with kEast. Exactly 0 takes kSouth or kWest, which is the
    // same place.
    pending.latitude = std::fabs(latitude);
    pending.northSouth = latitude > 0 ? KvGeoLocationRecord::kNorth : KvGeoLocationRecord::kSouth;
    pending.longitude = std::fabs(longitude);
    pending.eastWest = longitude > 0 ? KvGeoLocationRecord::kEast : KvGeoLocationRecord::kWest;
    pending.elevation = elevation;
    pending.coordinateSystemId = narrowToWide(csId);
    return noAnswer();
}

CallResult getTimeZones() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return notAvailable();
    TimeZoneTable table;
    buildTimeZoneTable(table);
    {
        // The document lock covers just the queries that fill in offset and description; it is
        // released before the answer is built. The loop takes each zone by reference because the
        // results are written back into the table.
        KvAxDocLock lock(db);
        for (AdditionalDefine::TimeZoneInfo& zone : table)
            KvDbDatabase::getTimeZoneInfo(zone.code, zone.offset, zone.description);
    }
    Json out(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(out.get(), "alltimezones");
    for (const auto& zone : table) cJSON_AddItemToArray(list, timeZoneToJson(zone));
    return answer(std::move(out));
}

CallResult getUnits() {
    Json out(cJSON_CreateObject());
    cJSON* list = cJSON_AddArrayToObject(out.get(), "units");
    for (int code : drawingUnits()) {
        wchar_t name[64];
        // A unit whose name cannot be read stays in the list with an empty description, so the
        // entries keep the positions that drawingUnitIndex reports.
        if (kvedGetUnitsValueString(code, name, 64) != RTNORM) name[0] = 0;
        cJSON* unit = cJSON_CreateObject();
        cJSON_AddItemToObject(unit, "unitvalue", createNumber(code));
        cJSON_AddStringToObject(unit, "unitdesc", toUtf8(name).c_str());
        cJSON_AddItemToArray(list, unit);
    }
    cJSON_AddItemToObject(out.get(), "defaultunit", createNumber(effectiveHorizontalUnits(drawingUnits())));
    return answer(std::move(out));
}

// One of the codes offered: a whole number found in the list (no cast of an arbitrary double).
bool offeredCode(double value, const int* codes, size_t count, int32_t& code) {
    for (size_t i = 0; i < count; ++i) {
        // The code is converted to double, not the value to int: 2.5, 1e300 and NaN simply match
        // nothing. code is set only on a match.
        if (value == static_cast<double>(codes[i])) {
            code = codes[i];
            return true;
        }
    }
    return false;
}

// Uses the same table builder as getTimeZones, so the codes accepted here are the ones the page
// was given.
bool offeredTimeZone(double value, int32_t& code) {
    TimeZoneTable table;
    buildTimeZoneTable(table);
    std::vector<int> codes;
    for (const auto& zone : table) codes.push_back(zone.code);
    return offeredCode(value, codes.data(), codes.size(), code);
}

bool offeredUnit(double value, int32_t& code) {
    const KvArray<int>& units = drawingUnits();
    return offeredCode(value, units.data(), units.size(), code);
}

// The members are taken in three steps: time zone, unit, then map type and view. Each step stores
// its values once they pass, so a refusal in a later step leaves the earlier ones stored, but the
// accept message is posted only after all three.
CallResult invokeOk(const cJSON* arg) {
    KvGeoMapSettings& settings = geo_map_dialog::pendingMapSettings();
    double timezone = 0, unit = 0;
    int32_t zoneCode = 0, unitCode = 0;
    if (!number(arg, "timezone", timezone) || !offeredTimeZone(timezone, zoneCode)) return invalidArgument();
    settings.timezone = zoneCode;
    if (!number(arg, "unit", unit) || !offeredUnit(unit, unitCode)) return invalidArgument();
    // The unit belongs to the pending location; the other values of this call go to the pending
    // map settings.
    geo_map_dialog::pendingLocation().unit = unitCode;
    const char* mapType = nullptr;
    double nwLat = 0, nwLong = 0, seLat = 0, seLong = 0;
    if (!text(arg, "mapType", mapType) || !number(arg, "northwestLat", nwLat) ||
        !number(arg, "northwestLong", nwLong) || !number(arg, "southeastLat", seLat) ||
        !number(arg, "southeastLong", seLong))
        return invalidArgument();
    settings.mapType = narrowToWide(mapType);
    settings.northwestLat = nwLat;
    settings.northwestLong = nwLong;
    settings.southeastLat = seLat;
    settings.southeastLong = seLong;
    // Posted last, so that the pending values are complete by the time the dialog handles the
    // message.
    post(KvGeoLocationMapDlg::kAcceptMessage);
    return noAnswer();
}

// Reads an angle typed by the user and answers it in degrees, both as a number and as text in the
// drawing's latitude/longitude format. Text that cannot be read or is out of bounds is not a
// failed call: the answer then holds just "isvalid" 0.
CallResult convertAngleStringToFloat(const cJSON* arg) {
    const char* angle = nullptr;
    double maximum = 0, minimum = 0;
    if (!text(arg, "angle", angle) || !number(arg, "maxmiumInDegree", maximum) ||
        !number(arg, "minimumInDegree", minimum))
        return invalidArgument();
    const KvString rawAngleText = L"<<" + narrowToWide(angle);
    double radians = 0;
    const bool read = kvdbRawAngToF(rawAngleText.c_str(), 0, &radians) == RTNORM;
    // The reader gives radians while the page's bounds are in degrees: half of pi becomes 90.
    const double degrees = radians * 180.0 / 3.141592653589793;
    Json out(cJSON_CreateObject());
    // Both bounds are inclusive. Written as a negated "inside" test so that NaN, for which every
    // comparison is false, is rejected as well.
    if (!read || !(degrees >= minimum && degrees <= maximum)) {
        cJSON_AddItemToObject(out.get(), "isvalid", createNumber(0));
        return answer(std::move(out));
    }
    KvResBuf format;
    // If the variable cannot be read, the format is 0, decimal degrees.
    const int latLongFormat = kvedGetVar(L"GEOLATLONGFORMAT", &format) == RTNORM ? format.rint : 0;
    wchar_t buf[128] = {};
    KvString shown;
    if (latLongFormat == 0) {
        kvdbRToS(degrees, 2, -1, buf, 128);
        shown = buf;
    } else {
        int d = 0, m = 0;
        double s = 0;
        if (degreesToDms(degrees, d, m, s)) {
            kvdbRToS(s, 2, -1, buf, 128);
            // The sign is taken from degrees because a whole-degree part of 0 cannot carry one:
            // -0.5 is shown as -0d30' followed by the seconds.
            shown = KvString(degrees < 0 ? L"-" : L"") + std::to_wstring(d) + L"d" + std::to_wstring(m) + L"'" + buf +
                    L"\"";
        } else {
            // Too many degrees for whole-number parts (only bounds wider than the earth's let
            // such a value through): shown as the number it is.
            shown = numberToWide(degrees);
        }
    }
    cJSON_AddItemToObject(out.get(), "degreevalue", createNumber(degrees));
    cJSON_AddStringToObject(out.get(), "degreevaluegeolatlongformat", wideText(shown).c_str());
    cJSON_AddItemToObject(out.get(), "isvalid", createNumber(1));
    return answer(std::move(out));
}

CallResult convertFloatStringToFloat(const cJSON* arg) {
    const char* floatText = nullptr;
    if (!text(arg, "floatstr", floatText)) return invalidArgument();
    double value = 0;
    // "1e400" reads as infinity: not an elevation anyone can use.
    const bool valid = kvdbDisToF(narrowToWide(floatText).c_str(), -1, &value) == RTNORM && std::isfinite(value);
    // Resets what a failed read may have left, and an infinity, which would print as null.
    // "floatvalue" is therefore a number in both cases, and the page has to look at "isvalid" to
    // tell a real 0 from a refused text.
    if (!valid) value = 0;
    Json out(cJSON_CreateObject());
    cJSON_AddItemToObject(out.get(), "isvalid", createNumber(valid ? 1 : 0));
    cJSON_AddItemToObject(out.get(), "floatvalue", createNumber(value));
    return answer(std::move(out));
}

CallResult getMapProviderKey() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return notAvailable();
    KvGeoMapProvider* provider = providerFor(db, kOff);
    Json out(cJSON_CreateObject());
    // With no provider the member is still there, as an empty string.
    cJSON_AddStringToObject(out.get(), "mapproviderkey", provider ? provider->key().c_str() : "");
    return answer(std::move(out));
}

// The argument is a unit code, but the answer's "unit" is a position in the list. 0 means the
// page's choice stands; any other value is the 1-based position of the drawing's unit. With the
// drawing at 4 and 6 chosen, the first button answers 4 and any other result 0.
CallResult listDrawingUnitsOnChanged(const cJSON* arg) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    const char* unitText = nullptr;
    // The drawing's own unit must be in the list too, since its position may become the answer.
    if (!db || !drawingUnitIndex(db->insunits()) || !text(arg, "unit", unitText)) return invalidArgument();
    int chosen = 0;
    const std::string s = unitText;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), chosen);
    // The whole text has to be one offered code: "6" passes, while "6.0", "+6", "6 " and an empty
    // text are refused.
    if (ec != std::errc() || end != s.data() + s.size() || !drawingUnitIndex(chosen)) return invalidArgument();
    int position = 0;
    if (chosen != db->insunits()) {
        // exists() is asked first because instance() would create a dialog merely to serve as
        // owner.
        HWND owner = KvGeoLocationMapDlg::exists() ? KvGeoLocationMapDlg::instance()->GetSafeHwnd() : nullptr;
        if (showTaskDialog(L"Mappix.UnitMismatch", nullptr, owner) == KvTaskDialogButton::kFirstCommand)
            position = drawingUnitIndex(db->insunits());
    }
    Json out(cJSON_CreateObject());
    cJSON_AddItemToObject(out.get(), "unit", createNumber(position));
    return answer(std::move(out));
}

CallResult setDialogTitle(const cJSON* arg) {
    const char* title = nullptr;
    if (!text(arg, "dialogTitle", title)) return invalidArgument();
    // The title is decoded as UTF-8, unlike the ids and the map type, which go through
    // narrowToWide byte by byte.
    SetWindowTextW(KvGeoLocationMapDlg::instance()->GetSafeHwnd(), fromUtf8(title).c_str());
    return noAnswer();
}

// Differs from the IsCloudSupported it calls only in the case of the first letter; a slip there
// would make it call itself.
CallResult isCloudSupported() {
    Json out(cJSON_CreateObject());
    cJSON_AddItemToObject(out.get(), "supported", createNumber(IsCloudSupported() ? 1 : 0));
    return answer(std::move(out));
}

CallResult forceUseMap() {
    const bool allowed = canUseOnlineMaps(true, nullptr, true, KvGeoLocationMapDlg::instance()->GetSafeHwnd());
    // The visible viewports are brought up to date before the page gets its answer, and only when
    // online maps may be used.
    if (allowed) syncLiveMapsOfVisibleViewports();
    Json out(cJSON_CreateObject());
    cJSON_AddItemToObject(out.get(), "canUseMap", createNumber(allowed ? 1 : 0));
    return answer(std::move(out));
}

// The methods in the order names are compared; takesObject: the argument must be an object.
struct Method {
    const char* name;
    bool takesObject;
    // A plain function pointer, so the lambdas in the table must not capture anything. It receives
    // null when takesObject is false.
    CallResult (*run)(const cJSON* argument);
};

// Method names are compared with case, unlike the members of their arguments. getTimeZones and
// getUnits ignore the content of their argument but still require an object, so the page must send
// at least {}.
const Method kMethods[] = {
    {"filterCoordinateSystem", true, filterCoordinateSystem},
    {"updateLocationAndCoordinateSystem", true, updateLocationAndCoordinateSystem},
    {"getTimeZones", true, [](const cJSON*) { return getTimeZones(); }},
    {"getUnits", true, [](const cJSON*) { return getUnits(); }},
    {"geoLocationMapDlgInvokeOk", true, invokeOk},
    {"geoLocationMapDlgInvokeCancel", false,
     [](const cJSON*) {
         post(KvGeoLocationMapDlg::kCancelMessage);
         return noAnswer();
     }},
    {"geoLocationMapDlgInvokeHelp", false,
     [](const cJSON*) {
         post(KvGeoLocationMapDlg::kHelpMessage);
         return noAnswer();
     }},
    {"geoLocationMapDlgInvokeTermsLink", false,
     [](const cJSON*) {
         post(KvGeoLocationMapDlg::kTermsMessage);
         return noAnswer();
     }},
    {"convertAngleStringToFloat", true, convertAngleStringToFloat},
    {"convertFloatStringToFloat", true, convertFloatStringToFloat},
    {"getMapProviderKey", false, [](const cJSON*) { return getMapProviderKey(); }},
    {"listDrawingUnitsOnChanged", true, listDrawingUnitsOnChanged},
    {"setDialogTitle", true, setDialogTitle},
    {"isCloudSupported", false, [](const cJSON*) { return isCloudSupported(); }},
    {"forceUseMap", false, [](const cJSON*) { return forceUseMap(); }},
};

}  // namespace

// Finds the method by name and runs it. An unknown or null name gives notAvailable; a known method
// with an unusable argument gives invalidArgument.
CallResult KvGeoLocationMapDlg::dispatchScriptCall(const char* method, const char* argument) {
    const std::string name = method ? method : "";
    for (const Method& m : kMethods) {
        if (name != m.name) continue;
        // The argument is not even parsed here, so malformed text does no harm to these methods.
        if (!m.takesObject) return m.run(nullptr);
        // arg owns the tree until run returns, which the text pointers taken by the methods rely
        // on.
        Json arg = parseObject(argument);
        if (!arg) return invalidArgument();
        return m.run(arg.get());
    }
    return notAvailable();
}
