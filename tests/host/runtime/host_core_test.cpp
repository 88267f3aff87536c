// The host's core: printing, the run loop, prompts, commands, objects and geographic data.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/progress_meter.h"
#include "draxel/run_loop.h"
#include "draxel/sysvars.h"
#include "draxel/ucs.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/progress_testing.h"

using draxel_testing::HostSession;
using morvane::draxel::base::threading::RunLoopTask;

// Checks the host's behaviour by driving its public calls and comparing return codes, recorded
// events and counters. Apart from the formatting test and the process-exit test, each test opens a
// HostSession, whose scope is the host's lifetime. Tests about restarts open a second session
// after the first has closed and look for anything carried over. Input is queued before the prompt
// that reads it, and posted tasks wait for an explicit pump. Reactors that live on the stack are
// taken out of the host's lists before they go out of scope.
TEST(HostPrintf, FormatsLikeTheHost) {
    struct Case {
        KvString got, want;
    };
    // The %.16q0 cases pin the choice between two notations by length: 1e5 gives "1e+05" because
    // "100000" is one character longer, while 20 stays "20" because "2e+01" is longer.
    const Case cases[] = {
        {kvutFormat(L"<%s>", L"wide"), L"<wide>"},
        {kvutFormat(L"<%hs>", "narrow"), L"<narrow>"},
        {kvutFormat(L"%d:%5.2f", 7, 3.14159), L"7: 3.14"},
        {kvutFormat(L"%.16q0", 1.0), L"1"},
        {kvutFormat(L"%.16q0", 0.1), L"0.1"},
        {kvutFormat(L"%.16q0", 2.5e-7), L"2.5e-07"},
        // The plain form where it is no longer than the exponent's.
        {kvutFormat(L"%.16q0", 20.0), L"20"},
        {kvutFormat(L"%.16q0", -1500.0), L"-1500"},
        {kvutFormat(L"%.16q0", 1e5), L"1e+05"},
        {kvutFormat(L"100%%"), L"100%"},
        // Longer than any fixed buffer.
        {kvutFormat(L"<%hs>", std::string(3000, 'n').c_str()), L"<" + KvString(3000, L'n') + L">"},
        {kvutFormat(L"<%-2000ls>", L"w"), L"<w" + KvString(1999, L' ') + L">"},
        {kvutFormat(L"%.700f", 1.0), L"1." + KvString(700, L'0')},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // The real format reads back as the same number.
    double v = 1.0 / 3.0;
    KvString text = kvutFormat(L"%.16q0", v);
    // Exact equality is meant, not a tolerance: the text must carry enough digits to restore the
    // same double. "0." and 17 digits make 19 characters, so the limit below leaves no room for
    // padding.
    EXPECT_EQ(std::wcstod(text.c_str(), nullptr), v);
    EXPECT_LE(text.size(), 19u);
}

TEST(HostRunLoop, TasksRunOnlyWhenPumpedAndCanBeRemoved) {
    HostSession host;
    int ran = 0;
    // The returned number names the task for a later removal. Numbers grow in posting order, which
    // the comparison below relies on.
    int64_t first = kvedExecuteOnMainThread(RunLoopTask::fromFunction([&] { ++ran; }), false);
    int64_t second = kvedExecuteOnMainThread(RunLoopTask::fromFunction([&] { ran += 10; }), false);
    EXPECT_EQ(ran, 0) << "posting never runs inline";
    EXPECT_LT(first, second);
    EXPECT_TRUE(kvedRemoveRunLoopTask(second));
    EXPECT_FALSE(kvedRemoveRunLoopTask(second));
    // From another thread too.
    std::thread worker([&] { kvedExecuteOnMainThread(RunLoopTask::fromFunction([&] { ran += 100; }), false); });
    // Joining first makes sure the worker's task is queued before the pump counts. Only the post
    // happens on the worker; the task itself changes ran when pumped here.
    worker.join();
    EXPECT_EQ(draxel_testing::pump(), 2);
    // 1 from the first task and 100 from the worker's. Had the removed task run as well, this
    // would be 111.
    EXPECT_EQ(ran, 101);
    EXPECT_EQ(draxel_testing::pump(), 0);
}

// What a task holds may post or remove tasks as it dies, also when the task is removed or
// dropped by the host's stop; none of that may deadlock or leave a task for the next host.
TEST(HostRunLoop, ATaskLetGoMayUseTheRunLoop) {
    // The destructor calls back into the run loop, so it would block if the loop let go of a task
    // while holding a lock that these calls need.
    struct PostsWhenGone {
        ~PostsWhenGone() {
            kvedExecuteOnMainThread(RunLoopTask::fromFunction([] {}), false);
            kvedRemoveRunLoopTask(0);
        }
    };
    // The local pointer ends when this returns, so it is the queued task that keeps the object
    // alive and decides when its destructor runs.
    auto post = [] {
        auto held = std::make_shared<PostsWhenGone>();
        return kvedExecuteOnMainThread(RunLoopTask::fromFunction([held] {}), false);
    };
    {
        HostSession host;
        EXPECT_TRUE(kvedRemoveRunLoopTask(post()));
        // The removed task is gone, and the one counted here is the empty task its destructor
        // posted.
        EXPECT_EQ(draxel_testing::postedTaskCount(), 1u);
        // This task is still queued when the scope ends, so its destructor posts during the host's
        // stop. The next host must see neither the old task nor that late one.
        post();
    }
    HostSession host;
    EXPECT_EQ(draxel_testing::postedTaskCount(), 0u);
}

TEST(HostPrompts, AnswersComeFromTheQueue) {
    HostSession host;
    // Each prompt below takes the next answer in order, so the list must match the sequence of
    // calls.
    draxel_testing::queueAnswers({L"f", L"1,2", L"", L"First", L"^C"});
    KvString kw;
    // The single letter f is enough for File because F is its capital, and the full keyword is
    // what comes back.
    kvedInitGet(0, L"Map File");
    EXPECT_EQ(kvedGetKword(L"\nSet location from [Map/File]<Map>: ", kw), RTNORM);
    EXPECT_EQ(kw, L"File");
    KvGePoint3d p;
    EXPECT_EQ(kvedGetPoint(nullptr, L"\nPoint: ", p), RTNORM);
    // Two coordinates are enough for a point; the missing z becomes 0.
    EXPECT_EQ(p, KvGePoint3d(1, 2, 0));
    // An empty answer is not a cancel: it gives RTNONE, which lets a caller apply its default.
    EXPECT_EQ(kvedGetPoint(nullptr, L"\nPoint: ", p), RTNONE);
    double angle = 0;
    kvedInitGet(0, L"First");
    EXPECT_EQ(kvedGetAngle(nullptr, L"\nAngle: ", angle), RTKWORD);
    // The angle prompt reports only that a keyword was typed. The keyword's text has to be fetched
    // with this separate call.
    kvedGetInput(kw);
    EXPECT_EQ(kw, L"First");
    EXPECT_EQ(kvedGetAngle(nullptr, L"\nAngle: ", angle), RTCAN);
    EXPECT_EQ(kvedGetAngle(nullptr, L"\nAngle: ", angle), RTCAN) << "an empty queue cancels";
    EXPECT_NE(draxel_testing::transcript().find(L"Set location from [Map/File]<Map>: f\n"), KvString::npos);
}

TEST(HostPrompts, AKeywordPromptMayTakeAnyTextAndAKeywordByItsCapitals) {
    HostSession host;
    struct Case {
        int flags;
        KvString answer;
        int status;
        KvString result;
    };
    // A keyword match wins over free text: with kAnyInput, "exit" and "X" both come back in the
    // keyword's own spelling, eXit, and only "48.5", which matches nothing, is returned as typed.
    const Case cases[] = {
        {KvEdInit::kAnyInput, L"48.5", RTNORM, L"48.5"},
        {KvEdInit::kAnyInput, L"exit", RTNORM, L"eXit"},
        {KvEdInit::kAnyInput, L"X", RTNORM, L"eXit"},
        {0, L"x", RTNORM, L"eXit"},
        {0, L"48.5", RTCAN, L""},  // asked again until the answers run out
        {KvEdInit::kAnyInput, L"", RTNONE, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer.begin(), c.answer.end()));
        draxel_testing::queueAnswers({c.answer});
        kvedInitGet(c.flags, L"eXit _eXit");
        // Fresh for each case, so the cancelled and the empty answer can be checked to leave it
        // empty.
        KvString result;
        EXPECT_EQ(kvedGetKword(L"\nSpecify latitude <eXit>: ", result), c.status);
        EXPECT_EQ(result, c.result);
    }
}

