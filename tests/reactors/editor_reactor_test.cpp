// The module's editor reactor answers the host's live preview.

#include <gtest/gtest.h>

#include "reactors/editor_reactor.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

TEST(ModuleEditorReactor, AnswersTheHostsLivePreview) {
    HostSession host;
    EXPECT_FALSE(KvGeoEditorReactor::instance().isLivePreviewStarted());
    draxel_testing::setLivePreviewStarted(true);
    EXPECT_TRUE(KvGeoEditorReactor::instance().isLivePreviewStarted());
}
