// The module inside the host: attach, init and unload in their order, failures on the way,
// and the host's messages.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"

namespace fs = std::filesystem;
using draxel_testing::HostOptions;
using draxel_testing::HostSession;

namespace {

HostOptions moduleHost(bool background = false) {
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    o.backgroundMode = background;
    return o;
}

// Drops what the host logged before the given event, such as its own start. If the event never
// came, the result is empty and the comparison with a full expected list fails.
std::vector<KvString> eventsFrom(const KvString& first) {
    auto all = draxel_testing::events();
    auto it = std::find(all.begin(), all.end(), first);
    return it == all.end() ? std::vector<KvString>{} : std::vector<KvString>(it, all.end());
}

// Listed in the order init registers them, as expectedInit replays the list. The base monitor
// comes before the indicator's monitor, which names it as its parent.
const std::vector<KvString> kClassNames = {
    L"KvGeoTile", L"KvGeoCurrentLocationIndicator", L"KvGeoTransientsIPMonitor", L"KvGeoCurrentLocationIndicatorIPMonitor",
    L"KvGeoEditorReactor", L"KvGeoDocManagerReactor", L"KvGeoBackupObject", L"KvGeoTransparentImage",
    L"KvGeoAttributionsImage"};

const std::vector<KvString> kCommandNames = {
    L"GEOGRAPHICLOCATION", L"GEOREMOVE",    L"GEOMAP",          L"GEOLOCATEME",       L"GEOMARKPOSITION",
    L"GEOMARKLATLONG",     L"GEOMARKME",    L"GEOMARKPOINT",    L"GEOREORIENTMARKER", L"GEOMAPIMAGE",
    L"GEOMAPIMAGEUPDATE",  L"-GEOMAPIMAGEUPDATE"};

// The full log of a successful load, compared entry by entry, so an extra, missing or moved step
// fails. Normal mode gives 38 events: 3 for the start, 12 commands, 4 for the siblings, 9 classes,
// 4 for the hierarchy and base reactors, 4 for the live-map reactor and 2 at the end. Background
// mode leaves out the live-map four and gives 34.
std::vector<KvString> expectedInit(bool background) {
    std::vector<KvString> e = {L"initApp Mappix.pgx", L"registerAppMultiDocAware", L"registerService Mappix"};
    for (auto& n : kCommandNames) e.push_back(L"addCommand GEO_LOCATION " + n);
    // The QUILLON service appears between two module loads because it is registered as part of
    // loading KvQuillon.pgx, before init goes on to the next sibling.
    for (auto* s : {L"loadModule KvQuillon.pgx", L"registerService QUILLON", L"loadModule KvOstrel.pgx",
                    L"loadModule KvGeoLocationOE.kcm"})
        e.push_back(s);
    for (auto& n : kClassNames) e.push_back(L"newKvRxClass " + n);
    for (auto* s : {L"kvrxBuildClassHierarchy", L"addReactor KvEditor", L"addReactor DocManager",
                    L"setGeoEventReactor set"})
        e.push_back(s);
    // The live-map reactor: its idle pass, the editor, the document manager, the sign-in.
    if (!background)
        for (auto* s : {L"registerOnIdle", L"addReactor KvEditor", L"addReactor DocManager", L"AddObserver"})
            e.push_back(s);
    // In normal mode this is the second idle registration, after the live-map reactor's own. In
    // background mode it is the sole one. Unload therefore expects two removals or one.
    e.push_back(L"registerOnIdle");
    e.push_back(L"addObjectContextMenu KvDbGeoMap");
    return e;
}

// Largely init backwards by group: menu and idle pass, live-map reactor, base reactors, classes,
// then siblings and commands. Within the live-map, sibling and command groups the order stays that
// of init. Normal mode gives 34 events, background mode 30.
std::vector<KvString> expectedUnload(bool background) {
    std::vector<KvString> e = {L"unloadApp Mappix.pgx", L"removeObjectContextMenu KvDbGeoMap", L"removeOnIdle"};
    if (!background)
        for (auto* s : {L"removeOnIdle", L"removeReactor KvEditor", L"removeReactor DocManager", L"RemoveObserver"})
            e.push_back(s);
    // The base reactors go in the exact reverse of their set-up: the geographic event reactor
    // first, the editor reactor last.
    for (auto* s : {L"setGeoEventReactor null", L"removeReactor DocManager", L"removeReactor KvEditor"}) e.push_back(s);
    // Spelled out because it is neither kClassNames nor its reverse. What matters is that the
    // indicator's monitor goes before KvGeoTransientsIPMonitor, so no class outlives its parent.
    for (auto* n : {L"KvGeoDocManagerReactor", L"KvGeoEditorReactor", L"KvGeoTile", L"KvGeoCurrentLocationIndicator",
                    L"KvGeoCurrentLocationIndicatorIPMonitor", L"KvGeoTransientsIPMonitor", L"KvGeoBackupObject",
                    L"KvGeoTransparentImage",
                    L"KvGeoAttributionsImage"})
        e.push_back(L"deleteKvRxClass " + KvString(n));
    for (auto* m : {L"KvQuillon.pgx", L"KvOstrel.pgx", L"KvGeoLocationOE.kcm"}) e.push_back(L"unloadModule " + KvString(m));
    for (auto& n : kCommandNames) e.push_back(L"removeCmd GEO_LOCATION " + n);
    return e;
}

bool anyModuleClassRegistered() {
    for (auto& n : kClassNames)
        if (kvrxClassDictionary()->has(n)) return true;
    return false;
}

}  // namespace