namespace {
// Commands are registered as plain functions, which cannot capture a local, so the count is
// global. A test that reads it must set it to 0 first.
int g_runs = 0;
void countingCommand() { ++g_runs; }
}  // namespace

TEST(HostCommands, FlagRulesDecideWhetherACommandRuns) {
    HostSession host;
    g_runs = 0;
    auto* stack = KvEdCommandStack::get();
    ASSERT_EQ(stack->addCommand(L"TEST", L"PLAIN", L"plainlocal", 0, countingCommand), Drxl::eOk);
    ASSERT_EQ(stack->addCommand(L"TEST", L"NOPS", L"NOPS", KvCmd::kNoPaperSpace, countingCommand), Drxl::eOk);
    ASSERT_EQ(stack->addCommand(L"TEST", L"NOBE", L"NOBE", KvCmd::kNoBlockEditor, countingCommand), Drxl::eOk);
    // The global name alone makes a duplicate: the different local name x does not help.
    EXPECT_EQ(stack->addCommand(L"TEST", L"PLAIN", L"x", 0, countingCommand), Drxl::eDuplicateKey);

    EXPECT_TRUE(kvedRunCommand(L"plainlocal"));
    EXPECT_TRUE(kvedRunCommand(L"_PLAIN"));
    EXPECT_FALSE(kvedRunCommand(L"_plainlocal")) << "an underscore asks for the global name";
    EXPECT_EQ(g_runs, 2);

    // TILEMODE 0 with CVPORT 1 means the layout's paper space itself is current. NOPS is refused
    // there, while NOBE, without that flag, still runs.
    draxel_testing::setSysVar(L"TILEMODE", KvResBuf::ofShort(0));
    draxel_testing::setSysVar(L"CVPORT", KvResBuf::ofShort(1));
    EXPECT_FALSE(kvedRunCommand(L"NOPS"));
    EXPECT_TRUE(kvedRunCommand(L"NOBE"));
    draxel_testing::setSysVar(L"CVPORT", KvResBuf::ofShort(2));  // a viewport in the layout is current
    EXPECT_TRUE(kvedRunCommand(L"NOPS"));
    draxel_testing::setSysVar(L"BLOCKEDITOR", KvResBuf::ofShort(1));
    EXPECT_FALSE(kvedRunCommand(L"NOBE"));
    // Two runs of PLAIN, one of NOBE and one of NOPS. The refused calls must not have reached the
    // function.
    EXPECT_EQ(g_runs, 4);

    EXPECT_EQ(stack->removeGroup(L"TEST"), Drxl::eOk);
    EXPECT_FALSE(kvedRunCommand(L"PLAIN"));
}

