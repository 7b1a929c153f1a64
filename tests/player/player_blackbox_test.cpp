// What a run of the player writes besides its console, each run a case of
// tests/player/player_run.h with checks of its own: the sound the mixers
// write (what scene scripts play, as WAV data), the frames -R writes, one
// scene's pictures from "gl2" and from the raytracer, the effects of "gl2",
// the profiler's page on "gl2", and a window driven with real X input.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/sine_fit.h"
#include "tests/audio/wav_file.h"
#include "tests/player/player_run.h"
#include "tests/support/files.h"
#include "tests/support/patch_scene.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/xvfb.h"

namespace {

const std::string NoStartupScript = "[!] Failed to locate script 'scriptlib/zad.nut'.";
const std::string FreeingCaches = "Freeing 1 resource cache(s)...";
const std::string MissingResources = "[!] Exiting due to missing resources.";

// A scene whose unit is the script class "T" of t.nut, with one parameter.
const std::string SceneFile = "<ZML=1.0>\n<Scene=<ScriptUnit=<Script=\"t.nut\"><Class=\"T\">\n"
                              "<ParmList=<Parm=<Id=\"greeting\"><Value=\"hi\">>>>>\n";

// The scene's load.
const std::string LoadingScene = "[H] Loading scene 't.zms' (flag: -1)";
const ExpectedLine SceneLoaded = Matching("Done loading scene in [0-9]+\\.[0-9]{3}ms\\.");

// A fixture file of tests/player/data.
std::string DataText(const std::string& name) {
    return ReadFile(std::filesystem::path(ZE_TEST_DATA) / name);
}

// t.zms on the null devices for one second.
const std::vector<std::string> SceneRun = {"t.zms", "-r", "none", "-m", "none", "-time_live", "1"};

std::string U32(uint32_t value) {
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// A ZARC archive holding the files as raw entries.
std::string ArchiveOf(const std::vector<FixtureFile>& files) {
    std::string bytes = "CRAZ";
    for (const FixtureFile& file : files)
        bytes += U32(uint32_t(file.path.size())) + file.path + std::string(1, '\0') +
                 U32(uint32_t(file.bytes.size())) + file.bytes;
    return bytes;
}

// The start-up script every data folder carries.
FixtureFile StartupScript() {
    return {"scriptlib/zad.nut", SourceFile("script/scriptlib/zad.nut")};
}

// The core shader library of the "gl2" renderer, which a data folder carries.
FixtureFile CoreShaderLibrary() {
    return {"default_shaders.zml", SourceFile("render/gl/data/default_shaders.zml")};
}

// The shipped scene sample's folder, as it stands: the scene, its scripts,
// the crate's and the floor's geometry and textures, and the landing sound.
std::vector<FixtureFile> SampleSceneFiles() {
    std::vector<FixtureFile> files;
    for (const char* name : {"crate.zms", "crate_scene.nut", "crate.nut", "crate.zge", "crate.tga",
                             "floor.zge", "floor.tga", "land.wav", "hills.raw", "hills_blend.tga", "grass.tga",
                             "sparks.zml"})
        files.push_back({name, SourceFile(std::string("samples/scene/") + name)});
    return files;
}

// The shipped project's folder with the scene sample's in scene/, which the
// project finds through the search path: run it with SampleProjectArguments.
std::vector<FixtureFile> SampleProjectFiles() {
    std::vector<FixtureFile> files = {StartupScript()};
    for (const char* name : {"hello.zgp", "hello.nut", "hud.zns", "hud.nut"})
        files.push_back({name, SourceFile(std::string("samples/hello/") + name)});
    for (FixtureFile file : SampleSceneFiles()) {
        file.path = "scene/" + file.path;
        files.push_back(std::move(file));
    }
    return files;
}

// The project on the given renderer, as tools/player.sh runs it, then the
// extra arguments.
std::vector<std::string> SampleProjectArguments(const char* renderer, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"hello.zgp", "-P", "-r", renderer, "-m", "none", "-S", "scene"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The crate game of the scene sample, which ends itself: every frame steps
// 20 ms, so its lines are the same on any machine.
const std::vector<ExpectedLine> SampleSceneGameLines = {
    "[S] Crate 2 drops.",
    "[S] Crate 3 drops.",
    "[S] Landed: crate on floor after 59 physics steps. Score: 1.",
    "[S] Landed: crate 2 on crate after 48 physics steps. Score: 2.",
    "[S] Crate 4 drops.",
    "[S] Landed: crate 3 on crate 2 after 44 physics steps. Score: 3.",
    "[S] Landed: crate 4 on crate 3 after 40 physics steps. Score: 4.",
    "[S] Game over: 4 of 4 crates landed.",
    "[S] Goodbye after 157 frames.",
};

// A project environment whose unit is the class P of the script.
std::string EnvironmentFile(const char* script) {
    return std::string("<ZML=1.0>\n<Environment=<Name=\"P\"><ScriptUnit=<Script=\"") + script +
           "\"><Class=\"P\">>>\n";
}

template <typename T> std::vector<T> Concat(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

PlayerCase Row(std::string id, std::vector<std::string> arguments, std::vector<FixtureFile> files, int exitCode,
               std::vector<ExpectedLine> lines, std::vector<ExpectedLine> forbidden = {},
               std::vector<ExpectedLine> once = {}) {
    PlayerCase row;
    row.id = std::move(id);
    row.arguments = std::move(arguments);
    row.files = std::move(files);
    row.exitCode = exitCode;
    row.lines = std::move(lines);
    row.forbidden = std::move(forbidden);
    row.once = std::move(once);
    return row;
}

// A parameterised run in a fresh temporary directory of its own.
template <typename Param> class PlayerRunTest : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override { ASSERT_FALSE(m_directory.empty()); }

    TemporaryDirectory m_temporary{"player_run", false};
    const std::filesystem::path& m_directory = m_temporary.Path();
};

// ---- Mixers: the sound a run makes, as data -------------------------------

// A scene at a fixed 0.02 s frame step that loads a sound, so the "file"
// mixer adds exactly 3840 bytes a frame after its first 16384.
const std::string SteppedSceneScript = DataText("mixer/stepped.nut");
const std::string StepLine = "Fixed mixer step: 3840 bytes (step = 200).";

// A 48 kHz mono WAV of the samples.
std::string MonoWav(const std::vector<int16_t>& samples) {
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::string wav = "RIFF" + U32(36 + bytes) + "WAVEfmt " + U32(16) + std::string("\x01\x00\x01\x00", 4) +
                      U32(48000) + U32(96000) + std::string("\x02\x00\x10\x00", 4) + "data" + U32(bytes);
    for (int16_t sample : samples)
        wav += std::string{char(sample & 0xff), char((sample >> 8) & 0xff)};
    return wav;
}

PlayerCase MixerRow(std::string id, std::vector<std::string> arguments, std::vector<ExpectedLine> lines,
                      std::vector<FixtureFile> extra = {}) {
    std::vector<FixtureFile> files = {{"t.zms", SceneFile},
                                      {"t.nut", SteppedSceneScript},
                                      {"beep.wav", MonoWav(std::vector<int16_t>(480, 16384))}};
    files.insert(files.end(), extra.begin(), extra.end());
    return Row(std::move(id), std::move(arguments), std::move(files), 0, std::move(lines));
}

// The first line a shell command prints, or "" when it cannot run.
std::string FirstLineOf(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "";
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool SoxInstalled() {
    return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0;
}

// The WAV of a "file" run: the header our own parser reads, the length that
// the frames fix, silence (nothing plays), and sox's view when it is here.
void ExpectSilentStepWav(const std::filesystem::path& path, const std::string& output) {
    const WavFile wav = ReadWavFile(path.string());
    const size_t frames = CountLines(output, StepLine);
    EXPECT_GT(frames, 0u);
    ExpectMixerWavHeader(wav, uint32_t(16384 + 3840 * frames));
    EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s == 0; }));
    if (!SoxInstalled()) return;
    const std::string file = "'" + path.string() + "'";
    EXPECT_EQ(FirstLineOf("soxi -r " + file), "48000");
    EXPECT_EQ(FirstLineOf("soxi -c " + file), "2");
    EXPECT_EQ(FirstLineOf("soxi -b " + file), "16");
    EXPECT_EQ(FirstLineOf("soxi -e " + file), "Signed Integer PCM");
    EXPECT_EQ(FirstLineOf("soxi -s " + file), std::to_string((16384 + 3840 * frames) / 4));
    // A data size beyond the file makes sox warn of a premature end.
    EXPECT_EQ(FirstLineOf("sox -V3 " + file + " -n 2>&1 | grep -i -E 'premature|warn'"), "");
    EXPECT_EQ(FirstLineOf("sox " + file + " -n stats 2>&1 | grep 'Max level'"),
              "Max level   0.000000  0.000000  0.000000");
}

class PlayerMixer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(m_directory.empty()); }

    TemporaryDirectory m_temporary{"player_mixer", false};
    const std::filesystem::path& m_directory = m_temporary.Path();
};

