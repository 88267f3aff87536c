// "PLOT" locking a drawing whose plotted view shows a live map asks "Mappix.PlotLiveMapWarning"
// first; any answer but OK (a warning that cannot be loaded answers Cancel) vetoes the lock,
// which stops the plot. "EXPERT" 5 or more, and a view without a live map, plot at once.

#include <vector>

#include "doc_reactors_fixture.h"
#include "draxel/task_dialog.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/task_dialogs.h"
#include "livemap/reactor_fixture.h"
#include "livemap/access_gate.h"

using namespace docreactors_test;
namespace dt = draxel_testing;

namespace {

constexpr const wchar_t* kWarning = L"Mappix.PlotLiveMapWarning";
using reactor_test::kVp;

class PlotWarningTest : public reactor_test::ReactorTest {
protected:
    void SetUp() override {
        reactor_test::ReactorTest::SetUp();
        if (HasFatalFailure()) return;
        m_reactors = std::make_unique<AttachedReactors>();
        locateAndView();
        // Online maps allowed while "EXPERT" is still 5, so no consent notice comes later.
        ASSERT_TRUE(canUseOnlineMaps(false, nullptr, false));
    }
    void TearDown() override {
        m_reactors.reset();
        reactor_test::ReactorTest::TearDown();
    }

    // Plots as the user typing PLOT: true when it printed.
    static bool plot() {
        dt::clearTranscript();
        dt::clearTaskDialogs();
        kvedRunCommand(L"PLOT");
        return dt::transcript().find(L"Plotted") != KvString::npos;
    }
    static size_t warnings() {
        size_t n = 0;
        for (const dt::TaskDialogRecord& r : dt::taskDialogs()) n += r.id == kWarning;
        return n;
    }

    std::unique_ptr<AttachedReactors> m_reactors;
};

TEST_F(PlotWarningTest, ALiveMapInTheActiveViewportAsksAndOnlyOkPlots) {
    ASSERT_NE(switchOn(kVp), nullptr);
    dt::setSysVar(L"EXPERT", KvResBuf::ofShort(0));
    struct Case {
        const char* what;
        int answer;
        bool plots;
    };
    for (const Case& c : {Case{"continue", KvTaskDialogButton::kOk, true}, Case{"cancel", KvTaskDialogButton::kCancel, false},
                          Case{"closed", KvTaskDialogButton::kNo, false}}) {
        dt::queueTaskDialogAnswer(kWarning, c.answer);
        EXPECT_EQ(plot(), c.plots) << c.what;
        EXPECT_EQ(warnings(), 1u) << c.what;
        // The vetoed plot leaves nothing running: the live map is back and the stack empty.
        EXPECT_FALSE(reactor().isSuspended()) << c.what;
        EXPECT_TRUE(KvGeoDocInfo::get(kvCurDoc())->commandStack.empty()) << c.what;
        EXPECT_TRUE(kvedGetCommandForDocument(kvCurDoc()).empty()) << c.what;
    }
    // The parent is the host's main window.
    dt::queueTaskDialogAnswer(kWarning, KvTaskDialogButton::kOk);
    ASSERT_TRUE(plot());
    ASSERT_EQ(dt::taskDialogs().size(), 1u);
    EXPECT_EQ(dt::taskDialogs()[0].parent, kdsw_drxlMainWnd());

    // A warning that cannot be loaded stops the plot.
    dt::removeTaskDialogDefinition(KV_TASK_DIALOG_FILE, kWarning);
    EXPECT_FALSE(plot());
}

TEST_F(PlotWarningTest, ExpertFiveOtherCommandsAndViewsWithoutAMapPlotAtOnce) {
    dt::setSysVar(L"EXPERT", KvResBuf::ofShort(0));
    EXPECT_TRUE(plot()) << "no live map anywhere";
    EXPECT_EQ(warnings(), 0u);

    // The map is in another model-space viewport than the active one.
    const int second = dt::splitViewport(kVp, true);
    ASSERT_GT(second, 0);
    ASSERT_NE(switchOn(second), nullptr);
    ASSERT_TRUE(dt::activateViewport(kVp));
    EXPECT_TRUE(plot());
    EXPECT_EQ(warnings(), 0u);

    ASSERT_TRUE(dt::activateViewport(second));
    dt::setSysVar(L"EXPERT", KvResBuf::ofShort(5));
    EXPECT_TRUE(plot());
    EXPECT_EQ(warnings(), 0u);
    dt::setSysVar(L"EXPERT", KvResBuf::ofShort(0));

    // Only the exact name: other commands, and the name in lower case, lock without asking.
    dt::clearTaskDialogs();
    for (const wchar_t* name : {L"plot", L"PLOTTER", L"PREVIEW", L"LINE"}) {
        ASSERT_TRUE(dt::beginCommand(name)) << name;
        ASSERT_TRUE(dt::endCommand());
    }
    EXPECT_EQ(warnings(), 0u);
    EXPECT_FALSE(plot()) << "the map is in the active viewport now";
    EXPECT_EQ(warnings(), 1u);
}

TEST_F(PlotWarningTest, InALayoutAnyOfItsViewportsWithAMapAsks) {
    dt::setSysVar(L"EXPERT", KvResBuf::ofShort(0));
    ASSERT_NE(switchOn(kVp), nullptr);
    ASSERT_TRUE(dt::switchLayout(L"Layout1"));
    const int first = dt::addLayoutViewport(100, 100, 400, 300);
    const int second = dt::addLayoutViewport(420, 100, 700, 300);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(plot()) << "the model-space map is not in this layout";
    EXPECT_EQ(warnings(), 0u);

    ASSERT_NE(switchOn(second), nullptr);
    dt::queueTaskDialogAnswer(kWarning, KvTaskDialogButton::kCancel);
    EXPECT_FALSE(plot());
    EXPECT_EQ(warnings(), 1u);
    dt::queueTaskDialogAnswer(kWarning, KvTaskDialogButton::kOk);
    EXPECT_TRUE(plot());

    // Back in model space the map of the active viewport counts again.
    ASSERT_TRUE(dt::switchLayout(L"Model"));
    EXPECT_FALSE(plot());
    EXPECT_EQ(warnings(), 1u);
}

}  // namespace