namespace {
// Puts both kinds of notification into one list, so that their order relative to each other is
// checked as well as their text.
struct Recorder : KvEditorReactor3 {
    std::vector<KvString> seen;
    void commandWillStart(const wchar_t* n) override { seen.push_back(L"start " + KvString(n)); }
    void commandEnded(const wchar_t* n) override { seen.push_back(L"end " + KvString(n)); }
    void sysVarChanged(const wchar_t* n, bool ok) override { seen.push_back(KvString(n) + (ok ? L" ok" : L" failed")); }
};
}  // namespace

TEST(HostCommands, ReactorsHearCommandsAndVariables) {
    HostSession host;
    Recorder r;
    KvEditor::get()->addReactor(&r);
    // Without a local name the command still runs by its global name, with no underscore needed.
    KvEdCommandStack::get()->addCommand(L"TEST", L"PLAIN", nullptr, 0, countingCommand);
    kvedRunCommand(L"PLAIN");
    KvResBuf v = KvResBuf::ofShort(1);
    kvedSetVar(L"GEOLOCATEMODE", &v);
    // A string does not fit this variable. The set fails, but reactors are still told, with false.
    KvResBuf bad = KvResBuf::ofString(L"x");
    kvedSetVar(L"GEOLOCATEMODE", &bad);
    // Changed through the test helper, the variable is reported with a star before its name.
    draxel_testing::setSysVar(L"SDI", KvResBuf::ofShort(1));
    // The recorder is destroyed before the host, so the editor must let go of its address first.
    KvEditor::get()->removeReactor(&r);
    std::vector<KvString> want = {L"start PLAIN", L"end PLAIN", L"GEOLOCATEMODE ok", L"GEOLOCATEMODE failed",
                                  L"*SDI ok"};
    EXPECT_EQ(r.seen, want);
}

