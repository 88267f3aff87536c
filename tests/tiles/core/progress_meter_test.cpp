/*
 * Drives KvGeoDefaultProgressMeter in two settings: with the recording host, whose meter records
 * are read back after each step, and with a terminal bar, whose output is read from the far end of
 * a pseudo-terminal or a pipe. Each meter lives in a block of its own, because leaving the block
 * is what stops it. The records, their availability and the terminal descriptor exist outside the
 * meter, so the tests clear or restore them around it.
 */
#include "tiles/core/progress_meter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "draxel_testing/host_testing.h"
#include "draxel_testing/progress_testing.h"

namespace {

using draxel_testing::ProgressMeterRecord;

// An empty list fails the expectation but yields a default record, so front() is not called on
// nothing.
ProgressMeterRecord onlyMeter() {
    const auto meters = draxel_testing::progressMeters();
    EXPECT_EQ(meters.size(), 1u);
    return meters.empty() ? ProgressMeterRecord{} : meters.front();
}

// Everything written to the other end so far.
std::string drain(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[512];
    // With O_NONBLOCK set, read returns -1 once the buffer is empty; otherwise the loop would wait
    // for as long as a writer stays open.
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

TEST(DefaultProgressMeterTest, TheHostMeterNeverMovesBackwards) {
    draxel_testing::HostSession host;
    draxel_testing::clearProgressMeters();
    {
        KvGeoDefaultProgressMeter meter(10, L"Steps");
        meter.setProgress(5);
        // Ignored, being below the 5 already reached.
        meter.setProgress(3);
        EXPECT_EQ(onlyMeter().steps, 5);
        meter.setProgress(7);
        EXPECT_EQ(onlyMeter().steps, 7);
        EXPECT_FALSE(onlyMeter().stopped);
    }
    EXPECT_TRUE(onlyMeter().stopped);

    // A host without a progress meter: the calls do nothing.
    draxel_testing::clearProgressMeters();
    draxel_testing::setProgressMetersAvailable(false);
    {
        KvGeoDefaultProgressMeter meter(4, L"Steps");
        meter.setProgress(2);
    }
    draxel_testing::setProgressMetersAvailable(true);
    EXPECT_TRUE(draxel_testing::progressMeters().empty());
}

TEST(DefaultProgressMeterTest, TheCommandLineHostDrawsABarOnATerminalAndNothingElsewhere) {
    draxel_testing::HostSession host;
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);

    draxel_testing::showProgressOnTerminal(slave);
    {
        KvGeoDefaultProgressMeter meter(4, L"Loading tiles");
        meter.setProgress(2);
    }
    const std::string shown = drain(master);
    EXPECT_NE(shown.find("Loading tiles"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2/4"), std::string::npos) << shown;
    // A terminal may turn the line feed into CR LF, so only the last character is compared.
    EXPECT_EQ(shown.back(), '\n') << "the bar's line ends when the meter stops";

    draxel_testing::showProgressOnTerminal(pipeEnds[1]);
    {
        KvGeoDefaultProgressMeter meter(4, L"Loading tiles");
        meter.setProgress(4);
    }
    // Done before the descriptors are closed, so that no later meter draws on a closed one.
    draxel_testing::showProgressOnTerminal(-1);
    EXPECT_EQ(drain(pipeEnds[0]), "");
    for (int fd : {master, slave, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

}  // namespace
