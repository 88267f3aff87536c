// The commands' entry checks and the marker-size echo, through the loaded module where the
// host runs them.

#include "commands/command_handlers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>

#include "draxel/editor.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/task_dialogs.h"
#include "support/geo_data_fixture.h"

using draxel_testing::HostOptions;
using draxel_testing::HostSession;
using mappix_test::addGeoData;
using mappix_test::GeoDataSpec;

namespace {

const KvString kNoLocation = L"No geographic location defined.";

// The commands that need geographic data with a usable coordinate system. GEOGRAPHICLOCATION and
// GEOREMOVE are left out because they have looser entry conditions and are tested by name.
const wchar_t* const kLiveMapCommands[] = {
    L"GEOMAP",      L"GEOLOCATEME",       L"GEOMARKPOSITION", L"GEOMARKLATLONG",   L"GEOMARKME",
    L"GEOMARKPOINT", L"GEOREORIENTMARKER", L"GEOMAPIMAGE",     L"GEOMAPIMAGEUPDATE", L"-GEOMAPIMAGEUPDATE"};

HostOptions moduleHost() {
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    return o;
}

// Runs a command and answers what it printed.
KvString run(const KvString& name) {
    // Clearing first makes the answer this command's output alone. The expectation below concerns
    // the host: a command whose handler prints a refusal still counts as run.
    draxel_testing::clearTranscript();
    EXPECT_TRUE(kvedRunCommand(name)) << std::string(name.begin(), name.end());
    return draxel_testing::transcript();
}

// Narrows character by character, which is enough for the plain ASCII names shown in failure
// messages.
std::string narrow(const KvString& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(CommandHandlers, DrawingWithoutALocation) {
    HostSession host(moduleHost());
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    // GEOGRAPHICLOCATION has no check: it goes straight to its body, whose first question is
    // cancelled here.
    const KvString question = L"Set location from [Map/File]<Map>: *Cancel*\n";
    EXPECT_EQ(run(L"GEOGRAPHICLOCATION"), question);

    // Other modules call it by its plain name, and with their window for the file dialog.
    void* module = dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The handle refers to the copy the host loaded, so the exported functions work on the same
    // module state as the commands do.
    ASSERT_NE(module, nullptr);
    auto exported = reinterpret_cast<void (*)()>(dlsym(module, "GeoGraphicLocation"));
    auto exportedEx = reinterpret_cast<void (*)(KvWindowHandle)>(dlsym(module, "GeoGraphicLocationEx"));
    ASSERT_NE(exported, nullptr);
    ASSERT_NE(exportedEx, nullptr);
    draxel_testing::clearTranscript();
    // Called directly, outside a command, yet it must ask the same question as GEOGRAPHICLOCATION.
    // The Ex form is given a null window and must do so as well.
    exported();
    EXPECT_EQ(draxel_testing::transcript(), question);
    draxel_testing::clearTranscript();
    exportedEx(nullptr);
    EXPECT_EQ(draxel_testing::transcript(), question);
    dlclose(module);

    // A prompt answer and a dialog answer stand ready; the failed checks take neither.
    draxel_testing::queueAnswers({L"Y"});
    // With Yes as the standing answer, a dialog opened by mistake would not block the test but
    // would show up in the list checked at the end.
    draxel_testing::setDefaultTaskDialogAnswer(KvTaskDialogButton::kYes);
    draxel_testing::clearTaskDialogs();
    for (const wchar_t* name : kLiveMapCommands) EXPECT_EQ(run(name), kNoLocation) << narrow(name);
    EXPECT_EQ(run(L"GEOREMOVE"), kNoLocation);
    // The queued Y is still there after eleven refused commands, so none of them got as far as a
    // prompt.
    EXPECT_EQ(draxel_testing::pendingAnswers(), 1u);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
}

TEST(CommandHandlers, DrawingWhoseSystemLiveMapsCannotUse) {
    // Geographic data is present in both rounds, so the refusal comes from the coordinate system:
    // once empty, once LL84. The text is the same as for a drawing with no location.
    for (const wchar_t* cs : {L"", L"LL84"}) {
        SCOPED_TRACE(narrow(cs));
        HostSession host(moduleHost());
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        GeoDataSpec spec;
        spec.coordinateSystem = cs;
        ASSERT_FALSE(addGeoData(spec).isNull());
        for (const wchar_t* name : kLiveMapCommands) EXPECT_EQ(run(name), kNoLocation) << narrow(name);
        // GEOREMOVE only needs the geographic data.
        EXPECT_EQ(run(L"GEOREMOVE"), L"");
    }
}

TEST(CommandHandlers, UsableSystemRunsTheBodiesAndTheMarkerCommandsEchoTheSize) {
    const KvString kUpdateSignedOut =
        L"\n** You have signed out of Nimbra. You must sign in to update an image of the map **";
    HostSession host(moduleHost());
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    GeoDataSpec spec;
    // EPSG:32631 is a projected system, UTM zone 31 north on WGS 84, and it gets past the check
    // that refuses LL84 above.
    spec.coordinateSystem = L"EPSG:32631";
    ASSERT_FALSE(addGeoData(spec).isNull());
    // Without answers the bodies that ask stop at their first prompt; the marker commands echo
    // the size first.
    const std::map<KvString, KvString> firstWords = {
        {L"GEOMARKPOSITION",
         L"\nGEOMARKPOSITIONSIZE=1\n\nSelect an option [Lat-Long/Current location/Point]<Lat-Long>: *Cancel*\n"},
        {L"GEOMARKLATLONG", L"\nGEOMARKPOSITIONSIZE=1\n\nSpecify latitude <eXit>: *Cancel*\n"},
        {L"GEOMARKME", L"\nGEOMARKPOSITIONSIZE=1\nUnable to determine your current location"},
        {L"GEOMARKPOINT", L"\nGEOMARKPOSITIONSIZE=1\n\nSpecify a point <eXit>: *Cancel*\n"},
        {L"GEOREORIENTMARKER", L"\nSelect a point for the location <100.0000, 200.0000, 0.0000>: *Cancel*\n"},
        {L"GEOMAP", L"Select map type [Aerial/Road/Hybrid/Off] <Off>: *Cancel*\n"},
        {L"GEOLOCATEME", L"Unable to determine your current location.\n"},
        {L"GEOMAPIMAGE", L"\n** Command not allowed.  You can only capture an image of the map when the map is turned on "
                         L"in the current viewport **"},
        // Online maps are refused: no one is signed in.
        {L"GEOMAPIMAGEUPDATE", kUpdateSignedOut},
        {L"-GEOMAPIMAGEUPDATE", kUpdateSignedOut},
    };
    for (const wchar_t* name : kLiveMapCommands) {
        // The map is sorted by name, but the commands run in the order of kLiveMapCommands. A
        // command added there without an entry here is expected to print nothing.
        auto it = firstWords.find(name);
        EXPECT_EQ(run(name), it == firstWords.end() ? L"" : it->second) << narrow(name);
    }
    // Runs last because the commands above need the geographic data it works on. Success is
    // silent.
    EXPECT_EQ(run(L"GEOREMOVE"), L"");
}

// The cases pin one rule: print when the size is above zero and either CMDECHO is exactly 1 or
// CMDACTIVE lacks the 0x20 bit. With CMDECHO 0, a CMDACTIVE of 0x21 stays silent while 0x1 prints.
// With CMDECHO 2 and 0x20 nothing is printed, so 2 does not count as on.
TEST(CommandHandlers, EchoMarkerSize) {
    struct Case {
        const char* name;
        double size;
        int16_t cmdecho, cmdactive;
        const wchar_t* printed;
    } cases[] = {
        {"default", 1.0, 1, 0, L"\nGEOMARKPOSITIONSIZE=1\n"},
        {"shortest text of the real", 2.5, 1, 0, L"\nGEOMARKPOSITIONSIZE=2.5\n"},
        {"tenth", 0.1, 1, 0x20, L"\nGEOMARKPOSITIONSIZE=0.1\n"},  // CMDECHO 1 prints whatever CMDACTIVE says
        {"zero size", 0.0, 1, 0, L""},
        {"negative size", -3.0, 1, 0, L""},
        {"no echo while a script runs", 1.0, 0, 0x20 | 0x1, L""},
        {"no echo, no script", 1.0, 0, 0x1, L"\nGEOMARKPOSITIONSIZE=1\n"},
        {"echo other than 1 counts as off", 1.0, 2, 0x20, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No module is loaded here: echoMarkerSize is called directly and reads its three
        // variables from this host, which is new for each case.
        HostSession host;
        draxel_testing::setSysVar(L"GEOMARKPOSITIONSIZE", KvResBuf::ofReal(c.size));
        draxel_testing::setSysVar(L"CMDECHO", KvResBuf::ofShort(c.cmdecho));
        draxel_testing::setSysVar(L"CMDACTIVE", KvResBuf::ofShort(c.cmdactive));
        draxel_testing::clearTranscript();
        echoMarkerSize();
        EXPECT_EQ(draxel_testing::transcript(), c.printed);
    }
}
