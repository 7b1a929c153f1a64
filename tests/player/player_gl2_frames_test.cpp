// Whole "gl2" frames of the built player, on Mesa through SDL's offscreen
// driver: a scene's debug drawing (trigger boxes, paths) shows in both
// pipelines and hides behind the scene's geometry, and a crate at a grazing
// angle that once held a frame on the software rasterizer for minutes is
// drawn. The fixtures are folders of
// tests/player/data; scripts save what the renderer shows as TGA files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr const char* PlayerPath = ZE_PLAYER;
const std::filesystem::path DataFolder = ZE_TEST_DATA;

struct PlayerRun {
    int exitCode = -1; // -1: still running at the deadline (killed)
    std::string console;
};

// The player in folder with arguments, on SDL's offscreen driver; killed
// when it has not ended after deadline (a hang, never a speed check).
PlayerRun RunPlayer(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
              std::chrono::seconds deadline, const std::vector<std::string>& environment = {}) {
    PlayerRun run;
    const std::filesystem::path console = folder / "console.txt";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Mesa's own allocations outlive the program: no leak report.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(PlayerPath)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(PlayerPath, argv.data());
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.console = ReadWholeFile(console.string());
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.console = ReadWholeFile(console.string());
    return run;
}

// A copy of a fixture folder in a fresh temporary folder.
void CopyFixture(const char* name, const std::filesystem::path& into) {
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder / name))
        std::filesystem::copy_file(entry.path(), into / entry.path().filename());
}

// RGB rows of a top-first 32-bit TGA as the script's PictureSaveTGA writes.
struct Shot {
    uint32_t width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;
    const std::array<int, 3>& At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

Shot ReadShot(const std::filesystem::path& path) {
    Shot shot;
    const std::string bytes = ReadWholeFile(path.string());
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
    CopyFixture("debug_lines", folder.Path());
    std::vector<std::string> arguments = {"shot.zms", "-r", "gl2", "-m", "none", "-C", "small.cfg"};
    if (GetParam()) arguments.push_back("-safe_mode");
    const PlayerRun run = RunPlayer(folder.Path(), arguments, std::chrono::seconds(240));
    SCOPED_TRACE("console:\n" + run.console);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.console.find("[S] saved true"), std::string::npos);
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

// The frame of a crate leaning at a grazing angle: on llvmpipe with three
// threads its textured faces held the frame for minutes while the rasterizer
// filtered them anisotropically. Three frames and the end of the run, within
// a deadline meant for a hang only.
TEST(PlayerGl2Frames, CrateAtAGrazingAngleDoesNotHoldTheFrame) {
    TemporaryDirectory folder{"player_frame_stall", false};
    ASSERT_FALSE(folder.Path().empty());
    CopyFixture("frame_stall", folder.Path());
    const PlayerRun run = RunPlayer(folder.Path(), {"stall.zms", "-r", "gl2", "-m", "none"}, std::chrono::seconds(240),
                              {"LP_NUM_THREADS=3"});
    SCOPED_TRACE("console:\n" + run.console);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.console.find("[S] Frame 3 drawn."), std::string::npos);
}

} // namespace