TEST(HostDatabase, OpenModesEraseAndUnerase) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    ASSERT_NE(db, nullptr);
    KvDbObjectId id;
    // The database takes the object over when it is added, so the raw pointer is closed here and
    // not deleted.
    auto* obj = new KvDbDictionary();
    ASSERT_EQ(db->addKvDbObject(id, obj), Drxl::eOk);
    obj->close();
    {
        // Two readers may hold the object together, but a writer is refused while they do. The
        // braces close both, or the write below would fail in the same way.
        KvDbObjectPointer<KvDbDictionary> r1(id, KvDb::kForRead), r2(id, KvDb::kForRead);
        EXPECT_EQ(r1.openStatus(), Drxl::eOk);
        EXPECT_EQ(r2.openStatus(), Drxl::eOk);
        KvDbObjectPointer<KvDbDictionary> w(id, KvDb::kForWrite);
        EXPECT_EQ(w.openStatus(), Drxl::eWasOpenForRead);
    }
    {
        KvDbObjectPointer<KvDbDictionary> w(id, KvDb::kForWrite);
        ASSERT_EQ(w.openStatus(), Drxl::eOk);
        EXPECT_EQ(w->erase(), Drxl::eOk);
    }
    // Erasing keeps the object and its id. An ordinary open now reports eWasErased, and the third
    // argument, true, on the next open is what gets through to it.
    KvDbObjectPointer<KvDbDictionary> gone(id, KvDb::kForRead);
    EXPECT_EQ(gone.openStatus(), Drxl::eWasErased);
    KvDbObjectPointer<KvDbDictionary> back(id, KvDb::kForWrite, true);
    ASSERT_EQ(back.openStatus(), Drxl::eOk);
    // Passing false takes the erasure back, and the id reports it at once, while the object is
    // still open.
    EXPECT_EQ(back->erase(false), Drxl::eOk);
    EXPECT_FALSE(id.isErased());
    // The wrong class does not open.
    KvDbObjectPointer<KvDbGeoData> wrong(id, KvDb::kForRead);
    EXPECT_NE(wrong.openStatus(), Drxl::eOk);
}

