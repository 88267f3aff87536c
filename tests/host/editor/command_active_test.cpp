// "CMDACTIVE" tells what runs: a command (0x1), a script (0x20).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel_testing/host_testing.h"
#include "support/draxel_run.h"

namespace {

// A registered command stores what CMDACTIVE reads while it runs, and the test compares that with
// readings taken before and after the run. The value passes through g_seen because probe is a
// plain function that returns nothing to the test. A second test reads the same variable from a
// script run by the command-line program.
int16_t g_seen = -1;

int16_t commandActive() {
    KvResBuf rb;
    // -1 marks a failed read, so it can't pass for 0, the value with nothing running.
    return kvedGetVar(L"CMDACTIVE", &rb) == RTNORM ? rb.rint : -1;
}

void probe() { g_seen = commandActive(); }

TEST(CommandActive, ReportsARunningCommandAndARunningScript) {
    draxel_testing::HostSession host;
    KvEdCommandStack::get()->addCommand(L"TEST", L"PROBE", nullptr, 0, probe);
    EXPECT_EQ(commandActive(), 0);
    ASSERT_TRUE(kvedRunCommand(L"PROBE"));
    EXPECT_EQ(g_seen, 0x1);
    EXPECT_EQ(commandActive(), 0);
    draxel_testing::setScriptRunning(true);
    ASSERT_TRUE(kvedRunCommand(L"PROBE"));
    // The bits add up: 0x20 for the script plus 0x1 for the command inside it gives 0x21. Once the
    // command ends, 0x20 is left.
    EXPECT_EQ(g_seen, 0x21);
    EXPECT_EQ(commandActive(), 0x20);
    draxel_testing::setScriptRunning(false);
    EXPECT_EQ(commandActive(), 0);
    KvResBuf rb = KvResBuf::ofShort(1);
    EXPECT_EQ(kvedSetVar(L"CMDACTIVE", &rb), RTERROR) << "read-only to modules";
}

TEST(CommandActive, DraxelRunningAScriptSaysSo) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const test_support::ScriptRun run = test_support::runDraxelScript(".get CMDACTIVE\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 0x20 printed in decimal. A value of 33 would mean that the .get directive counted as a
    // running command.
    EXPECT_NE(run.output.find("CMDACTIVE = 32"), std::string::npos) << run.output;
}

}  // namespace
