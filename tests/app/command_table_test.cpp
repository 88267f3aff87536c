// The command table: its rows and flags, and what the host makes of them once the module is
// loaded.

#include "app/command_table.h"

#include <gtest/gtest.h>

#include "draxel/editor.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "commands/command_handlers.h"

using draxel_testing::HostOptions;
using draxel_testing::HostSession;

namespace {

struct Row {
    const wchar_t* global;
    KvRxFunctionPtr handler;
    uint32_t stringId;
};

// The order is part of the expectation: the tests compare by index, and the flag checks take index
// 10 and above, the last two rows, as the update commands. A new command has to go in at the place
// it holds in the module's table.
const Row kRows[] = {
    {L"GEOGRAPHICLOCATION", &GeoGraphicLocation, 2427},
    {L"GEOREMOVE", &GeoRemove, 2464},
    {L"GEOMAP", &GeoMap, 2482},
    {L"GEOLOCATEME", &GeoLocateMe, 2483},
    {L"GEOMARKPOSITION", &GeoMarkPosition, 2494},
    {L"GEOMARKLATLONG", &GeoMarkLatLong, 2524},
    {L"GEOMARKME", &GeoMarkMe, 2522},
    {L"GEOMARKPOINT", &GeoMarkPoint, 2523},
    {L"GEOREORIENTMARKER", &GeoReorientMarker, 2586},
    {L"GEOMAPIMAGE", &GeoMapImage, 2453},
    {L"GEOMAPIMAGEUPDATE", &GeoMapImageUpdate, 2660},
    {L"-GEOMAPIMAGEUPDATE", &GeoMapImageUpdateCommandLine, 2665},
};

HostOptions moduleHost() {
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    return o;
}

}  // namespace

TEST(CommandTable, RowsAndFlags) {
    const KvGeoCommandEntry* table = geoCommandTable();
    ASSERT_NE(table, nullptr);
    // A second call must give the same pointer, so the table is one lasting object and not built
    // per call.
    EXPECT_EQ(table, geoCommandTable());
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const KvGeoCommandEntry& e = table[i];
        SCOPED_TRACE(i + 1);
        EXPECT_STREQ(e.groupName, L"GEO_LOCATION");
        EXPECT_STREQ(e.globalName, kRows[i].global);
        EXPECT_EQ(e.localName, nullptr);
        EXPECT_EQ(e.handler, kRows[i].handler);
        EXPECT_EQ(e.stringId, kRows[i].stringId);
        EXPECT_EQ(e.flags & 0x40, 0x40);
        EXPECT_EQ(e.flags & 0x2000000, 0x2000000);
        // The update rows carry one more bit, 0x2. The full compare below then refuses a bit not
        // named here: 0x2000000 + 0x40 is 0x2000040, and with 0x2 it is 0x2000042.
        const bool update = i >= 10;
        EXPECT_EQ((e.flags & 0x2) != 0, update);
        EXPECT_EQ(e.flags, update ? 0x2000042 : 0x2000040);
    }
    // The entry after the twelfth must be blank. This also pins the table's length, since the loop
    // above would not notice a thirteenth row.
    const KvGeoCommandEntry& end = table[std::size(kRows)];
    EXPECT_EQ(end.handler, nullptr);
    EXPECT_EQ(end.groupName, nullptr);
    EXPECT_EQ(end.globalName, nullptr);
    EXPECT_EQ(end.flags, 0);
    EXPECT_EQ(end.stringId, 0u);
}

TEST(CommandTable, LoadingTheModuleRegistersTheTwelveCommands) {
    HostSession host(moduleHost());
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    auto commands = KvEdCommandStack::get()->commands();
    // This has to stop the test, because the loop below indexes kRows by the host's count and
    // would run past its end if more commands were registered.
    ASSERT_EQ(commands.size(), std::size(kRows));
    for (size_t i = 0; i < commands.size(); ++i) {
        const KvEdCommand* c = commands[i];
        EXPECT_EQ(c->groupName(), L"GEO_LOCATION");
        EXPECT_EQ(c->globalName(), kRows[i].global);
        // The local name is the string table's text, which is the global name.
        EXPECT_EQ(c->localName(), kRows[i].global);
        EXPECT_EQ(c->commandFlags(), i >= 10 ? 0x2000042 : 0x2000040);
    }
    ASSERT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
    EXPECT_TRUE(KvEdCommandStack::get()->commands().empty());
}

TEST(CommandTable, HostRefusesTheCommandsInPaperSpaceAndTheBlockEditor) {
    struct Case {
        const char* name;
        const wchar_t* var;
        int16_t value;
        const wchar_t* message;
    } cases[] = {
        {"paper space", L"TILEMODE", 0, L"** Command not allowed in paper space **"},
        {"block editor", L"BLOCKEDITOR", 1, L"** Command not allowed in the block editor **"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own host, so the variable set for paper space does not linger into
        // the block editor case.
        HostSession host(moduleHost());
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        draxel_testing::setSysVar(L"CVPORT", KvResBuf::ofShort(1));
        draxel_testing::setSysVar(c.var, KvResBuf::ofShort(c.value));
        for (const Row& row : kRows) {
            draxel_testing::clearTranscript();
            EXPECT_FALSE(kvedRunCommand(row.global)) << std::string(row.global, row.global + wcslen(row.global));
            KvString t = draxel_testing::transcript();
            EXPECT_NE(t.find(c.message), KvString::npos);
            // The drawing has no geographic data, so a live-map handler that did run would print
            // this text. Its absence shows that the host refused the command before the handler's
            // own check.
            EXPECT_EQ(t.find(L"No geographic location defined."), KvString::npos);
        }
    }
}