TEST(HostGeoData, TransformsAreExactInversesThroughTheObject) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId none;
    EXPECT_NE(kvdbGetGeoDataObjId(db, none), Drxl::eOk);

    auto* geo = new KvDbGeoData();
    // The record is set before posting, so the geographic data is already tied to model space when
    // it enters the database.
    geo->setBlockTableRecordId(db->modelSpaceId());
    KvDbObjectId id;
    ASSERT_EQ(geo->postToDb(id), Drxl::eOk);
    ASSERT_EQ(geo->setCoordinateSystem(L"EPSG:27700"), Drxl::eOk);
    geo->setCoordinateType(KvDbGeoData::kCoordTypLocal);
    geo->setHorizontalUnits(2);  // feet
    geo->setVerticalUnits(2);
    geo->setDesignPoint(KvGePoint3d(1000, 2000, 0));
    KvGePoint3d ref;
    // Points in LL84 hold longitude in x and latitude in y. The result is the same place in the
    // projected system.
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", L"EPSG:27700",
                                                                  KvGePoint3d(-0.1276, 51.5072, 0), ref),
              Drxl::eOk);
    // The reference point and the design point (1000, 2000) describe one place. That is why
    // converting this longitude and latitude at the end must give exactly the design point.
    geo->setReferencePoint(ref);
    // The vector (sin a, cos a) leans by a from the y axis towards x, so 0.3 radians here must be
    // read back as a north direction of 0.3.
    geo->setNorthDirectionVector(KvGePoint2d(std::sin(0.3), std::cos(0.3)));
    // Closed before the lookups, because the object is opened again for reading below.
    geo->close();

    EXPECT_EQ(db->geoCoordinateSystemId(), L"EPSG:27700");
    KvDbObjectId found;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, found), Drxl::eOk);
    KvDbObjectPointer<KvDbGeoData> g(found, KvDb::kForRead);
    ASSERT_EQ(g.openStatus(), Drxl::eOk);
    EXPECT_NEAR(g->northDirection(), 0.3, 1e-12);
    // The first point is the reference itself, where rotation and scale have no effect. The second
    // lies away from it and has a height of 35, so rotation, scale and vertical units all count. A
    // difference of 1e-9 degrees is about a tenth of a millimetre on the ground.
    for (KvGePoint3d lla : {KvGePoint3d(-0.1276, 51.5072, 0), KvGePoint3d(-0.2, 51.45, 35)}) {
        KvGePoint3d drawing, back;
        ASSERT_EQ(g->transformFromLonLatAlt(lla, drawing), Drxl::eOk);
        ASSERT_EQ(g->transformToLonLatAlt(drawing, back), Drxl::eOk);
        EXPECT_NEAR(back.x, lla.x, 1e-9);
        EXPECT_NEAR(back.y, lla.y, 1e-9);
        EXPECT_NEAR(back.z, lla.z, 1e-6);
    }
    KvGePoint3d design;
    ASSERT_EQ(g->transformFromLonLatAlt(KvGePoint3d(-0.1276, 51.5072, 0), design), Drxl::eOk);
    EXPECT_NEAR(design.x, 1000, 1e-6);
    EXPECT_NEAR(design.y, 2000, 1e-6);
}

TEST(HostDocuments, LockVetoStopsTheCommand) {
    HostSession host;
    // The lock change is announced before the command's function is called, so a veto here stops
    // it from running at all. The name check leaves other commands alone.
    struct Vetoer : KvApDocManagerReactor {
        void documentLockModeChanged(KvApDocument*, KvAp::DocLockMode, KvAp::DocLockMode, KvAp::DocLockMode,
                                     const wchar_t* cmd) override {
            if (KvString(cmd) == L"PLAIN") veto();
        }
    } vetoer;
    kvDocManagerPtr()->addReactor(&vetoer);
    g_runs = 0;
    KvEdCommandStack::get()->addCommand(L"TEST", L"PLAIN", nullptr, 0, countingCommand);
    EXPECT_FALSE(kvedRunCommand(L"PLAIN"));
    EXPECT_EQ(g_runs, 0);
    kvDocManagerPtr()->removeReactor(&vetoer);
    // The same registered command now runs, so a veto applies to one attempt and leaves nothing
    // behind.
    EXPECT_TRUE(kvedRunCommand(L"PLAIN"));
    EXPECT_EQ(g_runs, 1);
}

