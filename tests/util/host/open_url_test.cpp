// Opening addresses: only web addresses reach the opener, always as its one argument.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell_open.h"
#include "util/host/open_url.h"

namespace fs = std::filesystem;

namespace {

// Points the opener at a script that writes its argument count and arguments to a file.
class OpenUrlTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes running side by side apart. The
    // script prints the argument count, then each argument on its own line, so one argument x is
    // recorded as "1", then "x".
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mappix-opener-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        out = dir / "args.txt";
        marker = dir / "marker";
        fs::path script = dir / "opener.sh";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        platform::setShellOpener(script.string());
    }
    void TearDown() override {
        // Wait first: a script still running would write into the folder being removed.
        platform::waitForShellOpens();
        platform::setShellOpener("");
        fs::remove_all(dir);
    }
    // Waits for the opener to finish, since openUrl can return before the script has written.
    // Gives an empty string if nothing was recorded.
    std::string recorded() {
        platform::waitForShellOpens();
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // marker is created only if a shell runs the commands embedded in an address.
    fs::path dir, out, marker;
};

}  // namespace

TEST_F(OpenUrlTest, WebAddressesGoToTheOpenerAsOneArgument) {
    struct Case {
        KvString address;
        std::string argument;
    };
    // The scheme matches in any case, a space does not split the argument, and é arrives as its
    // two UTF-8 bytes.
    const Case cases[] = {
        {L"https://maps.example/terms?a=1&b=2", "https://maps.example/terms?a=1&b=2"},
        {L"HTTP://maps.example/x y", "HTTP://maps.example/x y"},
        {L"https://maps.example/caf\u00e9", "https://maps.example/caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // Drop the previous row's record so it cannot pass for this one.
        fs::remove(out);
        EXPECT_TRUE(openUrl(c.address));
        EXPECT_EQ(recorded(), "1\n" + c.argument + "\n");
    }
}

TEST_F(OpenUrlTest, ShellMetacharactersStayInsideTheArgument) {
    // Three forms a shell would act on, each touching the marker: $( ), a semicolon and backticks.
    std::string evil = "https://maps.example/$(touch " + marker.string() + ");touch " + marker.string() + "`touch " +
                       marker.string() + "`";
    EXPECT_TRUE(openUrl(KvString(evil.begin(), evil.end())));
    EXPECT_EQ(recorded(), "1\n" + evil + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

// The list includes a near miss, httpx, and a web address with a line break in it, so a matching
// start alone is not enough.
TEST_F(OpenUrlTest, OtherAddressesAreRefusedAndNothingRuns) {
    for (const KvString& address : {KvString(L"file:///etc/passwd"), KvString(L"javascript:alert(1)"),
                                    KvString(L"/usr/bin/xterm"), KvString(L"--help"), KvString(L""),
                                    KvString(L"httpx://maps.example"), KvString(L"https://a.example/\nfile:///x")}) {
        EXPECT_FALSE(openUrl(address));
    }
    // Without the wait, an opener started by mistake might not have written its file yet and the
    // check would pass.
    platform::waitForShellOpens();
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(OpenUrlTest, AnOpenerThatCannotStartIsReported) {
    platform::setShellOpener((dir / "missing-opener").string());
    // There is no wait before the result, so a failed start must already be known when openUrl
    // returns.
    EXPECT_FALSE(openUrl(L"https://maps.example/"));
}
