// The host's end with the module loaded: the drawings and the tasks still posted go while
// the module's code is there, and the module unloads its siblings itself.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "draxel/documents.h"
#include "draxel/rx.h"
#include "draxel/run_loop.h"
#include "draxel_testing/host_testing.h"

namespace {

using morvane::draxel::base::threading::RunLoopTask;

// Starts a host, loads the module and checks the order in which everything is taken down. The
// event hook fills this struct at the moment the module's unload event comes, because the state it
// notes is gone once quitModules returns. The checks then compare that snapshot with what is left
// at the end. Both rounds expect the same result, whether the host or the module loaded the
// sibling first.
struct AtModuleUnload {
    bool seen = false;
    size_t documents = 0;
    bool quillonService = false;
    KvArray<KvString> modules;
};

bool contains(const KvArray<KvString>& list, const wchar_t* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(HostShutdown, TheModulesObjectsAndTasksGoBeforeItsCodeAndItsSiblingsAfterIt) {
    for (bool hostLoadsQuillon : {false, true}) {
        SCOPED_TRACE(hostLoadsQuillon ? "the host loaded KvQuillon.pgx first" : "only the module loaded its siblings");
        draxel_testing::HostOptions options;
        options.moduleFolder = MAPPIX_BIN_DIR;
        draxel_testing::startHost(options);
        if (hostLoadsQuillon) {
            ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        }
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));

        // An object of the module's class in the drawing, another held by a posted task.
        auto* cls = static_cast<KvRxClass*>(kvrxClassDictionary()->at(L"KvGeoBackupObject"));
        ASSERT_NE(cls, nullptr);
        auto* inDrawing = dynamic_cast<KvDbObject*>(cls->create());
        ASSERT_NE(inDrawing, nullptr);
        KvDbObjectId id;
        ASSERT_EQ(kvdbWorkingDatabase()->addKvDbObject(id, inDrawing), Drxl::eOk);
        inDrawing->close();
        std::shared_ptr<KvRxObject> held(cls->create());
        // The task's lambda holds a copy of the pointer, so after the reset below the queued task
        // alone keeps the object alive, and dropping the task destroys it.
        kvedExecuteOnMainThread(RunLoopTask::fromFunction([held] {}), false);
        held.reset();

        AtModuleUnload at;
        draxel_testing::setEventHook([&](const KvString& event) {
            if (event != L"unloadApp Mappix.pgx") return;
            at.seen = true;
            at.documents = kvDocManagerPtr()->documentCount();
            at.quillonService = kvrxServiceIsRegistered(L"QUILLON");
            at.modules = kvrxDynamicLinker()->loadedModules();
        });
        draxel_testing::quitModules();
        // The documents field starts at 0, so the next check would pass even if the hook had never
        // run; this one rules that out.
        EXPECT_TRUE(at.seen);
        EXPECT_EQ(at.documents, 0u) << "the drawings closed first";
        EXPECT_TRUE(at.quillonService);
        for (const wchar_t* sibling : {L"KvQuillon.pgx", L"KvOstrel.pgx", L"KvGeoLocationOE.kcm"})
            EXPECT_TRUE(contains(at.modules, sibling)) << "still loaded while the module unloads";
        EXPECT_TRUE(kvrxDynamicLinker()->loadedModules().empty());
        EXPECT_FALSE(kvrxServiceIsRegistered(L"QUILLON"));
        // The one task is the lambda posted above: it was still queued at the end and was dropped,
        // not run.
        EXPECT_EQ(draxel_testing::tasksDroppedAtShutdown(), 1u);
        // With RTLD_NOLOAD, dlopen loads nothing and gives a handle only if the library is still
        // in the process, so null means it was really unloaded.
        EXPECT_EQ(dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the module's code is gone";
        draxel_testing::stopHost();
        EXPECT_EQ(draxel_testing::tasksDroppedAtShutdown(), 0u) << "a new count for the next host";
    }
}

}  // namespace