TEST(HostSiblings, CredentialStoreIsReachedThroughTheLinker) {
    HostSession host;
    using Get = bool (*)(const wchar_t*, int, wchar_t*, int, wchar_t*, int);
    using Set = bool (*)(const wchar_t*, int, const wchar_t*, const wchar_t*);
    // The service has no address until its module is loaded, so callers must expect null here.
    EXPECT_EQ(kvrxDynamicLinker()->getSymbolAddress(L"QUILLON", "KvQuillonGetProxyCredentials"), nullptr);
    ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    // The cast checks nothing: the Get and Set types above must match the exported functions
    // exactly, argument by argument.
    auto get = reinterpret_cast<Get>(kvrxDynamicLinker()->getSymbolAddress(L"QUILLON", "KvQuillonGetProxyCredentials"));
    auto set = reinterpret_cast<Set>(kvrxDynamicLinker()->getSymbolAddress(L"QUILLON", "KvQuillonSetProxyCredentials"));
    ASSERT_TRUE(get && set);
    wchar_t user[514], pass[257];
    EXPECT_FALSE(get(L"proxy.local", 3128, user, 514, pass, 257));
    EXPECT_TRUE(set(L"proxy.local", 3128, L"ann", L"secret"));
    ASSERT_TRUE(get(L"proxy.local", 3128, user, 514, pass, 257));
    EXPECT_EQ(KvString(user), L"ann");
    EXPECT_EQ(KvString(pass), L"secret");
    // Credentials belong to a host and port together: those stored for 3128 are not found under
    // 8080.
    EXPECT_FALSE(get(L"proxy.local", 8080, user, 514, pass, 257));
}

TEST(HostSiblings, CredentialStoreServesDownloadThreadsWhileSignInsStore) {
    HostSession host;
    ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    using Get = bool (*)(const wchar_t*, int, wchar_t*, int, wchar_t*, int);
    using Set = bool (*)(const wchar_t*, int, const wchar_t*, const wchar_t*);
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the single check comes after they have all ended.
    std::atomic<int> wrong{0};
    // Holds the threads back until all four exist, so that they really overlap and do not finish
    // one after another.
    std::atomic<bool> go{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong, &go] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 3000; ++i) {
                // Gives each thread its own ports, 0 to 2999 for the first and 30000 to 32999 for
                // the last. No thread reads another's entry, so a mismatch means that the store
                // itself went wrong.
                const int port = 10000 * t + i;
                auto* linker = kvrxDynamicLinker();
                // Looked up again in each round, so the linker's lookup is under the same load as
                // the store.
                auto setter = reinterpret_cast<Set>(linker->getSymbolAddress(L"QUILLON", "KvQuillonSetProxyCredentials"));
                auto getter = reinterpret_cast<Get>(linker->getSymbolAddress(L"QUILLON", "KvQuillonGetProxyCredentials"));
                setter(L"proxy.local", port, L"ann", L"secret");
                wchar_t user[64], pass[64];
                if (!getter(L"proxy.local", port, user, 64, pass, 64) || KvString(user) != L"ann") ++wrong;
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(HostRestart, ProgressMetersStartFreshInEveryHost) {
    // Declared outside the block so that it is still alive after its host has stopped.
    std::unique_ptr<KvDbHostApplicationProgressMeter> outlives;
    {
        HostSession host;
        outlives.reset(kvdbHostApplicationServices()->newProgressMeter());
        ASSERT_TRUE(outlives);
        outlives->start(L"old");
        // Left switched off on purpose: the next host must hand out meters again without being
        // told to.
        draxel_testing::setProgressMetersAvailable(false);
        EXPECT_EQ(kvdbHostApplicationServices()->newProgressMeter(), nullptr);
    }
    HostSession host;
    EXPECT_TRUE(draxel_testing::progressMeters().empty());
    std::unique_ptr<KvDbHostApplicationProgressMeter> meter(kvdbHostApplicationServices()->newProgressMeter());
    ASSERT_TRUE(meter);
    meter->start(L"new");
    // The meter of the last host writes nowhere, least of all into the new one's record.
    outlives->meterProgress();
    outlives.reset();
    // A single record with no steps shows that neither the old meter's step nor its deletion was
    // written to this host's list.
    const auto meters = draxel_testing::progressMeters();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].text, L"new");
    EXPECT_EQ(meters[0].steps, 0);
    EXPECT_FALSE(meters[0].deleted);
}

