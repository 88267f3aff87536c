// The script bridge's methods, called as the page calls them: statuses, answers, and the
// pending values they leave.

#include <cmath>

#include "dialog/script_bridge.h"
#include "draxel/documents.h"
#include "draxel/sysvars.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/web_services.h"
#include "support/geo_data_fixture.h"
#include "support/map_dialog_env.h"
#include "util/host/time_zones.h"
#include "util/text/utf8.h"

using Morvane::BrowserComponents::CallContext;
using Morvane::BrowserComponents::CallResult;
using mappix_test::Json;
using mappix_test::parse;

namespace {

// Calls the script bridge with raw JSON text, as the page would, and checks the status, the JSON
// answer and the pending values left behind. Most tests go through call, which returns the bare
// result, or through answer, which also expects success and parses the text. Status 1 is given for
// an unusable argument and 2 for an unknown method or a refused caller. Pending location and map
// settings are shared by all calls, so tests reset them or rely on what the previous call left.
// Except in the last test no dialog window exists, and accepting then posts nothing.
class ScriptBridgeTest : public mappix_test::MapDialogEnv {
protected:
    // Enters below the check of the calling document, so tests need no call context; dialog().call
    // is the way in that makes this check.
    CallResult call(const char* method, const char* argument) { return dialog().dispatchScriptCall(method, argument); }
    // The expectations don't stop the test: a failed call is reported with its method and
    // argument, and parsing goes ahead regardless.
    Json answer(const char* method, const char* argument) {
        CallResult r = call(method, argument);
        EXPECT_TRUE(r.succeeded()) << method << " " << argument << " status " << r.status();
        EXPECT_TRUE(r.hasText()) << method;
        return parse(r.text());
    }
    // A missing or wrongly typed member gives NAN, which equals nothing, so the caller's
    // comparison fails too instead of matching a real 0. Names are compared by exact case.
    static double num(const cJSON* o, const char* name) {
        const cJSON* m = cJSON_GetObjectItemCaseSensitive(o, name);
        EXPECT_TRUE(cJSON_IsNumber(m)) << name;
        return cJSON_IsNumber(m) ? m->valuedouble : NAN;
    }
    // Returns a copy, so the text stays valid after the answer it came from is gone. A missing
    // member is reported here, since the empty text returned for it might be just what the caller
    // expects.
    static std::string str(const cJSON* o, const char* name) {
        const cJSON* m = cJSON_GetObjectItemCaseSensitive(o, name);
        EXPECT_TRUE(cJSON_IsString(m)) << name;
        return cJSON_IsString(m) ? m->valuestring : "";
    }
};

// Covers broken JSON, JSON that is no object, missing members and members of the wrong type.
// Numbers aren't taken from strings, nor strings from numbers: unit must be text even though it
// holds a number, and "6x" is refused rather than read as 6.
TEST_F(ScriptBridgeTest, StatusesOfBadCalls) {
    struct Case {
        const char* method;
        const char* argument;
        int status;
    } cases[] = {
        {"noSuchMethod", "{}", 2},
        {"getunits", "{}", 2},  // names differ only in case: not the method
        {"GETUNITS", "{}", 2},
        {"getUnits", "", 1},
        {"getUnits", "[]", 1},
        {"getUnits", "{\"a\":", 1},
        {"getTimeZones", "7", 1},
        {"filterCoordinateSystem", "{\"latitude\":48}", 1},
        {"filterCoordinateSystem", "{\"latitude\":\"48\",\"longitude\":2}", 1},
        {"updateLocationAndCoordinateSystem", "{\"latitude\":1,\"longitude\":2,\"elevation\":3}", 1},
        {"updateLocationAndCoordinateSystem", "{\"latitude\":1,\"longitude\":2,\"elevation\":3,\"coordinateSystemId\":4}",
         1},
        {"convertAngleStringToFloat", "{\"angle\":\"45\",\"maxmiumInDegree\":90}", 1},
        {"convertAngleStringToFloat", "{\"angle\":45,\"maxmiumInDegree\":90,\"minimumInDegree\":-90}", 1},
        {"convertFloatStringToFloat", "{}", 1},
        {"listDrawingUnitsOnChanged", "{}", 1},
        {"listDrawingUnitsOnChanged", "{\"unit\":\"99\"}", 1},
        {"listDrawingUnitsOnChanged", "{\"unit\":\"6x\"}", 1},
        {"listDrawingUnitsOnChanged", "{\"unit\":6}", 1},
        {"setDialogTitle", "{}", 1},
        {"geoLocationMapDlgInvokeOk", "{\"timezone\":1000,\"unit\":6,\"mapType\":\"Road\"}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.argument);
        CallResult r = call(c.method, c.argument);
        EXPECT_EQ(r.status(), c.status);
        // A refused call carries no text, so the page has to look at the status before it parses
        // anything.
        EXPECT_FALSE(r.hasText());
    }
    // Methods without an argument ignore whatever comes.
    EXPECT_TRUE(call("isCloudSupported", "not json").succeeded());
    EXPECT_TRUE(call("getMapProviderKey", "").succeeded());
}

// Zones and provider key fail with 2 without a drawing, the unit check with 1. The list of units
// can still be had, as it doesn't depend on a drawing being open.
TEST_F(ScriptBridgeTest, MethodsThatNeedAWorkingDrawing) {
    draxel_testing::closeDocument(kvCurDoc());
    ASSERT_EQ(kvdbWorkingDatabase(), nullptr);
    EXPECT_EQ(call("getTimeZones", "{}").status(), 2);
    EXPECT_EQ(call("getMapProviderKey", "{}").status(), 2);
    EXPECT_EQ(call("listDrawingUnitsOnChanged", "{\"unit\":\"6\"}").status(), 1);
    EXPECT_TRUE(call("getUnits", "{}").succeeded());
}

TEST_F(ScriptBridgeTest, CallsFromAnotherDocumentOrWithoutContextAreRefused) {
    // Without a page set up there is no document of the dialog's own.
    CallContext someone;
    someone.documentUrl = "file:///tmp/geo_map.html";
    // The same method and argument succeed through dispatchScriptCall, so the 2 comes from the
    // caller's context alone.
    EXPECT_EQ(dialog().call(nullptr, "getUnits", "{}").status(), 2);
    EXPECT_EQ(dialog().call(&someone, "getUnits", "{}").status(), 2);
}

TEST_F(ScriptBridgeTest, NumbersPrintAsTheHostWrites) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {5.5, "5.5"},     {-8, "-8"},    {45.25, "45.25"}, {0, "0"},
        {3e9, "3000000000"}, {-2147483648.0, "-2147483648"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
        // Never cut, and read back as the same value.
        {1e20, "100000000000000000000"}, {1e100, "1e+100"}, {-1e300, "-1e+300"},
        {0.1 + 0.2, "0.30000000000000004"}, {48.858222222222224, "48.858222222222224"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_bridge::formatNumber(c.value), c.text) << c.value;
        EXPECT_EQ(std::stod(script_bridge::formatNumber(c.value)), c.value) << c.text;
    }
    EXPECT_EQ(script_bridge::formatNumber(INFINITY), "null");
    // A typed elevation of 1e100 comes back as 1e100.
    EXPECT_EQ(num(answer("convertFloatStringToFloat", "{\"floatstr\":\"1e100\"}").get(), "floatvalue"), 1e100);

    // In the answers as they are printed.
    CallResult zones = call("getTimeZones", "{}");
    ASSERT_TRUE(zones.succeeded());
    EXPECT_NE(zones.text().find("\"timezone\":\t5300,\n\t\t\t\"offset\":\t5.5,"), std::string::npos) << zones.text();
    EXPECT_NE(zones.text().find("\"timezone\":\t-8000,\n\t\t\t\"offset\":\t-8,"), std::string::npos);
    CallResult angle = call("convertAngleStringToFloat", "{\"angle\":\"45d15'\",\"maxmiumInDegree\":90,\"minimumInDegree\":-90}");
    EXPECT_NE(angle.text().find("\"degreevalue\":\t45.25,"), std::string::npos) << angle.text();
}

TEST_F(ScriptBridgeTest, TimeZonesAreTheHostsSeventySixInTableOrder) {
    Json a = answer("getTimeZones", "{}");
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(a.get(), "alltimezones");
    ASSERT_EQ(cJSON_GetArraySize(list), 76);
    // The expected list is built from the same table and host call that describe the zones, so the
    // test fixes order and completeness without a copy of the descriptions.
    TimeZoneTable table;
    buildTimeZoneTable(table);
    for (int i = 0; i < 76; ++i) {
        const cJSON* z = cJSON_GetArrayItem(list, i);
        double hours = 0;
        KvString desc;
        // Fills hours and desc through references; both are fresh for each zone, so nothing
        // carries over from the previous one.
        KvDbDatabase::getTimeZoneInfo(table[i].code, hours, desc);
        EXPECT_EQ(num(z, "timezone"), table[i].code);
        EXPECT_EQ(num(z, "offset"), hours);
        EXPECT_EQ(str(z, "desc"), toUtf8(desc));
    }
}

TEST_F(ScriptBridgeTest, ElevenUnitsWithTheDrawingsDefault) {
    // The codes have gaps: 8, 9 and 11 to 13 are not offered. A unit's code and its place in the
    // list therefore differ from Yards on, which has code 10 but is eighth.
    const std::pair<int, const char*> expected[] = {{1, "Inches"},      {2, "Feet"},        {3, "Miles"},
                                                    {4, "Millimeters"}, {5, "Centimeters"}, {6, "Meters"},
                                                    {7, "Kilometers"},  {10, "Yards"},      {14, "Decimeters"},
                                                    {15, "Dekameters"}, {16, "Hectometers"}};
    Json a = answer("getUnits", "{}");
    const cJSON* units = cJSON_GetObjectItemCaseSensitive(a.get(), "units");
    ASSERT_EQ(cJSON_GetArraySize(units), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(num(cJSON_GetArrayItem(units, i), "unitvalue"), expected[i].first);
        EXPECT_EQ(str(cJSON_GetArrayItem(units, i), "unitdesc"), expected[i].second);
    }
    EXPECT_EQ(num(a.get(), "defaultunit"), 6);

    struct Case {
        int16_t insunits, measurement;
        int defaultUnit;
    } cases[] = {{2, 1, 2}, {0, 1, 6}, {0, 0, 2}, {8, 0, 2}};
    // A drawing unit from the list is the default as it stands. Otherwise the measurement decides:
    // 1 gives metres (6), 0 gives feet (2). So 0 with measurement 1 gives 6, and 8, which is not
    // offered, gives 2 with measurement 0.
    for (const Case& c : cases) {
        kvdbWorkingDatabase()->setInsunits(c.insunits);
        kvdbWorkingDatabase()->setMeasurement(c.measurement);
        EXPECT_EQ(num(answer("getUnits", "{}").get(), "defaultunit"), c.defaultUnit) << c.insunits;
    }
}

// Text that is no angle, or lies outside the bounds, is a normal answer with isvalid 0 and not a
// failed call. The degrees keep their full precision while the shown text is rounded:
// 10.9999999999 has 59.9999996 seconds, which round to 60 and carry through the minutes into
// 11d0'0.0000".
TEST_F(ScriptBridgeTest, AnglesWithinInclusiveBoundsInTheDrawingsFormat) {
    struct Case {
        const char* angle;
        int format;  // GEOLATLONGFORMAT
        bool valid;
        double degrees;
        const char* shown;
    } cases[] = {
        {"90", 1, true, 90, "90d0'0.0000\""},
        {"-90", 1, true, -90, "-90d0'0.0000\""},
        {"90.0001", 1, false, 0, nullptr},
        {"48d51'29.6\"", 1, true, 48.858222222222224, "48d51'29.6000\""},
        {"-12.25", 1, true, -12.25, "-12d15'0.0000\""},
        {"10.9999999999", 1, true, 10.9999999999, "11d0'0.0000\""},
        {"48.5", 0, true, 48.5, "48.5000"},
        {"48d61'", 1, false, 0, nullptr},
        {"north", 1, false, 0, nullptr},
        {"", 1, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        draxel_testing::setSysVar(L"GEOLATLONGFORMAT", KvResBuf::ofShort(static_cast<int16_t>(c.format)));
        // Lets cJSON escape the text, since a seconds mark is a double quote and would end the
        // JSON string early.
        Json angle(cJSON_CreateString(c.angle));
        char* text = cJSON_PrintUnformatted(angle.get());
        const std::string arg = std::string("{\"angle\":") + text + ",\"maxmiumInDegree\":90,\"minimumInDegree\":-90}";
        // The printed text belongs to the caller; arg already holds its own copy.
        cJSON_free(text);
        Json a = answer("convertAngleStringToFloat", arg.c_str());
        EXPECT_EQ(num(a.get(), "isvalid"), c.valid ? 1 : 0);
        if (!c.valid) {
            // The size of an object is its number of members: an invalid angle answers with
            // isvalid and nothing else.
            EXPECT_EQ(cJSON_GetArraySize(a.get()), 1);
            continue;
        }
        EXPECT_NEAR(num(a.get(), "degreevalue"), c.degrees, 1e-12);
        EXPECT_EQ(str(a.get(), "degreevaluegeolatlongformat"), c.shown);
        EXPECT_STREQ(a->child->string, "degreevalue");  // members in their order
    }
}

TEST_F(ScriptBridgeTest, FloatTexts) {
    struct Case {
        const char* text;
        int valid;
        double value;
    } cases[] = {{"35", 1, 35}, {"-12.5", 1, -12.5}, {"1e3", 1, 1000}, {"12m", 0, 0}, {"", 0, 0}, {"nan", 0, 0},
                   {"1e400", 0, 0}, {"-1e400", 0, 0}};
    for (const Case& c : cases) {
        Json a = answer("convertFloatStringToFloat", (std::string("{\"floatstr\":\"") + c.text + "\"}").c_str());
        EXPECT_EQ(num(a.get(), "isvalid"), c.valid) << c.text;
        EXPECT_EQ(num(a.get(), "floatvalue"), c.value) << c.text;
    }
}

TEST_F(ScriptBridgeTest, LocationReportsFillThePendingLocation) {
    // A reference to the shared record, so the checks below see each later call without fetching
    // it again.
    KvGeoLocationRecord& pending = geo_map_dialog::pendingLocation();
    // Member names match in any case, unlike method names. The sign is stored apart from the size:
    // -33.5 becomes 33.5 with south, and -70.25 becomes 70.25 with west.
    ASSERT_TRUE(call("updateLocationAndCoordinateSystem",
                     "{\"Latitude\":-33.5,\"LONGITUDE\":-70.25,\"elevation\":520,\"coordinateSystemId\":\"EPSG:32719\"}")
                    .succeeded());
    EXPECT_EQ(pending.latitude, 33.5);
    EXPECT_EQ(pending.northSouth, KvGeoLocationRecord::kSouth);
    EXPECT_EQ(pending.longitude, 70.25);
    EXPECT_EQ(pending.eastWest, KvGeoLocationRecord::kWest);
    EXPECT_EQ(pending.elevation, 520);
    EXPECT_EQ(pending.coordinateSystemId, L"EPSG:32719");

    // "undefined" empties the system and keeps the place.
    call("updateLocationAndCoordinateSystem",
         "{\"latitude\":10,\"longitude\":20,\"elevation\":30,\"coordinateSystemId\":\"undefined\"}");
    EXPECT_EQ(pending.latitude, 33.5);
    EXPECT_EQ(pending.longitude, 70.25);
    EXPECT_EQ(pending.elevation, 520);
    EXPECT_TRUE(pending.coordinateSystemId.empty());

    // Zero counts as south and west.
    call("updateLocationAndCoordinateSystem",
         "{\"latitude\":0,\"longitude\":0,\"elevation\":0,\"coordinateSystemId\":\"\"}");
    EXPECT_EQ(pending.northSouth, KvGeoLocationRecord::kSouth);
    EXPECT_EQ(pending.eastWest, KvGeoLocationRecord::kWest);
}

TEST_F(ScriptBridgeTest, AcceptStoresWhatItReadBeforeAMissingMember) {
    KvGeoMapSettings& settings = geo_map_dialog::pendingMapSettings();
    settings = KvGeoMapSettings();
    EXPECT_EQ(call("geoLocationMapDlgInvokeOk", "{\"timezone\":1000,\"unit\":2,\"mapType\":\"Road\"}").status(), 1);
    EXPECT_EQ(settings.timezone, 1000);
    EXPECT_EQ(geo_map_dialog::pendingLocation().unit, 2);
    EXPECT_TRUE(settings.mapType.empty());

    EXPECT_TRUE(call("geoLocationMapDlgInvokeOk",
                     "{\"timezone\":-5000,\"unit\":6,\"mapType\":\"Hybrid\",\"northwestLat\":1,\"northwestLong\":2,"
                     "\"southeastLat\":3,\"southeastLong\":4}")
                    .succeeded());
    EXPECT_EQ(settings.timezone, -5000);
    EXPECT_EQ(settings.mapType, L"Hybrid");
    EXPECT_EQ(settings.northwestLong, 2);
    EXPECT_EQ(settings.southeastLong, 4);
    // No dialog window: nothing is posted.
    EXPECT_EQ(draxel_testing::postedMessageCount(), 0u);
}

TEST_F(ScriptBridgeTest, PlacesOffTheEarthAndNumbersThatAreNoneAreRefused) {
    KvGeoLocationRecord& pending = geo_map_dialog::pendingLocation();
    ASSERT_TRUE(call("updateLocationAndCoordinateSystem",
                     "{\"latitude\":-33.5,\"longitude\":-70.25,\"elevation\":520,\"coordinateSystemId\":\"EPSG:32719\"}")
                    .succeeded());
    const char* refused[] = {
        R"({"latitude":90.5,"longitude":10,"elevation":0,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":-91,"longitude":10,"elevation":0,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":10,"longitude":180.01,"elevation":0,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":10,"longitude":-1e300,"elevation":0,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":1e400,"longitude":10,"elevation":0,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":10,"longitude":10,"elevation":1e400,"coordinateSystemId":"EPSG:4326"})",
        R"({"latitude":10,"longitude":10,"elevation":-1e400,"coordinateSystemId":"undefined"})",
    };
    for (const char* argument : refused) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(call("updateLocationAndCoordinateSystem", argument).status(), 1);
        EXPECT_EQ(pending.signedLatitude(), -33.5);
        EXPECT_EQ(pending.signedLongitude(), -70.25);
        EXPECT_EQ(pending.elevation, 520);
        EXPECT_EQ(pending.coordinateSystemId, L"EPSG:32719");
    }
    EXPECT_EQ(call("filterCoordinateSystem", R"({"latitude":91,"longitude":2})").status(), 1);
    EXPECT_EQ(call("filterCoordinateSystem", R"({"latitude":48,"longitude":1e400})").status(), 1);
    // The edges of the earth are places.
    EXPECT_TRUE(call("updateLocationAndCoordinateSystem",
                     R"({"latitude":-90,"longitude":180,"elevation":-1e300,"coordinateSystemId":""})")
                    .succeeded());
    EXPECT_EQ(pending.signedLatitude(), -90);
    EXPECT_EQ(pending.longitude, 180);
    EXPECT_EQ(pending.elevation, -1e300);
}

