// The first drawing opened with map images asks the online-map access gate, with sign-in:
// the consent notice and the sign-in come up then, not at the first online-map action. What
// the gate answers is not kept by the reactor; a later drawing with map images asks nothing.

#include "doc_reactors_fixture.h"
#include "draxel/geo_map.h"
#include "draxel/rx.h"
#include "draxel/task_dialog.h"
#include "draxel_testing/map_images.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/web_services.h"
#include "livemap/access_gate.h"

using namespace docreactors_test;
namespace dt = draxel_testing;

namespace {

constexpr const wchar_t* kNotice = L"Mappix.InitialNotification";

class DocumentOpenTest : public DocReactorsTest {
protected:
    void SetUp() override {
        DocReactorsTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        resetAccessGate();
        dt::clearTaskDialogs();
    }

    // Opens a drawing that holds a map image, or nothing.
    static KvApDocument* open(const KvString& name, bool withMapImage) {
        return dt::openDrawing(name, [withMapImage] {
            if (withMapImage)
                dt::addMapImage(kAerial, kResolutionOptimal, 18,
                                {KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(10, 10, 0), KvGePoint3d(0, 10, 0)});
        });
    }
    static size_t notices() {
        size_t n = 0;
        for (const dt::TaskDialogRecord& r : dt::taskDialogs()) n += r.id == kNotice;
        return n;
    }
};

TEST_F(DocumentOpenTest, TheFirstDrawingWithMapImagesAsksTheGateOnce) {
    open(L"Plain.dwg", false);
    EXPECT_FALSE(KvGeoMapUtil::hasRunCanUseMaps()) << "a drawing without map images asks nothing";

    // Consent given, the user signed out: the host's sign-in is started.
    dt::queueTaskDialogAnswer(kNotice, KvTaskDialogButton::kYes);
    const size_t signIns = dt::cloudSignIns().size();
    open(L"Site.dwg", true);
    EXPECT_TRUE(KvGeoMapUtil::hasRunCanUseMaps());
    EXPECT_EQ(notices(), 1u);
    EXPECT_EQ(dt::cloudSignIns().size(), signIns + 1);
    EXPECT_TRUE(dt::signedIn());

    open(L"Site2.dwg", true);
    EXPECT_EQ(notices(), 1u);
    EXPECT_EQ(dt::cloudSignIns().size(), signIns + 1);
}

TEST_F(DocumentOpenTest, ARefusedNoticeIsNotTheReactorsToKeep) {
    dt::queueTaskDialogAnswer(kNotice, KvTaskDialogButton::kNo);
    open(L"Site.dwg", true);
    EXPECT_EQ(notices(), 1u);
    EXPECT_TRUE(dt::transcript().find(L"Error") == KvString::npos);
    // The gate remembers the refusal; a later drawing does not ask again.
    EXPECT_FALSE(canUseOnlineMaps(false, nullptr, false));
    open(L"Site2.dwg", true);
    EXPECT_EQ(notices(), 1u);
}

TEST_F(DocumentOpenTest, InBackgroundModeNothingIsAsked) {
    dt::setBackgroundMode(true);
    open(L"Site.dwg", true);
    dt::setBackgroundMode(false);
    EXPECT_FALSE(KvGeoMapUtil::hasRunCanUseMaps());
    EXPECT_EQ(notices(), 0u);
}

}  // namespace