// "file" runs where there is no sound output at all, writes an exact WAV,
// and its one mixer object is deleted once (the sanitizers watch the exit).
TEST_F(PlayerMixer, FileMixerWritesTheFramesOfTheRun) {
    const PlayerCase row = MixerRow("file", {"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav", "-time_live", "1"},
                                      {"[S] sound true", StepLine, FreeingCaches, "Done."});
    const RunResult run = RunCase(m_directory, row, {"SDL_AUDIODRIVER=no-such-driver"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    ExpectSilentStepWav(m_directory / "out.wav", run.output);
}

// Under -A the output goes to the disk, never into the read-only archive.
TEST_F(PlayerMixer, FileMixerOutputBesideAnArchive) {
    PlayerCase row = MixerRow("archive", {"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav", "-time_live", "1",
                                            "-A", "data.ksa"},
                                {"[H] Filesystem connecting to archive 'data.ksa'...", "[S] sound true", StepLine});
    row.files = {{"data.ksa", ArchiveOf({{"t.zms", SceneFile},
                                         {"t.nut", SteppedSceneScript},
                                         {"beep.wav", MonoWav(std::vector<int16_t>(480, 16384))}})}};
    const RunResult run = RunCase(m_directory, row);
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    ExpectSilentStepWav(m_directory / "out.wav", run.output);
}

// An output the run was asked for and cannot write ends start-up: no fall
// back to the sound card.
TEST_F(PlayerMixer, FileMixerOutputThatCannotBeOpened) {
    PlayerCase row = MixerRow(
        "unopened", {"t.zms", "-r", "none", "-m", "file", "-Mf", "no-dir/out.wav", "-time_live", "1"},
        {"[!] Failed to open mixer output file 'no-dir/out.wav': No such file or directory."});
    row.exitCode = 2;
    row.forbidden = {"[*] Mixer 'file' failed to open: no sound output.", "[S] sound true"};
    const RunResult run = RunCase(m_directory, row, {"SDL_AUDIODRIVER=no-such-driver"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    EXPECT_FALSE(std::filesystem::exists(m_directory / "no-dir"));
}

// "soft" plays through SDL: its disk driver writes what the card would hear.
TEST_F(PlayerMixer, SoftMixerPlaysThroughTheCard) {
    const PlayerCase row =
        MixerRow("soft", {"t.zms", "-r", "none", "-m", "soft", "-time_live", "1"}, {"[S] sound true", "Done."});
    const RunResult run = RunCase(m_directory, row,
                                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=card.raw", "SDL_DISKAUDIODELAY=1"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    EXPECT_GT(std::filesystem::file_size(m_directory / "card.raw"), 0u);
}

// Without any sound output the default mixer "al" fails to open, and so does
// start-up: exit code 2 after the mixer's own lines, no scene loaded, every
// resource freed on the way out.
TEST_F(PlayerMixer, DefaultMixerWithoutSoundOutputEndsStartUp) {
    PlayerCase row = MixerRow("silent", {"t.zms", "-r", "none", "-time_live", "1"},
                              {"Starting OpenAL1.1 mixer...", "[!] Failed to open default OpenAL device.", FreeingCaches});
    row.exitCode = 2;
    row.forbidden = {"[*] Mixer 'al' failed to open: no sound output.", "[S] sound true"};
    const RunResult run = RunCase(m_directory, row, {"ALSOFT_DRIVERS=no-such-backend"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
}

// ---- Sound from scripts: what a scene script plays, as WAV data -----------

// A WAV of 16-bit mono samples at the rate.
std::string MonoWavAt(uint32_t rate, const std::vector<int16_t>& samples) {
    std::string wav = MonoWav(samples);
    return wav.replace(24, 8, U32(rate) + U32(rate * 2));
}

// A sine of the frequency at 48 kHz, half a sample off so that no sample is 0.
std::vector<int16_t> Tone(double frequency, size_t frames) {
    return SineAt(frequency, 48000.0, 8000.0, frames);
}

// A stretch of frames that all sound (a non-zero sample) or are all silent.
struct Stretch {
    bool sounding;
    size_t first;
    size_t frames;
};

std::vector<Stretch> Stretches(const WavFile& wav) {
    std::vector<Stretch> stretches;
    for (size_t frame = 0; frame < wav.Frames(); ++frame) {
        const bool sounding = wav.Left(frame) != 0 || wav.Right(frame) != 0;
        if (stretches.empty() || stretches.back().sounding != sounding)
            stretches.push_back({sounding, frame, 0});
        ++stretches.back().frames;
    }
    return stretches;
}

std::vector<Stretch> SoundingStretches(const WavFile& wav) {
    std::vector<Stretch> sounding;
    for (const Stretch& stretch : Stretches(wav))
        if (stretch.sounding) sounding.push_back(stretch);
    return sounding;
}

// Every sounding frame holds left and right.
void ExpectSoundingFrames(const WavFile& wav, int16_t left, int16_t right) {
    size_t wrong = 0;
    for (size_t frame = 0; frame < wav.Frames(); ++frame)
        if ((wav.Left(frame) != 0 || wav.Right(frame) != 0) &&
            (wav.Left(frame) != left || wav.Right(frame) != right))
            ++wrong;
    EXPECT_EQ(wrong, 0u) << "frames other than " << left << ", " << right;
}

// The sound is heard once, for exactly the frames given.
void ExpectHeardOnce(const WavFile& wav, size_t frames) {
    const std::vector<Stretch> sounding = SoundingStretches(wav);
    ASSERT_EQ(sounding.size(), 1u);
    EXPECT_EQ(sounding[0].frames, frames);
}

// The check of a sound heard once for the frames, each frame left, right.
std::function<void(const WavFile&)> HeardOnceAs(size_t frames, int16_t left, int16_t right) {
    return [=](const WavFile& wav) {
        ExpectHeardOnce(wav, frames);
        ExpectSoundingFrames(wav, left, right);
    };
}

// Sign changes of the left channel over the frames of a stretch.
size_t ZeroCrossings(const WavFile& wav, const Stretch& stretch) {
    size_t crossings = 0;
    for (size_t frame = stretch.first + 1; frame < stretch.first + stretch.frames; ++frame)
        crossings += (wav.Left(frame - 1) < 0) != (wav.Left(frame) < 0);
    return crossings;
}

// What sox prints for the output: the first line of "sox out.wav -n <effects>"
// that matches the pattern, its runs of blanks made one.
std::string SoxLine(const std::string& file, const std::string& effects, const std::string& word) {
    return FirstLineOf("sox '" + file + "' -n " + effects + " 2>&1 | grep -E '" + word + "' | tr -s ' '");
}

// One run on the "file" mixer: its scene script's OnSetup and OnUpdate (the
// frame count in frames), the sounds it loads, the console lines, and the
// checks of the WAV by our parser and by sox.
struct SoundRow {
    std::string id;
    std::string onSetup;
    std::string onUpdate;
    std::vector<FixtureFile> sounds;
    std::vector<ExpectedLine> lines;
    std::vector<ExpectedLine> once;
    std::function<void(const WavFile&)> check;
    std::function<void(const std::string& file, const WavFile&)> soxCheck;
};

void PrintTo(const SoundRow& row, std::ostream* out) {
    *out << row.id;
}

// The scene script of a sound row: a fixed 0.02 s frame step, the mixer as
// m, and the scene ended in frame 30, so every run mixes the same frames.
std::string SoundScript(const SoundRow& row) {
    return "class T { frames = 0; m = null; c = -1; s = null;\n"
           "  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 0.02); m = g_mixer;\n" +
           row.onSetup + "\n }\n  function OnUpdate(scene) { frames++;\n" + row.onUpdate +
           "\n    if (frames == 30) SceneEnd(scene); } }\n";
}

// An Ogg Vorbis tone of the audio tests' data (440 Hz at 44100 Hz) as tone.ogg.
FixtureFile OggTone(const std::string& name) {
    return {"tone.ogg", ReadFile(std::string(ZE_AUDIO_DATA) + "/" + name)};
}

const FixtureFile Beep = {"beep.wav", MonoWav(std::vector<int16_t>(4800, 16384))};
const FixtureFile Blip = {"blip.wav", MonoWav(std::vector<int16_t>(480, 16384))};
const std::string StartBeep = "c = MixerSoundStart(m, EngineLoadSound(g_engine, \"beep.wav\"));";
const std::string StartBlip = "c = MixerSoundStart(m, EngineLoadSound(g_engine, \"blip.wav\"));";

std::vector<SoundRow> SoundCatalogue() {
    std::vector<SoundRow> rows;
    // (16384 x 127 x 255) >> 15 at unity and centre pan: 16192.5 rounds down.
    rows.push_back({"UnityCentre",
                    StartBeep + " print(\"channel \" + c);",
                    "",
                    {Beep},
                    {"[S] channel 0"},
                    {},
                    HeardOnceAs(4800, 16192, 16192),
                    [](const std::string& file, const WavFile&) {
                        EXPECT_EQ(SoxLine(file, "stats", "Max level"),
                                  "Max level 0.494141 0.494141 0.494141");
                    }});
    rows.push_back({"UnityCentreNegative",
                    StartBeep,
                    "",
                    {{"beep.wav", MonoWav(std::vector<int16_t>(4800, -16384))}},
                    {},
                    {},
                    HeardOnceAs(4800, -16193, -16193),
                    [](const std::string& file, const WavFile&) {
                        EXPECT_EQ(SoxLine(file, "stats", "Min level"),
                                  "Min level -0.494171 -0.494171 -0.494171");
                    }});
    rows.push_back({"PanLeft",
                    StartBeep + " MixerChannelSetPanning(m, c, 0.0);",
                    "",
                    {Beep},
                    {},
                    {},
                    HeardOnceAs(4800, 32385, 0),
                    [](const std::string& file, const WavFile&) {
                        EXPECT_EQ(SoxLine(file, "remix 2 stats", "Max level"), "Max level 0.000000");
                        EXPECT_EQ(SoxLine(file, "remix 1 stats", "Max level"), "Max level 0.988312");
                    }});
    // 0.1 s of 1 kHz at pitch 2: 0.05 s of 2 kHz, 200 periods.
    rows.push_back(
        {"PitchTwoDoublesTheTone",
         "c = MixerSoundStart(m, EngineLoadSound(g_engine, \"tone.wav\")); MixerChannelSetPitch(m, c, 2.0);",
         "",
         {{"tone.wav", MonoWav(Tone(1000.0, 4800))}},
         {},
         {},
         [](const WavFile& wav) {
             const std::vector<Stretch> sounding = SoundingStretches(wav);
             ASSERT_EQ(sounding.size(), 1u);
             EXPECT_EQ(sounding[0].frames, 2400u);
             const double periods = double(ZeroCrossings(wav, sounding[0])) / 2.0;
             EXPECT_NEAR(periods / (double(sounding[0].frames) / 48000.0), 2000.0, 40.0);
         },
         [](const std::string& file, const WavFile& wav) {
             const std::vector<Stretch> sounding = SoundingStretches(wav);
             ASSERT_FALSE(sounding.empty());
             const std::string trim = "trim " + std::to_string(sounding[0].first) + "s " +
                                      std::to_string(sounding[0].frames) + "s remix 1 stat";
             const std::string line = SoxLine(file, trim, "Rough *frequency");
             ASSERT_EQ(line.rfind("Rough frequency: ", 0), 0u) << line;
             EXPECT_NEAR(std::stod(line.substr(17)), 2000.0, 40.0);
         }});
    // A 440 Hz sine at 22050 Hz comes out at 48000 Hz as a clean sine: the
    // output against the source sine read where the mixer reads it.
    rows.push_back({"ResampledToneIsClean",
                    "c = MixerSoundStart(m, EngineLoadSound(g_engine, \"tone.wav\"));",
                    "",
                    {{"tone.wav", MonoWavAt(22050, SineAt(440.0, 22050.0, 8000.0, 22050))}},
                    {},
                    {},
                    [](const WavFile& wav) {
                        const std::vector<Stretch> sounding = SoundingStretches(wav);
                        ASSERT_FALSE(sounding.empty());
                        std::vector<double> left;
                        for (size_t frame = sounding[0].first; frame < wav.Frames(); ++frame)
                            left.push_back(wav.Left(frame));
                        ASSERT_GT(left.size(), 20000u);
                        EXPECT_GT(ResampledSineSnr(left, 440.0, 22050.0, MixerStepAt(22050)), 48.0);
                    },
                    nullptr});
    // Looping a rising ramp of 480 frames: from its start to the end of the
    // run every 480 frames repeat the first 480, none silent, lost or doubled.
    std::vector<int16_t> ramp(480);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(64 * (i + 1));
    rows.push_back(
        {"LoopRepeatHasNoGap",
         "c = MixerSoundStart(m, EngineLoadSound(g_engine, \"ramp.wav\")); MixerChannelSetLoopMode(m, c, 1);",
         "",
         {{"ramp.wav", MonoWav(ramp)}},
         {},
         {},
         [](const WavFile& wav) {
             const std::vector<Stretch> sounding = SoundingStretches(wav);
             ASSERT_EQ(sounding.size(), 1u);
             const size_t first = sounding[0].first;
             EXPECT_EQ(first + sounding[0].frames, wav.Frames());
             ASSERT_GT(sounding[0].frames, 10u * 480u);
             size_t wrong = 0;
             for (size_t frame = first + 1; frame < first + 480; ++frame)
                 wrong += wav.Left(frame) <= wav.Left(frame - 1);
             for (size_t frame = first + 480; frame < wav.Frames(); ++frame)
                 wrong += wav.Left(frame) != wav.Left(frame - 480);
             for (size_t frame = first; frame < wav.Frames(); ++frame)
                 wrong += wav.Left(frame) != wav.Right(frame);
             EXPECT_EQ(wrong, 0u);
         },
         nullptr});
    rows.push_back({"LoopModeFivePlaysOnceAndStops",
                    StartBlip + " MixerChannelSetLoopMode(m, c, 5);",
                    "if (frames == 10) print(\"state \" + MixerChannelGetState(m, c));",
                    {Blip},
                    {"[S] state 1"},
                    {"[*] Unimplemented SMix channel loop mode (5)."},
                    HeardOnceAs(480, 16192, 16192),
                    nullptr});
    // Muted from frame 5 to frame 15: ten frames of 960 are silent.
    rows.push_back(
        {"MuteThenUnmute",
         StartBlip + " MixerChannelSetLoopMode(m, c, 1);",
         "if (frames == 5) MixerMute(m); if (frames == 15) { MixerUnmute(m); print(\"unmuted\"); }",
         {Blip},
         {"[S] unmuted"},
         {},
         [](const WavFile& wav) {
             const std::vector<Stretch> stretches = Stretches(wav);
             ASSERT_GE(stretches.size(), 3u);
             const Stretch& muted = stretches[stretches.size() - 2];
             EXPECT_FALSE(muted.sounding);
             EXPECT_EQ(muted.frames, 10u * 960u);
             EXPECT_TRUE(stretches.back().sounding);
             EXPECT_EQ(SoundingStretches(wav).size(), 2u);
             ExpectSoundingFrames(wav, 16192, 16192);
         },
         nullptr});
    // 64 channels of one sound saturate; the 65th start finds none free.
    rows.push_back({"SixtyFifthStartIsRefused",
                    "s = EngineLoadSound(g_engine, \"blip.wav\"); for (local i = 0; i < 64; i++) c = "
                    "MixerSoundStart(m, s);\n print(\"64th \" + c + \", 65th \" + MixerSoundStart(m, s));",
                    "",
                    {Blip},
                    {"[S] 64th 63, 65th -1"},
                    {"[!] All channels in use."},
                    HeardOnceAs(480, 32767, 32767),
                    nullptr});
    rows.push_back({"SoundDurationInMilliseconds",
                    "print(\"duration \" + SoundGetDuration(EngineLoadSound(g_engine, \"half.wav\")));",
                    "",
                    {{"half.wav", MonoWavAt(44100, std::vector<int16_t>(22050, 0))}},
                    {"[S] duration 500"},
                    {},
                    [](const WavFile& wav) { EXPECT_TRUE(SoundingStretches(wav).empty()); },
                    nullptr});
    // The software mixer never reads a stream: the stream holds its channel
    // (the next sound takes channel 1) until the mixer closes, and only the
    // sound is heard.
    rows.push_back(
        {"OggStreamHoldsAChannelSilently",
         "print(\"stream \" + MixerStreamStart(m, \"tone.ogg\") + \", sound \" + "
         "MixerSoundStart(m, EngineLoadSound(g_engine, \"blip.wav\")));",
         "if (frames == 10) print(\"state \" + MixerChannelGetState(m, 0));",
         {OggTone("tone_mono.ogg"), Blip},
         {"[H] Opening stream 'tone.ogg'.", "SelectAudioDemuxer(): Using 'OGG Vorbis stream demuxer'.",
          "[H] OGG Vorbis audio stream 44100hz 16bit 1 channel(s).", "[S] stream 0, sound 1", "[S] state 1"},
         {"Stream interface decoder thread joined."},
         HeardOnceAs(480, 16192, 16192),
         nullptr});
    rows.push_back({"OggStreamOfAMissingFile",
                    "print(\"stream \" + MixerStreamStart(m, \"none.ogg\"));",
                    "",
                    {},
                    {"[!] Failed to open content stream.", "[S] stream -1"},
                    {"[!] Failed to open content stream."},
                    [](const WavFile& wav) { EXPECT_TRUE(SoundingStretches(wav).empty()); },
                    nullptr});
    return rows;
}

using PlayerSound = PlayerRunTest<SoundRow>;

// Every run also checks the header and the length that the frames fix.
TEST_P(PlayerSound, FileMixerWav) {
    const SoundRow& sound = GetParam();
    std::vector<FixtureFile> files = {StartupScript(), {"t.zms", SceneFile}, {"t.nut", SoundScript(sound)}};
    files.insert(files.end(), sound.sounds.begin(), sound.sounds.end());
    PlayerCase row =
        Row(sound.id, {"t.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"}, files, 0,
            Concat(sound.lines, {FreeingCaches, "Done."}),
            {Matching("\\[\\|\\] Exception.*"), Matching("error: .*")}, sound.once);
    const RunResult run = RunCase(m_directory, row, {"SDL_AUDIODRIVER=no-such-driver"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    const std::string file = (m_directory / "out.wav").string();
    const WavFile wav = ReadWavFile(file);
    const size_t frames = CountLines(run.output, StepLine);
    EXPECT_GT(frames, 15u);
    ExpectMixerWavHeader(wav, uint32_t(16384 + 3840 * frames));
    sound.check(wav);
    if (!SoxInstalled()) return;
    EXPECT_EQ(FirstLineOf("soxi -s '" + file + "'"), std::to_string((16384 + 3840 * frames) / 4));
    if (sound.soxCheck) sound.soxCheck(file, wav);
}

INSTANTIATE_TEST_SUITE_P(Sounds, PlayerSound, ::testing::ValuesIn(SoundCatalogue()),
                         [](const ::testing::TestParamInfo<SoundRow>& info) { return info.param.id; });

// The 16-bit PCM of a WAV whose header is not the mixer's own (OpenAL Soft
// writes an extensible "fmt "): the chunks walked to "fmt " and "data".
struct CardWav {
    bool read = false;
    uint16_t formatTag = 0, channels = 0, bitsPerSample = 0;
    uint32_t sampleRate = 0;
    std::vector<int16_t> left;
};

CardWav ReadCardWav(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    CardWav wav;
    auto u32 = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&bytes](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            wav.formatTag = u16(at + 8);
            wav.channels = u16(at + 10);
            wav.sampleRate = u32(at + 12);
            wav.bitsPerSample = u16(at + 22);
        } else if (id == "data" && wav.channels > 0 && wav.bitsPerSample == 16) {
            for (size_t sample = at + 8; sample + 1 < at + 8 + size; sample += 2u * wav.channels)
                wav.left.push_back(int16_t(u16(sample)));
            wav.read = true;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// A run of "al" through OpenAL Soft's wave backend, which writes what the card
// would play in real time: the scene script and the files it plays, the
// console lines, and the card's 48 kHz stereo WAV.
void RunThroughWaveBackend(const std::filesystem::path& directory, const std::string& script,
                           const std::vector<FixtureFile>& sounds, const std::vector<ExpectedLine>& lines,
                           CardWav& wav) {
    const std::string config = (directory / "alsoft.conf").string();
    const std::string card = (directory / "card.wav").string();
    std::vector<FixtureFile> files = {
        StartupScript(),
        {"t.zms", SceneFile},
        {"t.nut", script},
        {"alsoft.conf", "[general]\nsample-type = int16\nchannels = stereo\nfrequency = 48000\n"
                        "[wave]\nfile = " +
                            card + "\n"}};
    files.insert(files.end(), sounds.begin(), sounds.end());
    const PlayerCase row =
        Row("al", {"t.zms", "-r", "none", "-m", "al", "-time_live", "1"}, files, 0,
            Concat({"Starting OpenAL1.1 mixer..."}, Concat(lines, {FreeingCaches, "Done."})),
            {Matching("\\[\\*\\] Mixer 'al' failed.*"), Matching("error: .*")});
    const RunResult run = RunCase(directory, row, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + config});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    wav = ReadCardWav(card);
    ASSERT_TRUE(wav.read);
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.sampleRate, 48000u);
}

// The frames [first, end) of the card from its first loud sample to its last:
// the backend dithers, so silence is a sample or two, a tone far above it.
struct HeardStretch {
    size_t first = 0;
    size_t end = 0;
};

HeardStretch HeardOf(const CardWav& wav) {
    auto loud = [](int16_t s) { return std::abs(s) > 1000; };
    const auto heard = std::find_if(wav.left.begin(), wav.left.end(), loud);
    if (heard == wav.left.end()) return {};
    return {size_t(heard - wav.left.begin()),
            wav.left.size() -
                size_t(std::find_if(wav.left.rbegin(), wav.left.rend(), loud) - wav.left.rbegin())};
}

// The tone's frequency over frames from first, by our sign changes and, when
// sox is installed, by its rough frequency.
void ExpectCardTone(const CardWav& wav, const std::string& card, size_t first, size_t frames,
                    double frequency, double tolerance) {
    ASSERT_LE(first + frames, wav.left.size());
    size_t crossings = 0;
    for (size_t frame = first + 1; frame < first + frames; ++frame)
        crossings += (wav.left[frame - 1] < 0) != (wav.left[frame] < 0);
    EXPECT_NEAR(double(crossings) / 2.0 / (double(frames) / 48000.0), frequency, tolerance)
        << crossings << " sign changes in " << frames << " frames from " << first << " of "
        << wav.left.size();
    if (!SoxInstalled()) return;
    const std::string line =
        SoxLine(card, "trim " + std::to_string(first) + "s " + std::to_string(frames) + "s remix 1 stat",
                "Rough *frequency");
    ASSERT_EQ(line.rfind("Rough frequency: ", 0), 0u) << line;
    EXPECT_NEAR(std::stod(line.substr(17)), frequency, tolerance);
}

// The longest stretch of frames in [from, end) without a gap, a gap being 64
// or more frames in a row that are near silent: a starved stream may pause.
HeardStretch LongestGapless(const CardWav& wav, size_t from, size_t end) {
    HeardStretch longest, current{from, from};
    size_t quiet = 0;
    for (size_t frame = from; frame < end; ++frame) {
        quiet = std::abs(wav.left[frame]) < 500 ? quiet + 1 : 0;
        if (quiet == 64) {
            if (frame - 63 - current.first > longest.end - longest.first)
                longest = {current.first, frame - 63};
            current.first = frame + 1;
        } else if (quiet > 64) {
            current.first = frame + 1;
        }
    }
    if (quiet < 64 && end - current.first > longest.end - longest.first) longest = {current.first, end};
    return longest;
}

// A looping 1 kHz tone is heard at 1 kHz to the end.
TEST_F(PlayerMixer, AlMixerToneThroughTheWaveBackend) {
    const std::string script = DataText("al_mixer/tone.nut");
    CardWav wav;
    RunThroughWaveBackend(m_directory, script, {{"tone.wav", MonoWav(Tone(1000.0, 4800))}}, {"[S] channel 0"},
                          wav);
    if (HasFatalFailure()) return;
    const HeardStretch heard = HeardOf(wav);
    ASSERT_GT(heard.end - heard.first, 24000u);
    ExpectCardTone(wav, (m_directory / "card.wav").string(), heard.first, heard.end - heard.first, 1000.0,
                   20.0);
}

// The scene script of a stream row: the Ogg tone started as a stream on
// OnSetup, once as it is and once looping from its start.

// A streamed Ogg tone of 1.5 s is heard at its 440 Hz; the run is about a
// second long, so the tone plays to its end.
TEST_F(PlayerMixer, AlMixerOggStreamThroughTheWaveBackend) {
    CardWav wav;
    RunThroughWaveBackend(m_directory, DataText("al_mixer/stream.nut"), {OggTone("tone_long.ogg")}, {"[S] stream 0"}, wav);
    if (HasFatalFailure()) return;
    const HeardStretch heard = HeardOf(wav);
    const HeardStretch gapless = LongestGapless(wav, heard.first, heard.end);
    ASSERT_GE(gapless.end - gapless.first, 9600u) << gapless.first << " to " << gapless.end;
    ExpectCardTone(wav, (m_directory / "card.wav").string(), gapless.first, 9600, 440.0, 15.0);
}

// A stream that loops from 0 goes on past its 0.25 s: heard still after
// three times its length, at its pitch in the first play and in later ones.
TEST_F(PlayerMixer, AlMixerLoopedOggStreamOutlastsTheFile) {
    CardWav wav;
    RunThroughWaveBackend(
        m_directory,
        DataText("al_mixer/stream_looped.nut"),
        {OggTone("tone_mono.ogg")}, {"[S] stream 0"}, wav);
    if (HasFatalFailure()) return;
    const HeardStretch heard = HeardOf(wav);
    const size_t fileFrames = 12000; // 0.25 s at 48 kHz
    ASSERT_GT(heard.end - heard.first, 3 * fileFrames)
        << "heard from " << heard.first << " to " << heard.end << " of " << wav.left.size();
    const std::string card = (m_directory / "card.wav").string();
    const HeardStretch first = LongestGapless(wav, heard.first, heard.first + fileFrames);
    ASSERT_GE(first.end - first.first, 2400u) << first.first << " to " << first.end;
    ExpectCardTone(wav, card, first.first, 2400, 440.0, 20.0);
    const HeardStretch later = LongestGapless(wav, heard.first + fileFrames + 1200, heard.end);
    ASSERT_GE(later.end - later.first, 4800u) << later.first << " to " << later.end;
    ExpectCardTone(wav, card, later.first, 4800, 440.0, 15.0);
}

// ---- Raytraced frames: -R writes every scene frame as a TGA file -----------

// The patch scene (tests/support/patch_scene.h).
const std::string RaytracedScene = PatchSceneFile;
const std::string PatchGeometry = PatchGeometryFile;

struct RaytraceRow {
    PlayerCase run;
    std::string directory; // made before the run; empty: none
    // The size every frame must have; 0 x 0: no frame may be written.
    uint32_t width = 0;
    uint32_t height = 0;
};

void PrintTo(const RaytraceRow& row, std::ostream* out) {
    *out << row.run.id;
}

std::vector<RaytraceRow> RaytraceCatalogue() {
    const std::vector<FixtureFile> scene = {
        StartupScript(), {"t.zms", RaytracedScene}, {"patch.zml", PatchGeometry}};
    std::vector<RaytraceRow> rows;
    // The scene ends itself in its third frame, however long a frame takes.
    std::string endingScene = RaytracedScene;
    endingScene.insert(endingScene.find("<Scene=") + 7, "<ScriptUnit=<Script=\"end.nut\"><Class=\"End\">>\n");
    rows.push_back(
        {Row("B24_SceneRaytracedToNumberedFrames",
             {"t.zms", "-r", "none", "-m", "none", "-R", "out", "-Rw", "32", "-Rh", "24"},
             {StartupScript(),
              {"t.zms", endingScene},
              {"patch.zml", PatchGeometry},
              {"end.nut", "class End { frames = 0; function OnUpdate(s) { if (++frames == 3) SceneEnd(s); } }\n"}},
             0,
             {"[H] Raytracing frame 0 (32x24)...", "[H] Raytracing frame 1 (32x24)...", FreeingCaches,
              "Done."}),
         "out", 32, 24});
    // No -Rw, -Rh: the window's size (engine.cfg); an AA grid of 0 counts as 1.
    std::vector<FixtureFile> small = scene;
    small.push_back({"small.cfg", "<ZML=1.0> <Width=16> <Height=12>\n"});
    rows.push_back({Row("RaytracedFramesTakeTheWindowSize",
                        {"t.zms", "-r", "none", "-m", "none", "-C", "small.cfg", "-R", "frames", "-Raa", "0",
                         "-time_live", "1"},
                        small, 0, {"[H] Raytracing frame 0 (16x12)...", FreeingCaches, "Done."}),
                    "frames", 16, 12});
    // A directory that does not exist is made at start-up.
    rows.push_back(
        {Row("RaytraceIntoMissingDirectory",
             {"t.zms", "-r", "none", "-m", "none", "-R", "absent", "-Rw", "8", "-Rh", "8", "-time_live", "1"},
             scene, 0, {"[H] Raytracing frame 0 (8x8)...", FreeingCaches, "Done."},
             {Matching(R"(\[!\] Cannot write.*)")}),
         "absent", 8, 8});
    // Project mode draws as usual and raytraces nothing.
    rows.push_back(
        {Row("ProjectWithRaytracePathWritesNoFrame",
             SampleProjectArguments("none", {"-R", "out", "-Rw", "32", "-Rh", "24", "-time_live", "1"}),
             SampleProjectFiles(), 0, {"[S] The project drew its first frame.", FreeingCaches, "Done."},
             {"[H] Raytracing frame 0 (32x24)..."}),
         "out", 0, 0});
    return rows;
}

// The numbers of the out_NNNNN.tga files anywhere under directory, sorted.
std::vector<int> FrameNumbers(const std::filesystem::path& directory) {
    std::vector<int> numbers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 13 && name.compare(0, 4, "out_") == 0 && name.compare(9, 4, ".tga") == 0)
            numbers.push_back(std::stoi(name.substr(4, 5)));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

uint32_t Word16At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}

// An uncompressed 32-bit TGA of that size, rows top first.
void ExpectFrameFile(const std::string& bytes, uint32_t width, uint32_t height) {
    ASSERT_EQ(bytes.size(), 18u + size_t(width) * height * 4);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(Word16At(bytes, 12), width);
    EXPECT_EQ(Word16At(bytes, 14), height);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(uint8_t(bytes[17]), 0x28);
}

// B, G, R, A of a pixel of a top-first 32-bit TGA.
std::vector<int> PixelOf(const std::string& bytes, uint32_t width, uint32_t x, uint32_t y) {
    const size_t at = 18 + (size_t(y) * width + x) * 4;
    return {uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2]), uint8_t(bytes[at + 3])};
}

using PlayerRaytrace = PlayerRunTest<RaytraceRow>;

TEST_P(PlayerRaytrace, Run) {
    const RaytraceRow& row = GetParam();
    if (!row.directory.empty()) std::filesystem::create_directories(m_directory / row.directory);
    RunResult run = RunCase(m_directory, row.run);
    SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(row.run, run);

    const std::vector<int> numbers = FrameNumbers(m_directory);
    if (row.width == 0) {
        EXPECT_TRUE(numbers.empty());
        return;
    }
    // One file per frame, numbered from 0 without gaps, each announced.
    ASSERT_FALSE(numbers.empty());
    size_t announced = 0;
    for (const std::string& line : SplitLines(run.output))
        announced += line.rfind("[H] Raytracing frame ", 0) == 0;
    EXPECT_EQ(numbers.size(), announced);
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], int(i));
    char name[32];
    for (int number : numbers) {
        std::snprintf(name, sizeof name, "out_%05d.tga", number);
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(m_directory / row.directory / name);
        ExpectFrameFile(bytes, row.width, row.height);
        if (HasFatalFailure()) return;
        // The patch fills the centre; the background shows in the corners.
        EXPECT_EQ(PixelOf(bytes, row.width, row.width / 2, row.height / 2),
                  (std::vector<int>{51, 102, 204, 255}));
        EXPECT_EQ(PixelOf(bytes, row.width, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    }
}

INSTANTIATE_TEST_SUITE_P(Raytrace, PlayerRaytrace, ::testing::ValuesIn(RaytraceCatalogue()),
                         [](const ::testing::TestParamInfo<RaytraceRow>& info) { return info.param.run.id; });

// ---- Octree: a large geometry is cut into leaves and still shows the same ---

// A grid of columns x rows cells, two triangles each, facing the camera
// around the origin (2 wide, 1.5 high) with a gentle bump, so that the
// light shades every triangle a little differently.
std::string GridGeometry(int columns, int rows) {
    std::ostringstream out;
    out << "<ZML=1.0>\n<Geometry=\n"
           "  <Materials=<Material=<Id=\"m\"><Diffuse=<X=0.8><Y=0.4><Z=0.2><W=1.0>>>>\n"
        << "  <AVertex=<Count=" << (columns + 1) * (rows + 1) << "><Data=\n";
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            const double x = -1.0 + 2.0 * c / columns, y = -0.75 + 1.5 * r / rows;
            char vertex[96];
            std::snprintf(vertex, sizeof vertex, "    <V=<X=%.5f><Y=%.5f><Z=%.5f>>\n", x, y,
                          0.05 * std::sin(3.0 * x) * std::cos(3.0 * y));
            out << vertex;
        }
    out << "  >>\n  <APolygon=<Count=" << 2 * columns * rows << "><BindingCount=" << 6 * columns * rows
        << "><Data=\n";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            out << "    <P=<Count=3><Material=0><Index=" << a << "><Index=" << b << "><Index=" << e << ">>\n"
                << "    <P=<Count=3><Material=0><Index=" << a << "><Index=" << e << "><Index=" << d << ">>\n";
        }
    out << "  >>\n>\n";
    return out.str();
}

// The grid of 10,000 triangles in front of the default camera, lit along
// the view; with a twin, a second, inactive object behind the camera shares
// the geometry, which then stays whole.
std::string GridScene(bool twin) {
    std::string scene = "<ZML=1.0>\n<Scene=<Items=\n"
                        "  <MObject=<MItem=<Id=\"grid\"><UId=1><Active>>\n"
                        "    <Object=<Item=<Position=<X=0.0><Y=0.0><Z=5.0>>><Geometry=\"grid.zml\">>>\n";
    if (twin)
        scene += "  <MObject=<MItem=<Id=\"twin\"><UId=3>>\n"
                 "    <Object=<Item=<Position=<X=0.0><Y=0.0><Z=-50.0>>><Geometry=\"grid.zml\">>>\n";
    return scene + "  <MLight=<MItem=<Id=\"sun\"><UId=2><Active>><Light=<Type=\"Parallel\">>>>\n"
                   "<Globals=<BackgroundColor=<X=0.0><Y=0.0><Z=1.0>>>>\n";
}

TEST(PlayerOctree, RaytracedFramesOfTheLeavesMatchTheWholeGeometry) {
    const std::string grid = GridGeometry(50, 100);
    const ExpectedLine summary = Matching("Octree summary: [0-9]+ leaves referencing 10000 polygon\\(s\\)\\.");
    const std::string shared =
        "[*] Geometry 'grid.zml' should be optimized but will not be as it is used by more than one item.";
    const std::vector<std::string> arguments = {"t.zms", "-r",  "none", "-m", "none", "-R", "out",
                                                "-Rw",   "32", "-Rh",  "24", "-time_live", "1"};
    const PlayerCase optimised =
        Row("GridOptimised", arguments, {StartupScript(), {"t.zms", GridScene(false)}, {"grid.zml", grid}}, 0,
            {LoadingScene, SceneLoaded, "[H] Setup scene 't.zms'", "   Generating octree for geometry 'grid.zml'.",
             summary, "[H] Raytracing frame 0 (32x24)...", FreeingCaches, "Done."},
            {shared, MissingResources});
    const PlayerCase whole =
        Row("GridWhole", arguments, {StartupScript(), {"t.zms", GridScene(true)}, {"grid.zml", grid}}, 0,
            {LoadingScene, SceneLoaded, "[H] Setup scene 't.zms'", shared, "[H] Raytracing frame 0 (32x24)...",
             FreeingCaches, "Done."},
            {summary, MissingResources});

    std::vector<std::string> frames[2];
    const PlayerCase* rows[2] = {&optimised, &whole};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i]->id);
        TemporaryDirectory temporary{"player_octree", false};
        ASSERT_FALSE(temporary.Path().empty());
        std::filesystem::create_directories(temporary.Path() / "out");
        RunResult run = RunCase(temporary.Path(), *rows[i]);
        SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
        ExpectConsole(*rows[i], run);
        char name[32];
        for (int number : FrameNumbers(temporary.Path())) {
            std::snprintf(name, sizeof name, "out_%05d.tga", number);
            frames[i].push_back(ReadFile(temporary.Path() / "out" / name));
        }
        ASSERT_FALSE(frames[i].empty());
        ExpectFrameFile(frames[i][0], 32, 24);
    }
    // The grid fills the centre, the background the corners: a frame with
    // the object in it, the same bytes whichever way it was traced.
    EXPECT_EQ(PixelOf(frames[0][0], 32, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_NE(PixelOf(frames[0][0], 32, 16, 12), (std::vector<int>{255, 0, 0, 255}));
    const size_t common = std::min(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < common; ++i)
        EXPECT_TRUE(frames[0][i] == frames[1][i]) << "frame " << i;
}

// ---- Pictures: one scene drawn by "gl2" and by the raytracer ----------------
// The "gl2" frame is read from the screen of a private X server (Xvfb keeps
// it as an XWD file), the raytraced one from -R. Each region names what an
// object shows there; both renderers must give it the same colour.

// A closed box between two corners, each face wound as seen from outside,
// with one material of that diffuse colour.
std::string BoxGeometry(const char* material, const float low[3], const float high[3], const float colour[3]) {
    char number[32];
    auto text = [&number](float value) {
        std::snprintf(number, sizeof number, "%.2f", double(value));
        return std::string(number);
    };
    std::string out = "<ZML=1.0>\n<Geometry=\n  <Materials=<Material=<Id=\"" + std::string(material) +
                      "\"><Diffuse=<X=" + text(colour[0]) + "><Y=" + text(colour[1]) + "><Z=" + text(colour[2]) +
                      "><W=1.0>>>>\n  <AVertex=<Count=8><Data=\n";
    for (int corner = 0; corner < 8; ++corner) {
        out += "    <V=<X=" + text(corner & 1 ? high[0] : low[0]) + "><Y=" + text(corner & 2 ? high[1] : low[1]) +
               "><Z=" + text(corner & 4 ? high[2] : low[2]) + ">>\n";
    }
    out += "  >>\n  <APolygon=<Count=6><BindingCount=24><Data=\n";
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& face : faces) {
        out += "    <P=<Count=4><Material=0>";
        for (int index : face)
            out += "<Index=" + std::to_string(index) + ">";
        out += ">\n";
    }
    return out + "  >>\n>\n";
}

// A red box before a wider green one, both in one light, on a blue
// background. The near box comes first in the scene, so the far one is
// drawn after it. The script says when ten frames are on the screen.
// The effect rows add the camera's registry, children of the light, globals
// and renderer settings.
struct BoxPairSettings {
    std::string cameraRegistry; // children of the camera item's <Registry>
    std::string light;          // more children of <Light>
    std::string globals;        // more children of <Globals>
    std::string config;         // more keys of small.cfg
    std::string lightType = "Point";
};

std::vector<FixtureFile> BoxPairFiles(const BoxPairSettings& settings = {}) {
    const float nearLow[3] = {-1.0f, -1.0f, -1.0f}, nearHigh[3] = {1.0f, 1.0f, 1.0f};
    const float farLow[3] = {-3.5f, -2.5f, 4.0f}, farHigh[3] = {3.5f, 2.5f, 5.0f};
    const float red[3] = {1.0f, 0.1f, 0.1f}, green[3] = {0.1f, 1.0f, 0.1f};
    const std::string registry =
        settings.cameraRegistry.empty() ? "" : "<Registry=" + settings.cameraRegistry + ">";
    const std::string scene =
        "<ZML=1.0>\n<Scene=\n"
        "  <ScriptUnit=<Script=\"pair.nut\"><Class=\"Pair\">>\n"
        "  <Globals=<BackgroundColor=<R=0.0><G=0.0><B=0.5>><AmbientColor=<R=0.3><G=0.3><B=0.3>>" +
        settings.globals +
        ">\n"
        "  <Items=\n"
        "    <MCamera=<MItem=<Id=\"eye\"><UId=0><Active>>\n"
        "      <Camera=<Item=<Position=<X=0.0><Y=0.0><Z=-8.0>>" +
        registry +
        ">>>\n"
        "    <MLight=<MItem=<Id=\"lamp\"><UId=1><Active>>\n"
        "      <Light=<Item=<Position=<X=1.0><Y=2.0><Z=-6.0>>><Type=\"" +
        settings.lightType + "\"><Range=100.0>" + settings.light +
        ">>\n"
        "    <MObject=<MItem=<Id=\"near\"><UId=2><Active>><Object=<Geometry=\"near.zge\">>>\n"
        "    <MObject=<MItem=<Id=\"far\"><UId=3><Active>><Object=<Geometry=\"far.zge\">>>\n"
        "  >\n"
        "  <CurrentCamera=\"eye\">\n>\n";
    const std::string script = DataText("box_pair/pair.nut");
    return {StartupScript(),
            {"pair.zms", scene},
            {"pair.nut", script},
            {"near.zge", BoxGeometry("red", nearLow, nearHigh, red)},
            {"far.zge", BoxGeometry("green", farLow, farHigh, green)},
            {"small.cfg", "<ZML=1.0> <Width=160> <Height=120>" + settings.config + "\n"}};
}

// RGB rows, top first.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

uint32_t BigWord32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// The rectangle (x, y, width, height) of a 32-bit XWD screen; empty when the
// file is not one or is too small.
Frame FrameOfScreen(const std::string& bytes, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    Frame frame;
    if (bytes.size() < 100 || BigWord32At(bytes, 44) != 32) return frame; // 32 bits a pixel
    const size_t pixels = size_t(BigWord32At(bytes, 0)) + size_t(BigWord32At(bytes, 76)) * 12;
    const uint32_t rowBytes = BigWord32At(bytes, 48);
    const bool lowFirst = BigWord32At(bytes, 28) == 0;
    if (x + width > BigWord32At(bytes, 16) || y + height > BigWord32At(bytes, 20) ||
        bytes.size() < pixels + size_t(y + height) * rowBytes)
        return frame;
    frame.width = width;
    frame.height = height;
    for (uint32_t row = y; row < y + height; ++row) {
        for (uint32_t column = x; column < x + width; ++column) {
            const size_t at = pixels + size_t(row) * rowBytes + size_t(column) * 4;
            // Masks 0xff0000, 0xff00, 0xff in a 32-bit word.
            for (int channel : {2, 1, 0})
                frame.rgb.push_back(uint8_t(bytes[at + (lowFirst ? channel : 3 - channel)]));
        }
    }
    return frame;
}

// A top-first 32-bit TGA as -R writes it; empty when it is not one.
Frame FrameOfTga(const std::string& bytes) {
    Frame frame;
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 32) return frame;
    const uint32_t width = Word16At(bytes, 12), height = Word16At(bytes, 14);
    if (bytes.size() < 18 + size_t(width) * height * 4) return frame;
    frame.width = width;
    frame.height = height;
    for (size_t at = 18; at < 18 + size_t(width) * height * 4; at += 4)
        for (int channel : {2, 1, 0})
            frame.rgb.push_back(uint8_t(bytes[at + channel]));
    return frame;
}