TEST_F(ScriptBridgeTest, AnAcceptTakesOnlyOfferedUnitsAndTimeZones) {
    KvGeoMapSettings& settings = geo_map_dialog::pendingMapSettings();
    settings.timezone = 1000;
    geo_map_dialog::pendingLocation().unit = 6;
    const std::string rest = R"(,"mapType":"Road","northwestLat":1,"northwestLong":2,"southeastLat":3,"southeastLong":4})";
    const char* refused[] = {
        R"({"timezone":1000,"unit":-1e300)", R"({"timezone":1000,"unit":1e300)", R"({"timezone":1000,"unit":8)",
        R"({"timezone":1000,"unit":0)",      R"({"timezone":1000,"unit":6.5)",  R"({"timezone":1234,"unit":6)",
        R"({"timezone":-5000.7,"unit":6)",   R"({"timezone":1e300,"unit":6)",   R"({"timezone":-1e300,"unit":6)",
    };
    for (const char* start : refused) {
        SCOPED_TRACE(start);
        EXPECT_EQ(call("geoLocationMapDlgInvokeOk", (start + rest).c_str()).status(), 1);
        EXPECT_EQ(settings.timezone, 1000);
        EXPECT_EQ(geo_map_dialog::pendingLocation().unit, 6);
    }
    // The last of the 76 zones and the last of the eleven units.
    EXPECT_TRUE(call("geoLocationMapDlgInvokeOk", (std::string(R"({"timezone":13000,"unit":16)") + rest).c_str())
                    .succeeded());
    EXPECT_EQ(settings.timezone, 13000);
    EXPECT_EQ(geo_map_dialog::pendingLocation().unit, 16);
}