TEST(ModuleEntry, InitAndUnloadRunInTheirOrder) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background mode" : "normal mode");
        HostSession host(moduleHost(background));
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        EXPECT_EQ(eventsFrom(L"initApp Mappix.pgx"), expectedInit(background));
        EXPECT_TRUE(kvrxServiceIsRegistered(L"Mappix"));
        EXPECT_TRUE(kvrxClassDictionary()->has(L"KvGeoBackupObject"));
        // The dictionary hands back a general object pointer, so the entry is cast to the class
        // descriptor before its parent and version data can be read.
        auto* backup = static_cast<KvRxClass*>(kvrxClassDictionary()->at(L"KvGeoBackupObject"));
        EXPECT_EQ(backup->myParent(), KvDbObject::desc());
        EXPECT_EQ(backup->dwgVersion(), 31);
        EXPECT_EQ(backup->maintenanceVersion(), 83);
        EXPECT_EQ(backup->proxyFlags(), 0x400);
        EXPECT_EQ(backup->appName(), L"Mappix");
        // The indicator's monitor reaches the host's input-point monitor through its parent.
        auto* monitor = static_cast<KvRxClass*>(kvrxClassDictionary()->at(L"KvGeoCurrentLocationIndicatorIPMonitor"));
        ASSERT_NE(monitor, nullptr);
        ASSERT_NE(monitor->myParent(), nullptr);
        EXPECT_EQ(monitor->myParent()->name(), L"KvGeoTransientsIPMonitor");
        EXPECT_EQ(monitor->myParent()->myParent(), KvEdInputPointMonitor::desc());

        // The log is emptied so that the unload comparison sees nothing of the load.
        draxel_testing::clearEvents();
        ASSERT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
        auto unload = eventsFrom(L"unloadApp Mappix.pgx");
        // Only the sibling module loads of init are taken back, in order, then the service goes.
        EXPECT_EQ(unload, expectedUnload(background));
        EXPECT_FALSE(kvrxServiceIsRegistered(L"Mappix"));
        EXPECT_FALSE(anyModuleClassRegistered());
        // A reactor left in either list would leave the host with a pointer to an object of a
        // module that is gone.
        EXPECT_TRUE(KvEditor::get()->reactors().empty());
        EXPECT_TRUE(kvDocManagerPtr()->reactors().empty());
    }
}

// Each class under its parent; the ones the host may create make an object of that class.
TEST(ModuleEntry, EachClassHasItsParentAndPseudoConstructor) {
    // The creatable flag says whether the class has a pseudo-constructor. KvGeoTransientsIPMonitor
    // cannot have one: its fillTooltipData is pure virtual, so no object of exactly that class can
    // exist.
    struct Case {
        const wchar_t* name;
        const wchar_t* parent;
        bool creatable;
    };
    const Case cases[] = {
        {L"KvGeoTile", L"KvGiDrawable", true},
        {L"KvGeoCurrentLocationIndicator", L"KvGiDrawable", false},
        {L"KvGeoTransientsIPMonitor", L"KvEdInputPointMonitor", false},
        {L"KvGeoCurrentLocationIndicatorIPMonitor", L"KvGeoTransientsIPMonitor", false},
        {L"KvGeoEditorReactor", L"KvEditorReactor3", true},
        {L"KvGeoDocManagerReactor", L"KvApDocManagerReactor", true},
        {L"KvGeoBackupObject", L"KvDbObject", true},
        {L"KvGeoTransparentImage", L"KvGiDrawable", true},
        {L"KvGeoAttributionsImage", L"KvGiDrawable", true},
    };
    HostSession host(moduleHost());
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* cls = static_cast<KvRxClass*>(kvrxClassDictionary()->at(c.name));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->name(), c.name);
        EXPECT_EQ(cls->parentName(), c.parent);
        // The test owns what create() makes, and a class without a pseudo-constructor gives null,
        // which the next line compares with the flag.
        std::unique_ptr<KvRxObject> made(cls->create());
        EXPECT_EQ(made != nullptr, c.creatable);
        if (made) {
            // Comparing descriptors by address shows that the object answers with its own class. A
            // class that merely inherited isA() would answer with its parent's and fail here.
            EXPECT_EQ(made->isA(), cls);
        }
    }
    EXPECT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
}

