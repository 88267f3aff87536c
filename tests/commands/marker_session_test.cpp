// The sample session of position markers, run in the command-line host: markers placed with
// GEOMARKLATLONG, labels typed through .mtext, and the picture .render leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "draxel_testing/graphics.h"
#include "support/draxel_run.h"

namespace {

double distance(const KvGiPixelBGRA32& p, int r, int g, int b) {
    return std::sqrt(double((p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b)));
}

}  // namespace

TEST(MarkerSession, TheSampleSessionPlacesLabelledMarkersAndRendersThem) {
    std::ifstream in(std::string(MAPPIX_SOURCE_DIR) + "/examples/position_markers.drx");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    std::filesystem::create_directories("test_pictures");
    const std::string picture = std::filesystem::absolute("test_pictures/session_markers.png").string();
    std::filesystem::remove(picture);
    const std::string render = ".render 2 position_markers.png";
    const size_t at = script.find(render);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, render.size(), ".render 2 " + picture);

    const test_support::ScriptRun run = test_support::runDraxelScript(script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* label : {"[Text editor] Eiffel Tower", "[Text editor] Pont d'I\xc3\xa9na", "[Text editor] Champ de Mars"})
        EXPECT_NE(run.output.find(label), std::string::npos) << label << "\n" << run.output;
    EXPECT_NE(run.output.find("\nInvalid input."), std::string::npos);
    EXPECT_EQ(run.output.find("Unable to create the marker"), std::string::npos);

    draxel_testing::Picture pic;
    ASSERT_TRUE(draxel_testing::readPng(picture, pic));
    ASSERT_EQ(pic.width, 800);
    // 800 m over 600 pixels: the Eiffel Tower's marker at the middle, its label's corner 1.5
    // radii (30 m, 22.5 pixels) right of and below it.
    EXPECT_LT(distance(pic.at(400, 300), 228, 52, 52), 40);
    int white = 0;
    for (int y = 322; y < 322 + 16; ++y)
        for (int x = 422; x < 422 + 100; ++x)
            if (distance(pic.at(x, y), 255, 255, 255) < 90) ++white;
    EXPECT_GT(white, 60);
}