// The command-line host's leak report looks between the modules' quit and the host's reset.
TEST(HostRestart, QuitModulesLeavesWhatTheyLeftBehindToBeSeen) {
    HostSession host;
    ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    // Stands for something a module forgot to remove. It must still be found after the modules
    // have quit, or a leak report would have nothing to show.
    KvEdCommandStack::get()->addCommand(L"TEST", L"LEFTOVER", nullptr, 0, countingCommand);
    draxel_testing::quitModules();
    EXPECT_TRUE(kvrxDynamicLinker()->loadedModules().empty());
    EXPECT_FALSE(kvrxServiceIsRegistered(L"QUILLON")) << "the sibling took its service back";
    EXPECT_NE(KvEdCommandStack::get()->lookupCmd(L"LEFTOVER", true), nullptr);
}

TEST(HostDocuments, ACommandThatSwitchesDocumentsLeavesItsOwnUnlocked) {
    HostSession host;
    // Taken before the switch, since kvCurDoc returns the new document afterwards. The lock set
    // for the command must be released on this document and not on whichever is current at the
    // end.
    KvApDocument* first = kvCurDoc();
    KvEdCommandStack::get()->addCommand(L"TEST", L"SWITCH", nullptr, 0, [] { draxel_testing::newDocument(L"Drawing2.dwg"); });
    ASSERT_TRUE(kvedRunCommand(L"SWITCH"));
    EXPECT_NE(kvCurDoc(), first);
    EXPECT_EQ(first->lockMode(), KvAp::kNotLocked);
}

TEST(HostRestart, PromptSettingsDoNotReachTheNextHost) {
    {
        HostSession host;
        draxel_testing::queueAnswers({L"First"});
        // The keyword typed here is never fetched, so it is one of the two things this host leaves
        // behind. The unused settings below are the other.
        kvedInitGet(0, L"First");
        double value = 0;
        EXPECT_EQ(kvedGetReal(L"\nValue: ", value), RTKWORD);
        kvedInitGet(KvEdInit::kNoNull, L"Second");  // set, but no prompt follows
    }
    HostSession host;
    // Starts with a value of its own, so an empty result proves that the call wrote to it.
    KvString keyword = L"unset";
    kvedGetInput(keyword);
    EXPECT_EQ(keyword, L"");
    // "Second" is neither a number nor, in this host, a keyword, so the prompt asks again and
    // takes the empty answer. A keyword left over would give RTKWORD, and a no-null flag left over
    // would refuse the empty answer.
    draxel_testing::queueAnswers({L"Second", L""});
    double value = 0;
    EXPECT_EQ(kvedGetReal(L"\nValue: ", value), RTNONE) << "neither the keyword nor the no-null flag is left over";
}