// A part of the frame in fractions of its size, and the channel (0 red,
// 1 green, 2 blue) that must lead there.
struct PictureRegion {
    const char* name;
    float x0, y0, x1, y1;
    int leading;
};

// The mean colour of a region.
std::vector<double> MeanColour(const Frame& frame, const PictureRegion& region) {
    std::vector<double> sum(3, 0.0);
    const uint32_t x0 = uint32_t(region.x0 * frame.width), x1 = uint32_t(region.x1 * frame.width);
    const uint32_t y0 = uint32_t(region.y0 * frame.height), y1 = uint32_t(region.y1 * frame.height);
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += frame.rgb[(size_t(y) * frame.width + x) * 3 + c];
    const double count = double(x1 - x0) * double(y1 - y0);
    for (double& value : sum)
        value /= count;
    return sum;
}

struct PictureRow {
    std::string id;
    std::vector<FixtureFile> files;
    std::string scene;
    uint32_t width, height; // of the window (small.cfg) and the raytraced frame
    std::string readyLine;  // printed once the picture stands on the screen
    std::vector<PictureRegion> regions;
};

void PrintTo(const PictureRow& row, std::ostream* out) {
    *out << row.id;
}

std::vector<PictureRow> PictureCatalogue() {
    // The near box must not take the colour of the box behind it.
    return {{"NearBoxKeepsItsColourBeforeTheFarOneOnGl2",
             BoxPairFiles(),
             "pair.zms",
             160,
             120,
             "[S] Frame 10 drawn.",
             {{"near box", 0.42f, 0.40f, 0.58f, 0.60f, 0},
              {"far box beside it", 0.18f, 0.40f, 0.26f, 0.60f, 1},
              {"background", 0.0f, 0.0f, 0.08f, 0.08f, 2}}}};
}

