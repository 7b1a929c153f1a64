// Outputs of a run (the "file" mixer's WAV, the raytraced frames) that
// cannot be opened end start-up; one that fails mid-run ends the run with
// its own exit code; none is left cut under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"
#include "audio/smix_mixer.h"
#include "tests/support/file_size_limit.h"

namespace {

using OutputFailureTest = AppTest;

// RunPlayer takes an argument count and array as main does, so "player" is put in front as the
// program's name and the data stays valid through the call because the vector outlives it.
int RunWith(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "player");
    return RunPlayer(int(arguments.size()), arguments.data());
}

// Each row must end with ExitInitFailed and its own reason: a WAV whose folder does not exist, a
// WAV under a path whose parent is a regular file, and a frame folder under that same regular
// file.
TEST_F(OutputFailureTest, OutputThatCannotBeOpenedEndsStartUp) {
    // A regular file named "file" makes any path below it fail with "Not a directory" when it is
    // opened or made.
    std::ofstream("file") << "x";
    const struct {
        std::vector<const char*> arguments;
        const char* line;
    } cases[] = {
        {{"t.zms", "-r", "none", "-m", "file", "-Mf", "missing/out.wav"},
         "[!] Failed to open mixer output file 'missing/out.wav': No such file or directory.\n"},
        {{"t.zms", "-r", "none", "-m", "file", "-Mf", "file/out.wav"},
         "[!] Failed to open mixer output file 'file/out.wav': Not a directory.\n"},
        {{"t.zms", "-r", "none", "-m", "none", "-R", "file/frames"},
         "[!] Cannot write frames into 'file/frames': Not a directory.\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        // The scene is put again for each row, so every run finds the same file to load.
        PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
        log.Reset();
        // Every row names a scene and turns the renderer off, so reaching the output is what fails
        // start-up, not a missing scene or device.
        EXPECT_EQ(RunWith(row.arguments), ExitInitFailed);
        EXPECT_NE(log.Text().find(row.line), std::string::npos) << log.Text();
        // No fallback to another mixer stands in for the file.
        EXPECT_EQ(log.Text().find("no sound output"), std::string::npos) << log.Text();
    }
}

// The limits are 16384 pixels a side and 268435456 in all, which is 16384 times 16384: 20000x20000
// breaks both, 16385x8 breaks only the side (131080 pixels), 16384x16385 breaks the side by one,
// and the last two rows take the missing size from the config's window size.
TEST_F(OutputFailureTest, FrameSizeNoPictureHoldsEndsStartUp) {
    const struct {
        std::vector<const char*> arguments;
        const char* config; // engine.cfg, or null
        const char* line;
    } cases[] = {
        {{"-Rw", "20000", "-Rh", "20000"},
         nullptr,
         "[!] Raytrace frame size 20000x20000 is too large: at most 16384 pixels a side and 268435456 in "
         "all.\n"},
        {{"-Rw", "16385", "-Rh", "8"},
         nullptr,
         "[!] Raytrace frame size 16385x8 is too large: at most 16384 pixels a side and 268435456 in all.\n"},
        {{"-Rw", "16384", "-Rh", "16385"},
         nullptr,
         "[!] Raytrace frame size 16384x16385 is too large: at most 16384 pixels a side and 268435456 in "
         "all.\n"},
        // The window's size stands in for a size not given.
        {{"-Rh", "8"},
         "<ZML=1.0><Width=100000>",
         "[!] Raytrace frame size 100000x8 is too large: at most 16384 pixels a side and 268435456 in "
         "all.\n"},
        {{},
         "<ZML=1.0><Width=100000><Height=100000>",
         "[!] Raytrace frame size 100000x100000 is too large: at most 16384 pixels a side and 268435456 in "
         "all.\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
        // The run time bounds a run that was not refused.
        std::vector<const char*> arguments = {"t.zms", "-r",     "none",       "-m", "none",
                                              "-R",    "frames", "-time_live", "1"};
        // Only rows with a config write big.cfg and pass it with -C; null rows run on the
        // defaults.
        if (row.config) {
            std::ofstream("big.cfg") << row.config;
            arguments.insert(arguments.end(), {"-C", "big.cfg"});
        }
        // The row's own sizes go last, after the base arguments and any -C.
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        log.Reset();
        // "-time_live 1" in the base arguments keeps a run that was not refused from going on
        // without end.
        EXPECT_EQ(RunWith(arguments), ExitInitFailed);
        EXPECT_NE(log.Text().find(row.line), std::string::npos) << log.Text();
        // Refused before anything was made.
        EXPECT_FALSE(std::filesystem::exists("frames"));
    }
    // The largest frame a picture holds starts (nothing is traced yet).
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    // 16384x16384 is exactly 268435456 pixels and 16384 a side, so this run meets both limits and
    // Init succeeds.
    ASSERT_TRUE(
        Parse(app, {"t.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", "16384", "-Rh", "16384"}));
    EXPECT_TRUE(app.Init());
}

// The first frame is traced at 8x8 and written as out_00000.tga; the width is raised only after
// Init, so the start-up check never sees it and the failure shows at the second frame.
TEST_F(OutputFailureTest, FrameThatCannotBeTracedEndsTheRunWithItsExitCode) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", "8", "-Rh", "8"}));
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.Frame());
    // A size whose buffers cannot be had at the next frame (it passed
    // start-up): the raytracer refuses it as it refuses a failed allocation.
    app.raytraceWidth = 65536;
    log.Reset();
    // Frame returns false and HasOutputFailed turns true, which is how a mid-run failure is told
    // apart from a normal end.
    EXPECT_FALSE(app.Frame());
    EXPECT_TRUE(app.HasOutputFailed());
    EXPECT_NE(log.Text().find("[!] Failed to allocate floating point frame buffer.\n"
                              "[!] Frame 1 could not be raytraced; it is not written.\n"),
              std::string::npos)
        << log.Text();
    // The files are checked after FinishFrames, so they show what the run leaves behind: frame 0,
    // and for frame 1 neither the final name nor the .part name.
    app.FinishFrames();
    EXPECT_TRUE(std::filesystem::exists("frames/out_00000.tga"));
    EXPECT_FALSE(std::filesystem::exists("frames/out_00001.tga"));
    EXPECT_FALSE(std::filesystem::exists("frames/out_00001.tga.part"));
}