TEST_F(ScriptBridgeTest, CoordinateSystemsOfAPlace) {
    // Collects the ids in the order of the answer, so that comparing two lists checks order and
    // duplicates along with content.
    auto ids = [](const Json& a) {
        std::vector<std::string> out;
        const cJSON* cs = nullptr;
        cJSON_ArrayForEach(cs, cJSON_GetObjectItemCaseSensitive(a.get(), "coords_system")) {
            out.push_back(cJSON_GetObjectItemCaseSensitive(cs, "id")->valuestring);
        }
        return out;
    };
    const char* paris = "{\"latitude\":48.8584,\"longitude\":2.2945}";
    Json hostOnly = answer("filterCoordinateSystem", paris);
    std::vector<std::string> found = ids(hostOnly);
    ASSERT_FALSE(found.empty());
    // UTM zones are 6 degrees wide and counted from 180 degrees west: (2.2945 + 180) / 6 is 30.4,
    // which lies in the 31st zone, and its northern half is EPSG:32631.
    auto utm31 = std::find(found.begin(), found.end(), "EPSG:32631");
    ASSERT_NE(utm31, found.end());
    // One object in full, members in order.
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(hostOnly.get(), "coords_system"),
                                            static_cast<int>(utm31 - found.begin()));
    const char* names[] = {"type", "id", "unit", "description", "referenceto", "epsg"};
    int i = 0;
    for (const cJSON* m = first->child; m; m = m->next, ++i) EXPECT_STREQ(m->string, names[i]);
    EXPECT_EQ(num(first, "type"), 3);
    EXPECT_EQ(str(first, "unit"), "Meter");
    EXPECT_EQ(str(first, "description"), "WGS 84 / UTM zone 31N");
    EXPECT_EQ(num(first, "epsg"), 32631);
    EXPECT_FALSE(str(first, "referenceto").empty());

    // The drawing's own system, found by the host too: once, where the host has it.
    ASSERT_FALSE(mappix_test::addGeoData({L"EPSG:32631"}).isNull());
    // Equal lists mean that the drawing's system was neither added a second time nor moved to the
    // front.
    EXPECT_EQ(ids(answer("filterCoordinateSystem", paris)), found);

    // Not found at that place: first.
    draxel_testing::newDocument(L"London.dwg");
    // The British system is placed in London while the question is still about Paris, so the
    // host's search there doesn't return it. A new drawing is used because the first one already
    // has geographic data.
    ASSERT_FALSE(mappix_test::addGeoData({L"EPSG:27700", -0.1276, 51.5072}).isNull());
    std::vector<std::string> withOwn = ids(answer("filterCoordinateSystem", paris));
    ASSERT_EQ(withOwn.size(), found.size() + 1);
    EXPECT_EQ(withOwn.front(), "EPSG:27700");
    // Behind the added system the host's list follows unchanged and in its order.
    EXPECT_TRUE(std::equal(found.begin(), found.end(), withOwn.begin() + 1));
}