// A "gl2" run in a small window that prints readyLine; SIGTERM ends it once
// the line is out and the caller has what it needs, so the run lasts as many
// frames as the machine takes to draw them.
PlayerCase Gl2Row(const std::string& id, std::vector<FixtureFile> files, const std::string& scene,
                  const std::string& readyLine) {
    files.push_back(CoreShaderLibrary());
    PlayerCase row = Row(id, {scene, "-r", "gl2", "-m", "none", "-C", "small.cfg"}, std::move(files), 0,
                         {"[H] Starting OpenGL 3 renderer...", "Renderer instantiated with shader support.",
                          readyLine, FreeingCaches, "Done."});
    row.signal = SIGTERM;
    row.signalWhen = readyLine;
    return row;
}

// "gl2" in a window of a private server, which the renderer places at
// (32, 32). The screen is read once the script's ready line is out, until
// two reads agree, or, for a picture that changes from frame to frame, at
// the read numbered readLimit (0: no limit); an empty frame when it never
// was. The run is the case drawn, which SIGTERM ends at the ready line.
Frame DrawOnGl2(const std::filesystem::path& directory, const std::filesystem::path& screenDirectory,
                const PlayerCase& drawn, const std::string& readyLine, uint32_t width, uint32_t height,
                int readLimit = 0) {
    XvfbServer server(screenDirectory.string());
    EXPECT_TRUE(server.IsRunning());
    if (!server.IsRunning()) return Frame();
    Frame screen;
    int reads = 0;
    auto lastRead = std::chrono::steady_clock::now();
    auto watch = [&]() {
        if (std::chrono::steady_clock::now() - lastRead < std::chrono::milliseconds(100)) return false;
        lastRead = std::chrono::steady_clock::now();
        if (ReadFile(directory / "stdout.txt").find(readyLine) == std::string::npos) return false;
        Frame now = FrameOfScreen(ReadFile(screenDirectory / "Xvfb_screen0"), 32, 32, width, height);
        const bool steady = !now.rgb.empty() && now.rgb == screen.rgb;
        const bool last = !now.rgb.empty() && ++reads == readLimit;
        screen = std::move(now);
        return steady || last;
    };
    const RunResult run =
        RunCase(directory, drawn, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}, watch);
    SCOPED_TRACE("gl2 console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(drawn, run);
    return screen;
}

