// The editor reactor keeps each document's stack of running commands and modeless operations,
// moves the per-document state when the single-document switch is announced under its
// internal name, and keeps each document's own "GEOLOCATEMODE", written back when the
// document becomes active.

#include <vector>

#include "doc_reactors_fixture.h"
#include "draxel_testing/commands.h"

using namespace docreactors_test;
namespace dt = draxel_testing;

namespace {

using Stack = KvArray<KvString>;

// What a command's body sees as the innermost command of its document.
KvString g_seenInBody;
void peekCommand() { g_seenInBody = KvGeoDocInfo::get(kvCurDoc())->commandStack.back(); }

TEST_F(DocReactorsTest, CommandsAndModelessOperationsStackPerDocument) {
    KvApDocument* a = kvCurDoc();
    ASSERT_TRUE(dt::beginCommand(L"LINE"));
    dt::beginModelessOperation(L"PROPERTIES");
    EXPECT_EQ(stackOf(a), (Stack{L"LINE", L"PROPERTIES"}));

    // Another drawing has a stack of its own.
    KvApDocument* b = dt::newDocument(L"Second.dwg");
    EXPECT_TRUE(stackOf(b).empty());
    ASSERT_TRUE(dt::beginCommand(L"ZOOM"));
    EXPECT_EQ(stackOf(b), Stack{L"ZOOM"});
    EXPECT_EQ(stackOf(a), (Stack{L"LINE", L"PROPERTIES"}));
    ASSERT_TRUE(dt::endCommand(dt::CommandEnd::kFailed));
    EXPECT_TRUE(stackOf(b).empty());

    // A command typed while another runs sees itself on top.
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(a), Drxl::eOk);
    ASSERT_EQ(KvEdCommandStack::get()->addCommand(L"TEST", L"PEEK", L"PEEK", KvCmd::kModal, &peekCommand), Drxl::eOk);
    ASSERT_TRUE(kvedRunCommand(L"PEEK"));
    EXPECT_EQ(g_seenInBody, L"PEEK");
    EXPECT_EQ(stackOf(a), (Stack{L"LINE", L"PROPERTIES"}));

    // An end pops the innermost whatever its name.
    dt::endModelessOperation(L"SOMETHING ELSE");
    EXPECT_EQ(stackOf(a), Stack{L"LINE"});
    ASSERT_TRUE(dt::endCommand(dt::CommandEnd::kCancelled));
    EXPECT_TRUE(stackOf(a).empty());

    // A command that began before the module listened ends on an empty stack, which stays so.
    unheard([] { ASSERT_TRUE(dt::beginCommand(L"MOVE")); });
    ASSERT_TRUE(dt::endCommand());
    dt::endModelessOperation(L"PROPERTIES");
    EXPECT_TRUE(stackOf(a).empty());
    EXPECT_TRUE(stackOf(b).empty());
}

TEST_F(DocReactorsTest, OnlyTheInternalNameOfTheSingleDocumentSwitchMovesTheState) {
    KvApDocument* doc = kvCurDoc();
    ASSERT_TRUE(dt::beginCommand(L"LINE"));
    stateOf(doc).geoLocateMode.set(1, doc);
    KvGeoDocInfo* own = KvGeoDocInfo::get(doc);

    // "SDI" becomes 1 unheard; then announcements that are not the switch's move nothing, and
    // the shared state the drawing gets meanwhile is empty.
    unheard([] { ASSERT_EQ(dt::setSysVar(L"SDI", KvResBuf::ofShort(1)), RTNORM); });
    struct Case {
        const wchar_t* name;
        bool success;
    };
    for (const Case& c : {Case{L"SDI", true}, Case{L"*sdi", true}, Case{L"sdi", true}, Case{L"*SDI", false}}) {
        KvGeoEditorReactor::instance().sysVarChanged(c.name, c.success);
        EXPECT_NE(KvGeoDocInfo::get(doc), own) << c.name;
        EXPECT_TRUE(stackOf(doc).empty()) << c.name;
    }
    KvGeoEditorReactor::instance().sysVarChanged(L"*SDI", true);
    EXPECT_EQ(stackOf(doc), Stack{L"LINE"});
    EXPECT_EQ(stateOf(doc).geoLocateMode.value(), 1);

    // As the host announces it: back to one state per document, and shared again.
    ASSERT_EQ(dt::setSysVar(L"SDI", KvResBuf::ofShort(0)), RTNORM);
    EXPECT_EQ(stackOf(doc), Stack{L"LINE"});
    EXPECT_EQ(stateOf(doc).geoLocateMode.value(), 1);
    ASSERT_EQ(dt::setSysVar(L"SDI", KvResBuf::ofShort(1)), RTNORM);
    EXPECT_EQ(stackOf(doc), Stack{L"LINE"});
    ASSERT_TRUE(dt::endCommand());
    EXPECT_TRUE(stackOf(doc).empty());
}

TEST_F(DocReactorsTest, TheSwitchWithTwoDrawingsOpenMovesNothing) {
    KvApDocument* a = kvCurDoc();
    ASSERT_TRUE(dt::beginCommand(L"LINE"));
    dt::newDocument(L"Second.dwg");
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(a), Drxl::eOk);
    ASSERT_EQ(dt::setSysVar(L"SDI", KvResBuf::ofShort(1)), RTNORM);
    EXPECT_TRUE(stackOf(a).empty()) << "the shared state, which took no drawing's";
    ASSERT_EQ(dt::setSysVar(L"SDI", KvResBuf::ofShort(0)), RTNORM);
    EXPECT_EQ(stackOf(a), Stack{L"LINE"});
}

TEST_F(DocReactorsTest, EachDrawingKeepsItsOwnGeoLocateMode) {
    KvApDocument* a = kvCurDoc();
    ASSERT_EQ(dt::setSysVar(L"GEOLOCATEMODE", KvResBuf::ofShort(1)), RTNORM);
    EXPECT_EQ(stateOf(a).geoLocateMode.value(), 1);

    KvApDocument* b = dt::newDocument(L"Second.dwg");
    EXPECT_EQ(shortVar(L"GEOLOCATEMODE"), 0) << "the new drawing's own value";
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(a), Drxl::eOk);
    EXPECT_EQ(shortVar(L"GEOLOCATEMODE"), 1);
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(b), Drxl::eOk);
    EXPECT_EQ(shortVar(L"GEOLOCATEMODE"), 0);

    // The variable changed unheard; then only a successful change under the exact name is
    // taken as the drawing's.
    unheard([] { ASSERT_EQ(dt::setSysVar(L"GEOLOCATEMODE", KvResBuf::ofShort(1)), RTNORM); });
    struct Case {
        const wchar_t* name;
        bool success;
        int16_t mirror;
    };
    for (const Case& c : {Case{L"GEOLOCATEMODE", false, 0}, Case{L"geolocatemode", true, 0},
                          Case{L"GEOLOCATEMODE", true, 1}}) {
        KvGeoEditorReactor::instance().sysVarChanged(c.name, c.success);
        EXPECT_EQ(stateOf(b).geoLocateMode.value(), c.mirror) << c.name << " " << c.success;
    }
    EXPECT_EQ(stateOf(a).geoLocateMode.value(), 1);
    ASSERT_EQ(dt::setSysVar(L"GEOLOCATEMODE", KvResBuf::ofShort(0)), RTNORM);
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(a), Drxl::eOk);
    EXPECT_EQ(shortVar(L"GEOLOCATEMODE"), 1);
    EXPECT_EQ(stateOf(b).geoLocateMode.value(), 0);
}

}  // namespace
