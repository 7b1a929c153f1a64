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

int RunWith(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "player");
    return RunPlayer(int(arguments.size()), arguments.data());
}

TEST_F(OutputFailureTest, OutputThatCannotBeOpenedEndsStartUp) {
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
        PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
        log.Reset();
        EXPECT_EQ(RunWith(row.arguments), ExitInitFailed);
        EXPECT_NE(log.Text().find(row.line), std::string::npos) << log.Text();
        // No fallback to another mixer stands in for the file.
        EXPECT_EQ(log.Text().find("no sound output"), std::string::npos) << log.Text();
    }
}

TEST_F(OutputFailureTest, MissingFrameDirectoryIsCreated) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none", "-R", "frames/run"}));
    EXPECT_TRUE(app.Init());
    EXPECT_TRUE(std::filesystem::is_directory("frames/run"));
}

TEST_F(OutputFailureTest, WavWriteFailureEndsTheRunWithItsExitCode) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    int code = 0;
    {
        // Only a failure ends this run: there is no time limit.
        FileSizeLimit limit(40000);
        ASSERT_TRUE(limit.IsSet());
        code = RunWith({"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"});
    }
    EXPECT_EQ(code, ExitOutputFailed);
    EXPECT_NE(log.Text().find("[!] Failed to write mixer output file 'out.wav': File too large.\n"), std::string::npos)
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
    EXPECT_FALSE(std::filesystem::exists("out.wav.part"));
}

TEST_F(OutputFailureTest, FailedStartUpLeavesNoWav) {
    // The scene is missing: start-up fails after the WAV was opened.
    EXPECT_EQ(RunWith({"absent.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"}), ExitInitFailed);
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(OutputFailureTest, CompleteRunPutsTheWavUnderItsName) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"}));
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(app.Frame());
    EXPECT_FALSE(std::filesystem::exists("out.wav"));
    EXPECT_TRUE(app.Shutdown());
    EXPECT_FALSE(app.HasOutputFailed());
    EXPECT_EQ(std::filesystem::file_size("out.wav"), 44u + 16384u);
}

} // namespace