// The Gl2Row of a scene on a private server.
Frame DrawOnGl2(const std::filesystem::path& directory, const std::filesystem::path& screenDirectory,
                const std::string& id, std::vector<FixtureFile> files, const std::string& scene,
                const std::string& readyLine, uint32_t width, uint32_t height) {
    return DrawOnGl2(directory, screenDirectory, Gl2Row(id, std::move(files), scene, readyLine), readyLine,
                     width, height);
}

class PlayerPictures : public ::testing::TestWithParam<PictureRow> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_traced.Path().empty());
        ASSERT_FALSE(m_drawn.Path().empty());
        ASSERT_FALSE(m_screen.Path().empty());
    }

    TemporaryDirectory m_traced{"player_picture_rt", false};
    TemporaryDirectory m_drawn{"player_picture_gl", false};
    TemporaryDirectory m_screen{"player_picture_screen", false};
};

TEST_P(PlayerPictures, RenderersAgreeRegionByRegion) {
    const PictureRow& row = GetParam();
    const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);

    // The raytracer's first frame.
    std::filesystem::create_directories(m_traced.Path() / "out");
    const PlayerCase traced =
        Row(row.id + "Raytraced", {row.scene, "-r", "none", "-m", "none", "-C", "small.cfg", "-R", "out",
                                   "-time_live", "1"},
            row.files, 0, {"[H] Raytracing frame 0 (" + size + ")...", FreeingCaches, "Done."});
    {
        const RunResult run = RunCase(m_traced.Path(), traced);
        SCOPED_TRACE("raytracer console:\n" + run.output + "\nerrors:\n" + run.errors);
        ExpectConsole(traced, run);
    }
    const Frame raytraced = FrameOfTga(ReadFile(m_traced.Path() / "out" / "out_00000.tga"));
    ASSERT_EQ(raytraced.width, row.width);
    ASSERT_EQ(raytraced.height, row.height);

    const Frame screen = DrawOnGl2(m_drawn.Path(), m_screen.Path(), row.id, row.files, row.scene,
                                   row.readyLine, row.width, row.height);
    ASSERT_EQ(screen.width, row.width);

    // Lights differ in detail between the renderers: a region's colour is
    // compared by its leading channel and its share of each channel.
    for (const PictureRegion& region : row.regions) {
        SCOPED_TRACE(region.name);
        const std::vector<double> gl = MeanColour(screen, region), rt = MeanColour(raytraced, region);
        std::ostringstream colours;
        colours << "gl2 (" << gl[0] << ", " << gl[1] << ", " << gl[2] << "), raytracer (" << rt[0] << ", " << rt[1]
                << ", " << rt[2] << ")";
        SCOPED_TRACE(colours.str());
        for (const std::vector<double>* colour : {&gl, &rt}) {
            const int leading = int(std::max_element(colour->begin(), colour->end()) - colour->begin());
            EXPECT_EQ(leading, region.leading);
        }
        const double glSum = gl[0] + gl[1] + gl[2] + 1.0, rtSum = rt[0] + rt[1] + rt[2] + 1.0;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(gl[c] / glSum, rt[c] / rtSum, 0.1) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PlayerPictures, ::testing::ValuesIn(PictureCatalogue()),
                         [](const ::testing::TestParamInfo<PictureRow>& info) { return info.param.id; });