// KvQuillon.pgx is optional, and the module loads without it. The other two are required, and
// failing to load either must undo the whole init. By then the service and the twelve commands are
// registered, so there is real work to take back.
TEST(ModuleEntry, SiblingModuleFailures) {
    struct Case {
        const wchar_t* sibling;
        bool loads;
    };
    for (const Case& c : {Case{L"KvQuillon.pgx", true}, Case{L"KvOstrel.pgx", false},
                          Case{L"KvGeoLocationOE.kcm", false}}) {
        SCOPED_TRACE(draxel_testing::events().size());
        HostSession host(moduleHost());
        // The failure is set on the new host before the load, because init asks for the siblings
        // while kvrxLoadModule is still running.
        draxel_testing::setModuleLoadFails(c.sibling, true);
        EXPECT_EQ(kvrxLoadModule(L"Mappix.pgx", false), c.loads) << c.sibling;
        if (c.loads) continue;
        // A failed init leaves nothing of the module registered in the host it cannot call.
        EXPECT_FALSE(kvrxServiceIsRegistered(L"Mappix"));
        EXPECT_TRUE(KvEdCommandStack::get()->commands().empty());
        EXPECT_FALSE(anyModuleClassRegistered());
        EXPECT_TRUE(KvEditor::get()->reactors().empty());
        EXPECT_FALSE(kvrxDynamicLinker()->isModuleLoaded(L"Mappix.pgx"));
        // Nor any sibling it loaded on the way.
        EXPECT_TRUE(kvrxDynamicLinker()->loadedModules().empty());
        // QUILLON came with KvQuillon.pgx, which loads before both required siblings, so in each
        // failing case it was registered and has to go with its module.
        EXPECT_FALSE(kvrxServiceIsRegistered(L"QUILLON"));
        auto ev = draxel_testing::events();
        EXPECT_NE(std::find(ev.begin(), ev.end(), L"initFailed Mappix.pgx"), ev.end());
    }
}

TEST(ModuleEntry, MissingResourceLibraryRefusesTheAttach) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder. The module is copied there alone, so its resource library cannot be found
    // beside it.
    fs::path dir = fs::temp_directory_path() / ("mappix-nores-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(MAPPIX_BIN_DIR) / "Mappix.pgx", dir / "Mappix.pgx", fs::copy_options::overwrite_existing);
    {
        // The block ends the host session before the folder is deleted, so the host does not
        // outlive its module folder.
        HostOptions o;
        o.moduleFolder = dir.string();
        HostSession host(o);
        EXPECT_FALSE(kvrxLoadModule(L"Mappix.pgx", false));
        auto boxes = draxel_testing::messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        const KvString& text = boxes[0].text;
        const KvString head = L"FATAL ERROR: Unable to load file 'KvGeoLocationRes.dll'. ";
        const KvString tail = L".\nPress OK to abort.";
        EXPECT_EQ(text.compare(0, head.size(), head), 0) << std::string(text.begin(), text.end());
        // Strictly longer, because a reason for the failure must stand between head and tail, and
        // its wording is left open. The check also keeps the subtraction below from wrapping
        // around, as sizes are unsigned.
        ASSERT_GT(text.size(), head.size() + tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        EXPECT_EQ(boxes[0].icon, kMbIconError);
        EXPECT_FALSE(kvrxServiceIsRegistered(L"Mappix"));
        auto ev = draxel_testing::events();
        // The attach is refused before init begins, so the log holds no initApp at all, unlike a
        // sibling failure, which ends in initFailed.
        EXPECT_EQ(std::find(ev.begin(), ev.end(), L"initApp Mappix.pgx"), ev.end());
    }
    fs::remove_all(dir);
}

TEST(ModuleEntry, MessagesOtherThanInitUnloadAndQuitDoNothing) {
    HostSession host(moduleHost());
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    // RTLD_NOLOAD gives a handle to the copy the host has already loaded and fails if there is
    // none, so the entry point called below is the one with live state. The handle counts as a
    // reference, hence the dlclose at the end.
    void* handle = dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto entry = reinterpret_cast<KvRxEntryPointFn>(dlsym(handle, "kvrxEntryPoint"));
    ASSERT_NE(entry, nullptr);
    draxel_testing::clearEvents();
    draxel_testing::clearTranscript();
    // Between 0 and 19 just 1 and 2 are left out. The others, with -1 and 1000 as values far from
    // the range, must answer 0, log no event and print nothing.
    for (int msg : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, -1, 19, 1000}) {
        EXPECT_EQ(entry(msg, nullptr), 0) << msg;
    }
    EXPECT_TRUE(draxel_testing::events().empty());
    EXPECT_TRUE(draxel_testing::transcript().empty());
    // Still registered after the whole run, so none of the messages was taken for an unload.
    EXPECT_TRUE(kvrxServiceIsRegistered(L"Mappix"));
    dlclose(handle);
}

TEST(ModuleEntryDeathTest, ANameHeldByAnotherClassStopsTheProcess) {
    // The threadsafe style starts the test program afresh for the child instead of going on from a
    // fork, which matters when threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The host is built inside the statement, so it exists in the child process alone. A bare
    // class takes the name KvGeoTile first; the module's init then meets it and must end the
    // process with this text on the error stream.
    EXPECT_DEATH(
        {
            HostSession host(moduleHost());
            newKvRxClass(L"KvGeoTile", L"KvGiDrawable");
            kvrxLoadModule(L"Mappix.pgx", false);
        },
        "Class mismatch");
}