// An answer of 0 means that the page has nothing to change; another value is the place of the
// drawing's unit in the list, for the page to select.
TEST_F(ScriptBridgeTest, UnitChangesAskWhenTheyDifferFromTheDrawings) {
    kvdbWorkingDatabase()->setInsunits(6);
    auto unit = [&](const char* chosen) {
        return num(answer("listDrawingUnitsOnChanged", (std::string("{\"unit\":\"") + chosen + "\"}").c_str()).get(),
                   "unit");
    };
    EXPECT_EQ(unit("6"), 0);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
    // The answer has to be queued before the call, which asks and returns within one step. 1001
    // leads back to the drawing's unit, 1002 to 0, the same as when the units agree.
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", 1001);
    EXPECT_EQ(unit("2"), 6);  // metres are the sixth of the eleven
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", 1002);
    EXPECT_EQ(unit("2"), 0);
    // One question for each differing choice, and none for the matching one.
    ASSERT_EQ(draxel_testing::taskDialogs().size(), 2u);
    kvdbWorkingDatabase()->setInsunits(0);  // not one of the eleven
    // The choice itself is valid here; the call fails because the drawing's unit has no place in
    // the list to go back to.
    EXPECT_EQ(call("listDrawingUnitsOnChanged", "{\"unit\":\"6\"}").status(), 1);
}

