// Whole "gl2" frames of the built player, on Mesa through SDL's offscreen
// driver: a scene's debug drawing (trigger boxes, paths) shows in both
// pipelines and hides behind the scene's geometry, a scene drawn into an
// output texture shows through a sprite in both, and a crate at a grazing
// angle that once held a frame on the software rasterizer for minutes is
// drawn. The fixtures are folders of
// tests/player/data; scripts save what the renderer shows as TGA files.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/player/player_run.h"
#include "tests/support/temporary_directory.h"

namespace {

const std::filesystem::path DataFolder = ZE_TEST_DATA;

// The fixture folder's files run by the player in directory, on SDL's
// offscreen driver (Mesa's own allocations outlive the program: no leak
// report); the runner's hang guard is the only time limit.
RunResult RunFixture(const std::filesystem::path& directory, const char* fixture,
                     std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    PlayerCase playerCase;
    playerCase.id = fixture;
    playerCase.arguments = std::move(arguments);
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder / fixture))
        playerCase.files.push_back({entry.path().filename().string(), ReadFile(entry.path())});
    playerCase.environment = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
    playerCase.environment.insert(playerCase.environment.end(), environment.begin(), environment.end());
    return RunCase(directory, playerCase);
}

// RGB rows of a top-first 32-bit TGA as the script's PictureSaveTGA writes.
struct Shot {
    uint32_t width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;
    const std::array<int, 3>& At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

Shot ReadShot(const std::filesystem::path& path) {
    Shot shot;
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 18 || bytes[2] != 2 || uint8_t(bytes[16]) != 32) return shot;
    const uint32_t width = uint8_t(bytes[12]) | uint32_t(uint8_t(bytes[13])) << 8;
    const uint32_t height = uint8_t(bytes[14]) | uint32_t(uint8_t(bytes[15])) << 8;
    if (bytes.size() < 18 + size_t(width) * height * 4) return shot;
    const bool bottomFirst = !(uint8_t(bytes[17]) & 0x20);
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(size_t(width) * height);
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = bottomFirst ? height - 1 - row : row;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = 18 + (size_t(row) * width + x) * 4;
            shot.pixels[size_t(y) * width + x] = {uint8_t(bytes[at + 2]), uint8_t(bytes[at + 1]), uint8_t(bytes[at])};
        }
    }
    return shot;
}

// Pixels of (x0, y0) .. (x1, y1) whose channels are each within 40 levels.
int CountColour(const Shot& shot, const std::array<int, 3>& wanted, uint32_t x0, uint32_t y0, uint32_t x1,
                uint32_t y1) {
    int count = 0;
    for (uint32_t y = y0; y < y1 && y < shot.height; ++y)
        for (uint32_t x = x0; x < x1 && x < shot.width; ++x) {
            const auto& c = shot.At(x, y);
            if (std::abs(c[0] - wanted[0]) < 40 && std::abs(c[1] - wanted[1]) < 40 && std::abs(c[2] - wanted[2]) < 40)
                ++count;
        }
    return count;
}

// The debug-lines scene in a 160 x 120 window: a grey wall (screen x 60..100,
// y 40..80) before an active trigger box (green edges, 3 x 2 x 1 around
// z = 2) and a path in front of both (white, along y = -1.5). The script
// asks for the scene's debug drawing and its paths in one frame and saves the
// next as shot.tga.
class PlayerDebugLines : public ::testing::TestWithParam<bool> {};

TEST_P(PlayerDebugLines, TriggerBoxAndPathShowAndHideBehindTheWall) {
    TemporaryDirectory folder{"player_debug_lines", false};
    ASSERT_FALSE(folder.Path().empty());
    std::vector<std::string> arguments = {"shot.zms", "-r", "gl2", "-m", "none", "-C", "small.cfg"};
    if (GetParam()) arguments.push_back("-safe_mode");
    const RunResult run = RunFixture(folder.Path(), "debug_lines", arguments);
    SCOPED_TRACE("console:\n" + run.output + run.errors);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("[S] saved true"), std::string::npos);
    const Shot shot = ReadShot(folder.Path() / "shot.tga");
    ASSERT_EQ(shot.width, 160u);
    ASSERT_EQ(shot.height, 120u);
    const std::array<int, 3> green = {0, 255, 0}, white = {255, 255, 255}, grey = {128, 128, 128};
    const int greenPixels = CountColour(shot, green, 0, 0, 160, 120);
    const int whitePixels = CountColour(shot, white, 0, 0, 160, 120);
    // The box's outline around the wall, the path across the lower half.
    EXPECT_GE(greenPixels, 150) << "trigger box";
    EXPECT_GE(whitePixels, 100) << "path";
    // Behind the wall the box's edges are hidden: the wall stays grey.
    EXPECT_EQ(CountColour(shot, green, 64, 44, 96, 76), 0);
    EXPECT_GE(CountColour(shot, grey, 64, 44, 96, 76), 32 * 32 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Pipelines, PlayerDebugLines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FixedFunction" : "Deferred");
                         });

// The wall scene drawn into an output texture (first filled with magenta)
// that a sprite shows over the whole 160 x 120 window: the grey wall in the
// middle and the blue background around it come through the texture, in
// both pipelines; nothing of the magenta is left.
class PlayerOutputTexture : public ::testing::TestWithParam<bool> {};

TEST_P(PlayerOutputTexture, SceneIsDrawnIntoTheTextureTheSpriteShows) {
    TemporaryDirectory folder{"player_output_texture", false};
    ASSERT_FALSE(folder.Path().empty());
    std::vector<std::string> arguments = {"output.zms", "-r", "gl2", "-m", "none", "-C", "small.cfg"};
    if (GetParam()) arguments.push_back("-safe_mode");
    const RunResult run = RunFixture(folder.Path(), "output_texture", arguments);
    SCOPED_TRACE("console:\n" + run.output + run.errors);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("[S] saved true"), std::string::npos);
    const Shot shot = ReadShot(folder.Path() / "shot.tga");
    ASSERT_EQ(shot.width, 160u);
    ASSERT_EQ(shot.height, 120u);
    const std::array<int, 3> magenta = {255, 0, 255}, grey = {128, 128, 128}, blue = {0, 0, 128};
    EXPECT_EQ(CountColour(shot, magenta, 0, 0, 160, 120), 0);
    EXPECT_GE(CountColour(shot, grey, 64, 44, 96, 76), 32 * 32 * 9 / 10);
    EXPECT_GE(CountColour(shot, blue, 0, 0, 40, 30), 40 * 30 * 9 / 10);
    EXPECT_GE(CountColour(shot, blue, 120, 90, 160, 120), 40 * 30 * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Pipelines, PlayerOutputTexture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FixedFunction" : "Deferred");
                         });

// The frame of a crate leaning at a grazing angle: on llvmpipe with three
// threads its textured faces held the frame for minutes while the rasterizer
// filtered them anisotropically. Three frames and the end of the run, within
// a deadline meant for a hang only.
TEST(PlayerGl2Frames, CrateAtAGrazingAngleDoesNotHoldTheFrame) {
    TemporaryDirectory folder{"player_frame_stall", false};
    ASSERT_FALSE(folder.Path().empty());
    const RunResult run =
        RunFixture(folder.Path(), "frame_stall", {"stall.zms", "-r", "gl2", "-m", "none"}, {"LP_NUM_THREADS=3"});
    SCOPED_TRACE("console:\n" + run.output + run.errors);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("[S] Frame 3 drawn."), std::string::npos);
}

} // namespace