// A scene whose current camera is null gives no picture; the frame still succeeds and marks no
// output failure, and the folder stays empty.
TEST_F(OutputFailureTest, SceneWithoutACameraWritesNoFrameAndGoesOn) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", "8", "-Rh", "8"}));
    ASSERT_TRUE(app.Init());
    ASSERT_NE(app.GetScene(), nullptr);
    app.GetScene()->SetCurrentCamera(nullptr);
    EXPECT_TRUE(app.Frame());
    EXPECT_FALSE(app.HasOutputFailed());
    EXPECT_TRUE(std::filesystem::is_empty("frames"));
}

// While the first app holds "frames", a second run naming it "./frames/" is refused at start-up;
// after the first shuts down, a third app can take the folder.
TEST_F(OutputFailureTest, FrameFolderHeldByAnotherPlayerEndsStartUp) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 first;
    ASSERT_TRUE(Parse(first, {"t.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", "8", "-Rh", "8"}));
    ASSERT_TRUE(first.Init());
    ASSERT_TRUE(first.Frame());
    log.Reset();
    // Another name of the same folder.
    EXPECT_EQ(RunWith({"t.zms", "-r", "none", "-m", "none", "-R", "./frames/", "-Rw", "4", "-Rh", "4",
                       "-time_live", "1"}),
              ExitInitFailed);
    EXPECT_NE(log.Text().find("[!] Frame folder './frames/' is in use by another process.\n"),
              std::string::npos)
        << log.Text();
    // The first run's frames alone.
    ASSERT_TRUE(first.Shutdown());
    EXPECT_FALSE(first.HasOutputFailed());
    // An 8x8 frame is the 18-byte TGA header plus 8 times 8 pixels of 4 bytes, 274 bytes in all.
    EXPECT_EQ(std::filesystem::file_size("frames/out_00000.tga"), 18u + 8u * 8u * 4u);
    // Only the first app's one frame is there; the refused run wrote nothing.
    EXPECT_FALSE(std::filesystem::exists("frames/out_00001.tga"));
    // Once the first has ended, the folder is free.
    zApplicationWin32 second;
    ASSERT_TRUE(Parse(second, {"t.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", "8", "-Rh", "8"}));
    EXPECT_TRUE(second.Init());
}

// Neither "frames" nor "frames/run" exists before Init, so the parent folder is made along with
// the named one.
TEST_F(OutputFailureTest, MissingFrameDirectoryIsCreated) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none", "-R", "frames/run"}));
    EXPECT_TRUE(app.Init());
    EXPECT_TRUE(std::filesystem::is_directory("frames/run"));
}

// The size limit stops the growing WAV at 40000 bytes; the run must then end with
// ExitOutputFailed, and neither out.wav nor out.wav.part may stay.
TEST_F(OutputFailureTest, WavWriteFailureEndsTheRunWithItsExitCode) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    int code = 0;
    {
        // Only a failure ends this run: there is no time limit.
        FileSizeLimit limit(40000);
        ASSERT_TRUE(limit.IsSet());
        // The limit is held only inside this block, so the checks below run without it.
        code = RunWith({"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"});
    }
    EXPECT_EQ(code, ExitOutputFailed);
    EXPECT_NE(log.Text().find("[!] Failed to write mixer output file 'out.wav': File too large.\n"), std::string::npos)
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
    EXPECT_FALSE(std::filesystem::exists("out.wav.part"));
}

// "absent.zms" is not put, so loading fails after the mixer has opened out.wav; the working folder
// must then be empty, with no WAV under either name.
TEST_F(OutputFailureTest, FailedStartUpLeavesNoWav) {
    // The scene is missing: start-up fails after the WAV was opened.
    EXPECT_EQ(RunWith({"absent.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"}), ExitInitFailed);
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// During the run the WAV is not under its name; only Shutdown puts it there, at 44 header bytes
// plus 16384 bytes for the one frame.
TEST_F(OutputFailureTest, CompleteRunPutsTheWavUnderItsName) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"}));
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(app.Frame());
    // After one frame out.wav does not exist yet, as the data is still under another name.
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
    EXPECT_TRUE(app.Shutdown());
    EXPECT_FALSE(app.HasOutputFailed());
    EXPECT_EQ(std::filesystem::file_size("out.wav"), 44u + 16384u);
}

} // namespace