// ---- The profiler overlay on "gl2" ------------------------------------------
// -enable_profiler writes its page with the raster font the player ships in
// its own data folder ("fonts/arial.zml"): on an empty black scene, the
// page's lines show in their colours in the top-left corner and nothing
// else is lit. A scene run in both pipelines, and a project whose one layer
// is that scene (the project page, with the scene's page inside it).

struct ProfilerRow {
    std::string id;
    std::vector<std::string> arguments; // after the renderer, mixer and config
    std::string rendererLine;           // how the renderer says it started
    std::string readyLine;
};

void PrintTo(const ProfilerRow& row, std::ostream* out) {
    *out << row.id;
}

// The text colours of the pages, told apart by their channels' ratios, which
// coverage over black keeps: lit (brightest channel at least 96) and in
// proportion.
struct TextHue {
    const char* name;
    int r, g, b; // of the colour at full coverage
};

constexpr TextHue ProfilerHues[] = {
    {"default and project headings (white)", 255, 255, 255},
    {"evaluate and items", 255, 0, 64},
    {"script", 255, 191, 0},
    {"physic", 0, 128, 255},
    {"send to render", 191, 255, 64},
    {"user interface", 128, 64, 255},
};

bool HasHue(const uint8_t* rgb, const TextHue& hue) {
    const int brightest = std::max({rgb[0], rgb[1], rgb[2]});
    const int wantedBrightest = std::max({hue.r, hue.g, hue.b});
    if (brightest < 96) return false;
    const int got[3] = {rgb[0], rgb[1], rgb[2]}, wanted[3] = {hue.r, hue.g, hue.b};
    for (int c = 0; c < 3; ++c) {
        const double share = double(got[c]) / brightest, wantedShare = double(wanted[c]) / wantedBrightest;
        if (std::abs(share - wantedShare) > 0.12) return false;
    }
    return true;
}

// Pixels of the frame's part (fractions of its size) that have the hue, or,
// without one, whose brightest channel is above 32.
int CountLit(const Frame& frame, float x0, float y0, float x1, float y1, const TextHue* hue = nullptr) {
    int count = 0;
    for (uint32_t y = uint32_t(y0 * frame.height); y < uint32_t(y1 * frame.height); ++y)
        for (uint32_t x = uint32_t(x0 * frame.width); x < uint32_t(x1 * frame.width); ++x) {
            const uint8_t* rgb = &frame.rgb[(size_t(y) * frame.width + x) * 3];
            if (hue ? HasHue(rgb, *hue) : std::max({rgb[0], rgb[1], rgb[2]}) > 32) ++count;
        }
    return count;
}

// The frame as <build>/pictures/<name>.png, for a person to look at.
void KeepPicture(const Frame& frame, const std::filesystem::path& scratch, const std::string& name) {
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(frame.width & 0xff);
    tga[13] = char(frame.width >> 8);
    tga[14] = char(frame.height & 0xff);
    tga[15] = char(frame.height >> 8);
    tga[16] = 24;
    tga[17] = 0x20; // rows top first
    for (size_t at = 0; at + 2 < frame.rgb.size(); at += 3)
        tga += {char(frame.rgb[at + 2]), char(frame.rgb[at + 1]), char(frame.rgb[at])};
    WriteFile(scratch / (name + ".tga"), tga);
    const std::filesystem::path pictures = std::filesystem::path(ZE_BUILD_DIRECTORY) / "pictures";
    std::filesystem::create_directories(pictures);
    const std::string convert = "python3 '" + std::string(ZE_PICTURE_TO_PNG) + "' '" +
                                (scratch / (name + ".tga")).string() + "' '" +
                                (pictures / (name + ".png")).string() + "'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
}

class PlayerProfiler : public ::testing::TestWithParam<ProfilerRow> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_run.Path().empty());
        ASSERT_FALSE(m_screen.Path().empty());
    }

    TemporaryDirectory m_run{"player_profiler", false};
    TemporaryDirectory m_screen{"player_profiler_screen", false};
};

TEST_P(PlayerProfiler, PageShowsInItsColoursWithTheShippedFont) {
    const ProfilerRow& row = GetParam();
    constexpr uint32_t Width = 560, Height = 420;
    std::vector<std::string> arguments = {"-r", "gl2", "-m", "none", "-C", "small.cfg", "-enable_profiler"};
    arguments.insert(arguments.begin(), row.arguments.begin(), row.arguments.end());
    const std::string fontFailure = "[!] Failed to load raster font description file 'fonts/arial.zml'.";
    PlayerCase drawn =
        Row(row.id, arguments,
            {StartupScript(),
             CoreShaderLibrary(),
             {"page.zms", DataText("profiler/page.zms")},
             {"page.nut", DataText("profiler/page.nut")},
             {"p.zgp", EnvironmentFile("p.nut")},
             {"p.nut", DataText("profiler/p.nut")},
             {"small.cfg", "<ZML=1.0> <Width=560> <Height=420>\n"}},
            0, {"[H] Starting OpenGL 3 renderer...", row.rendererLine, row.readyLine, FreeingCaches, "Done."},
            {fontFailure, "[*] Could not access file 'fonts/arial.zml'.",
             "[*] Could not access file 'fonts/arial_00.tga'.", Matching(".*font 'fonts/arial\\.zml'.*")});
    drawn.signal = SIGTERM;
    drawn.signalWhen = row.readyLine;
    // The page's figures change as they are measured: the screen is taken
    // when two reads agree or at the tenth.
    const Frame screen = DrawOnGl2(m_run.Path(), m_screen.Path(), drawn, row.readyLine, Width, Height, 10);
    ASSERT_EQ(screen.width, Width);
    KeepPicture(screen, m_run.Path(), "profiler_" + row.id);

    // Every colour of the page in its corner; the lines end before the
    // middle of the window and the page before its lower half.
    for (const TextHue& hue : ProfilerHues)
        EXPECT_GE(CountLit(screen, 0.0f, 0.0f, 0.5f, 0.45f, &hue), 10) << hue.name;
    EXPECT_GE(CountLit(screen, 0.0f, 0.0f, 0.5f, 0.45f), 600);
    EXPECT_EQ(CountLit(screen, 0.5f, 0.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(CountLit(screen, 0.0f, 0.45f, 1.0f, 1.0f), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, PlayerProfiler,
                         ::testing::Values(ProfilerRow{"SceneDeferred",
                                                       {"page.zms"},
                                                       "Renderer instantiated with shader support.",
                                                       "[S] Frame 10 drawn."},
                                           ProfilerRow{"SceneFixedFunction",
                                                       {"page.zms", "-safe_mode"},
                                                       "Renderer instantiated with no shader support.",
                                                       "[S] Frame 10 drawn."},
                                           ProfilerRow{"Project",
                                                       {"p.zgp", "-P"},
                                                       "Renderer instantiated with shader support.",
                                                       "[S] Project frame 10 drawn."}),
                         [](const ::testing::TestParamInfo<ProfilerRow>& info) { return info.param.id; });

// ---- A script raytraces its scene into a TGA file -----------------------------

// The raytrace scene with a unit whose OnSetup traces it twice: into a frame
// of 32 x 24, and with a width of 0 (refused, no file).
TEST(PlayerScript, RaytracerTraceWritesATgaFile) {
    TemporaryDirectory temporary{"player_script_raytrace", false};
    ASSERT_FALSE(temporary.Path().empty());
    std::string scene = RaytracedScene;
    scene.insert(scene.find("<Scene=") + 7, "<ScriptUnit=<Script=\"t.nut\"><Class=\"T\">>\n");
    const std::string script = DataText("script_raytrace/t.nut");
    const PlayerCase row = Row("ScriptRaytracesATga", SceneRun,
                                 {StartupScript(), {"t.zms", scene}, {"patch.zml", PatchGeometry}, {"t.nut", script}},
                                 0,
                                 {LoadingScene, SceneLoaded, "[S] scene true", "[S] traced true",
                                  "[!] Invalid raytrace frame size 0 x 24.", "[S] narrow false", FreeingCaches,
                                  "Done."},
                                 {MissingResources, Matching("\\[\\|\\] Exception.*")});
    RunResult run = RunCase(temporary.Path(), row);
    SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    EXPECT_FALSE(std::filesystem::exists(temporary.Path() / "none.tga"));
    const std::string bytes = ReadFile(temporary.Path() / "shot.tga");
    ExpectFrameFile(bytes, 32, 24);
    if (HasFatalFailure()) return;
    // The patch fills the centre; the background shows in the corners.
    EXPECT_EQ(PixelOf(bytes, 32, 16, 12), (std::vector<int>{51, 102, 204, 255}));
    EXPECT_EQ(PixelOf(bytes, 32, 0, 0), (std::vector<int>{255, 0, 0, 255}));
}

// ---- The shipped scene sample, raytraced as tools/player.sh does ------------

// The textures tell crate and floor apart: the crate's planks are orange (red
// well above green, green above blue), the floor's tiles blue-grey (as the
// sky behind them).
bool IsCratePixel(const std::vector<int>& bgra) {
    return bgra[2] > bgra[1] + 24 && bgra[1] > bgra[0] + 8;
}
bool IsFloorPixel(const std::vector<int>& bgra) {
    return bgra[0] > bgra[2] + 16 && bgra[1] > bgra[2];
}

// A project builds a picture (blue, a red corner clipped at the picture's
// edge), saves it as TGA and ends itself: the file holds those pixels.
TEST(PlayerProjectPicture, SavesTheTgaItBuilt) {
    const std::string script = DataText("project_picture/p.nut");
    const PlayerCase row =
        Row("ProjectSavesAPicture", {"p.zgp", "-P", "-r", "none", "-m", "none"},
            {StartupScript(), {"p.zgp", EnvironmentFile("p.nut")}, {"p.nut", script}}, 0,
            {"[S] alloc true", "[S] pixel 1 0 0 1", "[S] saved true", FreeingCaches, "Done."});
    TemporaryDirectory temporary{"player_picture", false};
    ASSERT_FALSE(temporary.Path().empty());
    RunResult run = RunCase(temporary.Path(), row);
    SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    const std::string bytes = ReadFile(temporary.Path() / "out.tga");
    ExpectFrameFile(bytes, 4, 2);
    const std::vector<int> blue{255, 0, 0, 255}, red{0, 0, 255, 255};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelOf(bytes, 4, x, y), x >= 2 && y >= 1 ? red : blue) << x << "," << y;
}

// The crate game on the "file" mixer, as tools/player.sh records it: the
// sound is silent until the first crate lands, then holds one loud thud per
// landing, each followed by silence (runs of sound apart by at least a frame
// of 20 ms of zeros, left channel).
TEST(PlayerSample, FileMixerRecordsAThudPerLanding) {
    TemporaryDirectory temporary{"player_sample_sound", false};
    ASSERT_FALSE(temporary.Path().empty());
    const PlayerCase row = Row(
        "SampleSceneSound", {"crate.zms", "-r", "none", "-m", "file", "-Mf", "out.wav"},
        SampleSceneFiles(), 0, Concat<ExpectedLine>(SampleSceneGameLines, {FreeingCaches, "Done."}),
        {MissingResources, "[!] All channels in use."});
    const RunResult run = RunCase(temporary.Path(), row, {"SDL_AUDIODRIVER=no-such-driver"});
    SCOPED_TRACE("console:\n" + run.output.substr(0, 4000) + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);
    const WavFile wav = ReadWavFile((temporary.Path() / "out.wav").string());
    ExpectMixerWavHeader(wav, uint32_t(16384 + 3840 * CountLines(run.output, StepLine)));
    constexpr size_t FrameOfZeros = 960;
    std::vector<size_t> starts;
    size_t zeros = FrameOfZeros;
    int16_t loudest = 0;
    for (size_t frame = 0; frame < wav.Frames(); ++frame) {
        const int16_t sample = wav.Left(frame);
        loudest = std::max<int16_t>(loudest, int16_t(std::abs(int(sample))));
        if (sample == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= FrameOfZeros) starts.push_back(frame);
        zeros = 0;
    }
    ASSERT_EQ(starts.size(), 4u);
    // The first crate lands after 59 steps at 60 Hz, about a second in.
    EXPECT_GT(starts.front(), size_t(48000 * 0.95));
    EXPECT_GT(loudest, 16384);
}

TEST(PlayerSample, RaytracedFramesShowTheCrateOnTheFloor) {
    TemporaryDirectory temporary{"player_sample", false};
    ASSERT_FALSE(temporary.Path().empty());
    std::filesystem::create_directories(temporary.Path() / "frames");
    constexpr uint32_t Width = 64, Height = 48;
    const PlayerCase row =
        Row("SampleSceneRaytraced",
            {"crate.zms", "-r", "none", "-m", "none", "-R", "frames", "-Rw", std::to_string(Width), "-Rh",
             std::to_string(Height), "-Raa", "1"},
            SampleSceneFiles(), 0,
            Concat<ExpectedLine>({"[H] Raytracing frame 0 (64x48)..."},
                                 Concat<ExpectedLine>(SampleSceneGameLines, {FreeingCaches, "Done."})),
            {MissingResources, NoStartupScript});
    RunResult run = RunCase(temporary.Path(), row);
    SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(row, run);

    // The last frame, drawn after the last crate landed.
    const std::vector<int> numbers = FrameNumbers(temporary.Path());
    ASSERT_FALSE(numbers.empty());
    char name[32];
    std::snprintf(name, sizeof name, "out_%05d.tga", numbers.back());
    const std::string bytes = ReadFile(temporary.Path() / "frames" / name);
    ExpectFrameFile(bytes, Width, Height);
    if (HasFatalFailure()) return;
    size_t crate = 0, floor = 0;
    std::vector<std::vector<int>> colours;
    for (uint32_t y = 0; y < Height; ++y) {
        for (uint32_t x = 0; x < Width; ++x) {
            const std::vector<int> pixel = PixelOf(bytes, Width, x, y);
            crate += IsCratePixel(pixel);
            // The floor fills the bottom of the view, the sky its top.
            floor += y >= Height * 3 / 4 && IsFloorPixel(pixel);
            if (colours.size() < 16 && std::find(colours.begin(), colours.end(), pixel) == colours.end())
                colours.push_back(pixel);
        }
    }
    EXPECT_GE(colours.size(), 16u) << "a flat frame";
    EXPECT_GE(crate, size_t(Width * Height / 50)) << name;
    EXPECT_GE(floor, size_t(Width * Height / 8)) << name;
}

// ---- Effects: the pair of boxes on "gl2" with and without each effect ------
// Each effect changes a region of the frame in a known direction against the
// same frame without it. The frames are kept as PNG files in
// pictures/effects/ of the build folder, for a person to look at.

// An uncompressed PNG (stored deflate blocks) of an RGB frame.
void SavePng(const std::filesystem::path& path, const Frame& frame) {
    auto crc = [](const std::string& bytes) {
        uint32_t value = 0xFFFFFFFFu;
        for (unsigned char byte : bytes) {
            value ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    auto word = [](uint32_t value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        return word(uint32_t(data.size())) + body + word(crc(body));
    };
    std::string raw;
    for (uint32_t row = 0; row < frame.height; ++row) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(frame.rgb.data()) + size_t(row) * frame.width * 3,
                   size_t(frame.width) * 3);
    }
    std::string deflated = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t size = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + size >= raw.size();
        deflated += char(last ? 1 : 0);
        deflated += char(size & 0xFF);
        deflated += char(size >> 8);
        deflated += char(~size & 0xFF);
        deflated += char((~size >> 8) & 0xFF);
        deflated.append(raw, at, size);
        if (last) break;
    }
    deflated += word((b << 16) | a);
    const std::string header = word(frame.width) + word(frame.height) + std::string("\x08\x02\x00\x00\x00", 5);
    WriteFile(path, "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", deflated) + chunk("IEND", ""));
}