// A host never stopped is torn down with the process; the host state kept beside its drawing
// (here the UCS) must go without touching what is already gone.
TEST(HostRestart, AHostLeftRunningEndsCleanlyWithTheProcess) {
    // In this style the child process starts the test program afresh and does not continue from a
    // fork of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the static destructors, which is the part under test, and a crash there ends
    // the child without code 0. std::_Exit skips them, so code 3 can only mean that the UCS was
    // not set.
    EXPECT_EXIT(
        {
            draxel_testing::startHost();
            KvGeMatrix3d ucs;
            ucs.m[0][3] = 5;
            if (kvedSetCurrentUCS(ucs) != Drxl::eOk) std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A reactor may add or remove reactors while it is told of a change (the host's own per-drawing
// state attaches itself on first use).
TEST(HostDocuments, DatabaseReactorsMayChangeTheListWhileNotified) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    struct Counter : KvDbDatabaseReactor {
        int appended = 0;
        void objectAppended(const KvDbDatabase*, const KvDbObject*) override { ++appended; }
    };
    // Adds eight reactors in the middle of a notification, enough to make a growing list move its
    // storage, and then removes itself. Both would upset a loop that walks the live list.
    struct Adder : KvDbDatabaseReactor {
        KvDbDatabase* db = nullptr;
        std::vector<std::unique_ptr<Counter>> added;
        void objectAppended(const KvDbDatabase*, const KvDbObject*) override {
            // The vector owns the counters on the heap, so the addresses given to the database
            // stay valid as the vector grows.
            for (int i = 0; i < 8; ++i) db->addReactor(added.emplace_back(std::make_unique<Counter>()).get());
            db->removeReactor(this);
        }
    } adder;
    adder.db = db;
    db->addReactor(&adder);
    Counter other;
    // Stands after the adder in the list, so it is the one that would be skipped or told twice
    // when the adder leaves.
    db->addReactor(&other);
    for (int i = 0; i < 2; ++i) {
        KvDbObjectId id;
        auto* dict = new KvDbDictionary();
        ASSERT_EQ(db->addKvDbObject(id, dict), Drxl::eOk);
        dict->close();
    }
    EXPECT_EQ(other.appended, 2);
    db->removeReactor(&other);
    // Eight and not sixteen: the adder had left before the second object came.
    ASSERT_EQ(adder.added.size(), 8u);
    for (auto& c : adder.added) {
        EXPECT_EQ(c->appended, 1) << "told of the second object only";
        db->removeReactor(c.get());
    }
}

// The document manager's and the editor's reactors: each is in its list once, and one that
// leaves while told, taking another with it, leaves the other told this time and not again.
TEST(HostReactors, AReactorIsHeldOnceAndMayLeaveWhileTold) {
    HostSession host;
    // Counts the recorded events whose whole text equals the given one.
    auto count = [](const KvString& event) {
        size_t n = 0;
        for (const KvString& e : draxel_testing::events()) n += e == event;
        return n;
    };
    {
        // On its first notification the leaver removes itself and the reactor behind it. The other
        // is still told of that document, since removal takes effect from the next notification.
        struct Doc : KvApDocManagerReactor {
            int told = 0;
            Doc* takeAlong = nullptr;
            void documentCreated(KvApDocument*) override {
                ++told;
                if (!takeAlong) return;
                kvDocManagerPtr()->removeReactor(this);
                kvDocManagerPtr()->removeReactor(takeAlong);
            }
        } leaver, other;
        leaver.takeAlong = &other;
        draxel_testing::clearEvents();
        kvDocManagerPtr()->addReactor(&leaver);
        kvDocManagerPtr()->addReactor(&leaver);
        kvDocManagerPtr()->addReactor(&other);
        kvDocManagerPtr()->addReactor(nullptr);
        // Four adds give two entries, because the repeated reactor and the null one are ignored.
        EXPECT_EQ(kvDocManagerPtr()->reactors().size(), 2u);
        draxel_testing::newDocument(L"Second.dwg");
        draxel_testing::newDocument(L"Third.dwg");
        EXPECT_EQ(leaver.told, 1);
        EXPECT_EQ(other.told, 1);
        // The leaver is already out of the list, so this call changes nothing and, as the counts
        // below show, records no event.
        kvDocManagerPtr()->removeReactor(&leaver);
        EXPECT_EQ(count(L"addReactor DocManager"), 2u);
        EXPECT_EQ(count(L"removeReactor DocManager"), 2u);
    }
    {
        // The same rule for the editor's list, with the start of a command as the notification:
        // the first run tells both reactors and the second tells neither.
        struct Ed : KvEditorReactor {
            int told = 0;
            Ed* takeAlong = nullptr;
            void commandWillStart(const wchar_t*) override {
                ++told;
                if (!takeAlong) return;
                KvEditor::get()->removeReactor(this);
                KvEditor::get()->removeReactor(takeAlong);
            }
        } leaver, other;
        leaver.takeAlong = &other;
        draxel_testing::clearEvents();
        KvEditor::get()->addReactor(&leaver);
        KvEditor::get()->addReactor(&leaver);
        KvEditor::get()->addReactor(&other);
        EXPECT_EQ(KvEditor::get()->reactors().size(), 2u);
        KvEdCommandStack::get()->addCommand(L"TEST", L"PLAIN", nullptr, 0, countingCommand);
        kvedRunCommand(L"PLAIN");
        kvedRunCommand(L"PLAIN");
        EXPECT_EQ(leaver.told, 1);
        EXPECT_EQ(other.told, 1);
        KvEditor::get()->removeReactor(&other);
        EXPECT_EQ(count(L"addReactor KvEditor"), 2u);
        EXPECT_EQ(count(L"removeReactor KvEditor"), 2u);
    }
}