// A key that isn't set is a successful answer with an empty text, so the page can tell it from a
// failed call. The key is read anew at each call, as a value set in between shows up at once.
TEST_F(ScriptBridgeTest, ProviderKeyCloudAndTheMapOffline) {
    EXPECT_EQ(str(answer("getMapProviderKey", "").get(), "mapproviderkey"), "");
    setSetting(L"MapProviderKey_imagery", L"k-123");
    EXPECT_EQ(str(answer("getMapProviderKey", "").get(), "mapproviderkey"), "k-123");
    EXPECT_EQ(num(answer("isCloudSupported", "").get(), "supported"), 1);
    // Stays in force for the rest of the test, and the map check below depends on it.
    draxel_testing::setCloudSupported(false);
    EXPECT_EQ(num(answer("isCloudSupported", "").get(), "supported"), 0);
    // Without the host's online services the gate keeps the map off, also for the page.
    EXPECT_EQ(num(answer("forceUseMap", "").get(), "canUseMap"), 0);
}

// The title changes within the call, while help and cancel are posted and handled after the
// callback returns. Help is asked for first, so it is dealt with before the cancel ends the run;
// that cancel is also what ends the loop and gives the 2.
TEST_F(ScriptBridgeTest, TitleAndPostedMessagesGoToTheDialog) {
    // A page address without a browser: the dialog is empty but takes the bridge's messages.
    setSetting(L"GeoHtmlFolder", L"/nonexistent/geo");
    draxel_testing::setBrowserAvailable(false);
    ASSERT_EQ(runWith([this] {
                  // The two bytes are the UTF-8 form of U+00FC, so this checks that the title is
                  // converted and not widened byte by byte.
                  EXPECT_TRUE(call("setDialogTitle", "{\"dialogTitle\":\"Lage \xC3\xBC\"}").succeeded());
                  EXPECT_EQ(kvuiWindowText(dialog().GetSafeHwnd()), L"Lage \u00fc");
                  EXPECT_TRUE(call("geoLocationMapDlgInvokeHelp", "").succeeded());
                  EXPECT_TRUE(call("geoLocationMapDlgInvokeCancel", "").succeeded());
              }),
              2);
    ASSERT_EQ(draxel_testing::helpRequests().size(), 1u);
    EXPECT_EQ(draxel_testing::helpRequests()[0].prefix, L"GLOC");
    EXPECT_EQ(draxel_testing::helpRequests()[0].tag, L"GeographicLocationDialog");
    EXPECT_EQ(draxel_testing::helpRequests()[0].dialogName, L"KvGeographicLocation");
}

}  // namespace