// The box pair whose near box moves right by half a unit a frame (not by
// the clock, so each frame is the same on every run). A moving frame never
// stands on the screen: the script grabs frame 10 from the renderer into
// grabbed.tga.
const char* const GrabbedLine = "[S] Frame 10 grabbed: true";

std::vector<FixtureFile> MovingBoxPairFiles(const BoxPairSettings& settings) {
    std::vector<FixtureFile> files = BoxPairFiles(settings);
    const std::string script = DataText("box_pair/moving_pair.nut");
    for (FixtureFile& file : files)
        if (file.path == "pair.nut") file.bytes = script;
    return files;
}

// The frame a moving box pair grabbed on "gl2" under a private server; empty
// when the run did not save it.
Frame GrabOnGl2(const std::filesystem::path& directory, const std::filesystem::path& screenDirectory,
                const std::string& id, const BoxPairSettings& settings) {
    XvfbServer server(screenDirectory.string());
    EXPECT_TRUE(server.IsRunning());
    if (!server.IsRunning()) return Frame();
    const PlayerCase drawn = Gl2Row(id, MovingBoxPairFiles(settings), "pair.zms", GrabbedLine);
    const RunResult run = RunCase(directory, drawn, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
    SCOPED_TRACE("gl2 console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(drawn, run);
    return FrameOfTga(ReadFile(directory / "grabbed.tga"));
}

struct EffectRow {
    std::string id;
    BoxPairSettings settings;
    PictureRegion region; // its leading channel is not used
    enum Change { Darker, Brighter, TowardWhite, Changed } change;
    BoxPairSettings plain = {}; // of the frame compared against
    bool moving = false;        // both frames of the moving box pair, grabbed
};

void PrintTo(const EffectRow& row, std::ostream* out) {
    *out << row.id;
}

std::vector<EffectRow> EffectCatalogue() {
    const std::string spotCone = "<ConeAngle=0.6><EdgeAngle=0.1>";
    const PictureRegion shadowOnTheFarBox{"far box in the near one's shadow", 0.25f, 0.55f, 0.35f, 0.70f, 0};
    return {
        // The boxes bloom over their surroundings.
        {"Bloom",
         {"<PostProcess=<Bloom=<Threshold=0.2><Radius=16.0>>>", "", "", ""},
         {"far box beside the near one", 0.30f, 0.40f, 0.36f, 0.60f, 0},
         EffectRow::Brighter},
        {"DepthOfField",
         {"<PostProcess=<Dof=<FStop=0.5><FDist=8.0>>>", "", "", ""},
         {"far box's top edge", 0.30f, 0.10f, 0.70f, 0.24f, 0},
         EffectRow::Changed},
        // The far box lies in the near one's shade.
        {"AmbientOcclusion",
         {"<PostProcess=<SSAO>>", "", "", ""},
         {"far box next to the near one", 0.36f, 0.42f, 0.41f, 0.58f, 0},
         EffectRow::Darker},
        // White fog from 1 to 20 units: the far box, 12 units away, whitens.
        {"Fog",
         {"", "", "<FogColor=<R=1.0><G=1.0><B=1.0>><FogNear=1.0><FogFar=20.0>", ""},
         {"far box beside the near one", 0.18f, 0.40f, 0.26f, 0.60f, 0},
         EffectRow::TowardWhite},
        {"VolumetricLight",
         {"", "<Volumetric>", "", ""},
         {"background", 0.0f, 0.0f, 0.08f, 0.08f, 0},
         EffectRow::Changed},
        // The near box shadows the far one's face below its left side, where
        // the same light without a shadow lights it.
        {"SpotLightShadowMap",
         {"", spotCone + "<Shadow=\"Map\">", "", "<ShadowMapping=True>", "Spot"},
         shadowOnTheFarBox,
         EffectRow::Darker,
         {"", spotCone, "", "<ShadowMapping=True>", "Spot"}},
        {"PointLightShadowMap",
         {"", "<Shadow=\"Map\">", "", "<ShadowMapping=True>"},
         shadowOnTheFarBox,
         EffectRow::Darker,
         {"", "", "", "<ShadowMapping=True>"}},
        // The near box, back in the centre in frame 10, moved half a unit
        // right since frame 9: its trailing (left) edge smears with the far
        // box it left behind.
        {"MotionBlur",
         {"<PostProcess=<MotionBlur=<Strength=1.0>>>", "", "", ""},
         {"near box's trailing edge", 0.34f, 0.40f, 0.42f, 0.60f, 0},
         EffectRow::Changed,
         {},
         true},
    };
}

class PlayerEffects : public ::testing::TestWithParam<EffectRow> {
  protected:
    TemporaryDirectory m_plain{"player_effect_plain", false};
    TemporaryDirectory m_effect{"player_effect", false};
    TemporaryDirectory m_screen{"player_effect_screen", false};
};

TEST_P(PlayerEffects, EffectChangesItsRegionAgainstThePlainFrame) {
    const EffectRow& row = GetParam();
    auto draw = [&](const std::filesystem::path& directory, const std::string& id,
                    const BoxPairSettings& settings) {
        if (row.moving) return GrabOnGl2(directory, m_screen.Path(), id, settings);
        return DrawOnGl2(directory, m_screen.Path(), id, BoxPairFiles(settings), "pair.zms",
                         "[S] Frame 10 drawn.", 160, 120);
    };
    const Frame plain = draw(m_plain.Path(), row.id + "Plain", row.plain);
    ASSERT_EQ(plain.width, 160u);
    ASSERT_EQ(plain.height, 120u);
    const Frame changed = draw(m_effect.Path(), row.id, row.settings);
    ASSERT_EQ(changed.width, 160u);
    ASSERT_EQ(changed.height, 120u);
    const std::filesystem::path pictures = std::filesystem::path(ZE_BUILD_DIRECTORY) / "pictures" / "effects";
    std::filesystem::create_directories(pictures);
    SavePng(pictures / (row.id + "_plain.png"), plain);
    SavePng(pictures / (row.id + ".png"), changed);

    const std::vector<double> before = MeanColour(plain, row.region), after = MeanColour(changed, row.region);
    std::ostringstream colours;
    colours << "plain (" << before[0] << ", " << before[1] << ", " << before[2] << "), with the effect ("
            << after[0] << ", " << after[1] << ", " << after[2] << ")";
    SCOPED_TRACE(colours.str());
    const double sumBefore = before[0] + before[1] + before[2], sumAfter = after[0] + after[1] + after[2];
    switch (row.change) {
    case EffectRow::Darker:
        EXPECT_LT(sumAfter, sumBefore - 6.0);
        break;
    case EffectRow::Brighter:
        EXPECT_GT(sumAfter, sumBefore + 6.0);
        break;
    case EffectRow::TowardWhite:
        EXPECT_LT(765.0 - sumAfter, (765.0 - sumBefore) * 0.8);
        break;
    case EffectRow::Changed: {
        // Per pixel: a blur keeps a region's mean but not its pixels.
        double difference = 0.0;
        const uint32_t x0 = uint32_t(row.region.x0 * 160), x1 = uint32_t(row.region.x1 * 160);
        const uint32_t y0 = uint32_t(row.region.y0 * 120), y1 = uint32_t(row.region.y1 * 120);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t at = (size_t(y) * 160 + x) * 3 + size_t(c);
                    difference += std::abs(int(plain.rgb[at]) - int(changed.rgb[at]));
                }
        EXPECT_GT(difference / (double(x1 - x0) * double(y1 - y0)), 3.0);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, PlayerEffects, ::testing::ValuesIn(EffectCatalogue()),
                         [](const ::testing::TestParamInfo<EffectRow>& info) { return info.param.id; });

// ---- A window used as a person would: "gl2" under a private X server ------
// A scene script builds a skinned window with a title, a text widget, a
// picture and a check widget as its button, prints where the layout put them
// and says when it is ready. xdotool then clicks the button and types "hi"
// through the X server (the real path: X events, SDL's queue, the window
// pump, the input devices, the 2D scene's dispatch, the script's handler and
// keyboard reads). The screen, read before the input, must show each part
// inside its layout rectangle; a PNG of it stays in the build folder.

// The UI runs at the window's size, so its coordinates are the window's pixels.
constexpr uint32_t UIWidth = 320, UIHeight = 240;
// The renderer places its window at (32, 32) of the screen.
constexpr uint32_t WindowOrigin = 32;
constexpr int TitleBand = 24; // the height of the skin's top edge
constexpr uint8_t TitleColour[3] = {200, 160, 0};
constexpr uint8_t PictureColour[3] = {220, 30, 30};

std::vector<FixtureFile> UIInputFiles() {

    return {{"t.zms", DataText("ui_input/t.zms")},
            {"t.nut", DataText("ui_input/t.nut")},
            // The top edge and the top corners make the title band.
            {"top.tga", SolidTga(4, TitleBand, TitleColour[0], TitleColour[1], TitleColour[2])},
            {"side.tga", SolidTga(4, 4, 90, 90, 90)},
            {"picture.tga", SolidTga(64, 32, PictureColour[0], PictureColour[1], PictureColour[2])},
            {"small.cfg", "<ZML=1.0> <Width=320> <Height=240>\n"}};
}

// left, top, right, bottom in UI pixels.
struct LayoutRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The rectangle the script printed as "[S] layout <name> ..."; false when missing.
bool LayoutOf(const std::string& output, const std::string& name, LayoutRect& rect) {
    const std::string tag = "[S] layout " + name + " ";
    const size_t at = output.find(tag);
    return at != std::string::npos && std::sscanf(output.c_str() + at + tag.size(), "%d %d %d %d", &rect.x0,
                                                  &rect.y0, &rect.x1, &rect.y1) == 4;
}

LayoutRect Offset(const LayoutRect& rect, const LayoutRect& by) {
    return {rect.x0 + by.x0, rect.y0 + by.y0, rect.x1 + by.x0, rect.y1 + by.y0};
}

// The mean colour of a rectangle of the frame and the share of its pixels
// that are near white (text).
struct AreaColour {
    double mean[3] = {0.0, 0.0, 0.0};
    double bright = 0.0;
};

AreaColour ColourOf(const Frame& frame, int x0, int y0, int x1, int y1) {
    AreaColour colour;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(frame.width)), y1 = std::min(y1, int(frame.height));
    if (x1 <= x0 || y1 <= y0) return colour;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* rgb = &frame.rgb[(size_t(y) * frame.width + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c)
                colour.mean[c] += rgb[c];
            if (rgb[0] > 180 && rgb[1] > 180 && rgb[2] > 180) colour.bright += 1.0;
        }
    }
    const double count = double(x1 - x0) * double(y1 - y0);
    for (double& value : colour.mean)
        value /= count;
    colour.bright /= count;
    return colour;
}

bool XdotoolInstalled() {
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

TEST(PlayerUIInput, ClickAndKeysReachTheScriptAndTheWindowShowsItsLayout) {
    if (!XdotoolInstalled()) GTEST_SKIP() << "xdotool is not installed: no X input can be sent";
    TemporaryDirectory run{"player_ui_input", false};
    TemporaryDirectory screenDirectory{"player_ui_input_screen", false};
    ASSERT_FALSE(run.Path().empty());
    ASSERT_FALSE(screenDirectory.Path().empty());
    XvfbServer server(screenDirectory.Path().string());
    ASSERT_TRUE(server.IsRunning());

    const PlayerCase row =
        Row("UIInputOnGl2", {"t.zms", "-r", "gl2", "-m", "none", "-C", "small.cfg", "-time_live", "240"},
            UIInputFiles(), 0,
            {"[H] Starting OpenGL 3 renderer...", "[S] skin true", "[S] ready", "[S] button down", "[S] button clicked",
             "[S] typed h", "[S] typed hi", "[S] done", FreeingCaches, "Done."},
            {MissingResources, Matching("\\[\\|\\] Exception.*")}, {"[S] button clicked", "[S] done"});

    // Once the script is ready: the screen, when two reads agree, then the
    // input, one step at a time, each sent once the script has seen the one
    // before (a press is released only after a frame polled it).
    Frame screen;
    std::string screenBytes;
    std::string inputResult = "no input sent";
    const std::string xdotool = "DISPLAY=" + server.Display() + " xdotool ";
    struct InputStep {
        const char* awaited; // the line the script prints when it saw the step before
        std::string input;   // xdotool's arguments
    };
    std::vector<InputStep> steps;
    size_t step = 0;
    auto lastRead = std::chrono::steady_clock::now();
    auto watch = [&]() {
        if (std::chrono::steady_clock::now() - lastRead < std::chrono::milliseconds(100)) return false;
        lastRead = std::chrono::steady_clock::now();
        const std::string output = ReadFile(run.Path() / "stdout.txt");
        if (steps.empty()) {
            if (output.find("[S] ready\n") == std::string::npos) return false;
            std::string bytes = ReadFile(screenDirectory.Path() / "Xvfb_screen0");
            Frame now = FrameOfScreen(bytes, WindowOrigin, WindowOrigin, UIWidth, UIHeight);
            const bool steady = !now.rgb.empty() && now.rgb == screen.rgb;
            screen = std::move(now);
            screenBytes = std::move(bytes);
            if (!steady) return false;
            LayoutRect window, button;
            if (!LayoutOf(output, "window", window) || !LayoutOf(output, "button", button)) {
                inputResult = "no layout printed";
                return true;
            }
            const LayoutRect onScreen = Offset(button, window);
            const int clickX = int(WindowOrigin) + (onScreen.x0 + onScreen.x1) / 2;
            const int clickY = int(WindowOrigin) + (onScreen.y0 + onScreen.y1) / 2;
            // The pointer stays over the window: with no window manager, the
            // keyboard follows the pointer.
            steps = {{"[S] ready\n", "mousemove " + std::to_string(clickX) + " " + std::to_string(clickY) +
                                         " mousedown 1"},
                     {"[S] button down\n", "mouseup 1"},
                     {"[S] button clicked\n", "keydown h"},
                     {"[S] typed h\n", "keyup h keydown i"},
                     {"[S] typed hi\n", "keyup i"}};
        }
        if (output.find(steps[step].awaited) == std::string::npos) return false;
        const std::string command = xdotool + steps[step].input;
        if (std::system(command.c_str()) != 0) {
            inputResult = "xdotool failed: " + command;
            return true;
        }
        if (++step < steps.size()) return false;
        inputResult = "";
        return true;
    };
    const RunResult result =
        RunCase(run.Path(), row, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}, watch);
    SCOPED_TRACE("console:\n" + result.output + "\nerrors:\n" + result.errors);
    EXPECT_EQ(inputResult, "");
    ExpectConsole(row, result);
    ASSERT_EQ(screen.width, UIWidth);

    // The screen as a PNG in the build folder, for a person to look at.
    const std::filesystem::path pictures = std::filesystem::path(ZE_BUILD_DIRECTORY) / "pictures";
    std::filesystem::create_directories(pictures);
    WriteFile(run.Path() / "screen.xwd", screenBytes);
    const std::string convert = "python3 '" + std::string(ZE_PICTURE_TO_PNG) + "' '" +
                                (run.Path() / "screen.xwd").string() + "' '" +
                                (pictures / "ui_input_gl2.png").string() + "' --crop 320x240+32+32";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;

    LayoutRect window, text, picture;
    ASSERT_TRUE(LayoutOf(result.output, "window", window));
    ASSERT_TRUE(LayoutOf(result.output, "text", text));
    ASSERT_TRUE(LayoutOf(result.output, "picture", picture));
    text = Offset(text, window);
    picture = Offset(picture, window);
    ASSERT_GT(text.x1, text.x0);
    ASSERT_GT(picture.x1, picture.x0);
    auto near = [](const AreaColour& colour, const uint8_t expected[3]) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(colour.mean[c] - expected[c]) > 12.0) return false;
        return true;
    };
    auto describe = [](const AreaColour& colour) {
        std::ostringstream out;
        out << "mean (" << colour.mean[0] << ", " << colour.mean[1] << ", " << colour.mean[2] << "), bright "
            << colour.bright;
        return out.str();
    };
    // Regions are inset by two pixels from the layout's edges (filtering).
    const AreaColour titleLeft =
        ColourOf(screen, window.x0 + 6, window.y0 + 2, window.x0 + 50, window.y0 + TitleBand - 2);
    EXPECT_TRUE(near(titleLeft, TitleColour)) << "title band: " << describe(titleLeft);
    const int middle = (window.x0 + window.x1) / 2;
    const AreaColour titleText =
        ColourOf(screen, middle - 30, window.y0 + 2, middle + 30, window.y0 + TitleBand - 2);
    EXPECT_GT(titleText.bright, 0.03) << "title text: " << describe(titleText);
    const AreaColour below =
        ColourOf(screen, window.x0 + 6, window.y0 + TitleBand + 2, window.x1 - 6, window.y0 + TitleBand + 6);
    EXPECT_FALSE(near(below, TitleColour)) << "under the title band: " << describe(below);
    const AreaColour textArea = ColourOf(screen, text.x0, text.y0, text.x1, text.y1);
    EXPECT_GT(textArea.bright, 0.05) << "text: " << describe(textArea);
    const AreaColour underText = ColourOf(screen, text.x0, text.y1 + 2, text.x1, picture.y0 - 2);
    EXPECT_EQ(underText.bright, 0.0) << "under the text: " << describe(underText);
    const AreaColour pictureArea =
        ColourOf(screen, picture.x0 + 2, picture.y0 + 2, picture.x1 - 2, picture.y1 - 2);
    EXPECT_TRUE(near(pictureArea, PictureColour)) << "picture: " << describe(pictureArea);
    for (const LayoutRect& beside : {LayoutRect{picture.x0 - 8, picture.y0, picture.x0 - 2, picture.y1},
                                     LayoutRect{picture.x1 + 2, picture.y0, picture.x1 + 8, picture.y1},
                                     LayoutRect{picture.x0, picture.y1 + 2, picture.x1, picture.y1 + 8}}) {
        const AreaColour outside = ColourOf(screen, beside.x0, beside.y0, beside.x1, beside.y1);
        EXPECT_LT(outside.mean[0], 100.0)
            << "beside the picture at " << beside.x0 << ", " << beside.y0 << ": " << describe(outside);
    }
    const uint8_t sceneBlue[3] = {0, 0, 102};
    const AreaColour outsideWindow = ColourOf(screen, 2, 2, window.x0 - 2, window.y0 - 2);
    EXPECT_TRUE(near(outsideWindow, sceneBlue)) << "outside the window: " << describe(outsideWindow);
}

} // namespace
