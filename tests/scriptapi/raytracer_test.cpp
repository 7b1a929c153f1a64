// Raytracer natives over the patch scene read from its file (g_scene).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/raytrace/raytracer.h"
#include "scene/scene.h"
#include "script/script_api.h"
#include "tests/scriptapi/api_fixture.h"
#include "tests/support/files.h"
#include "tests/support/patch_scene.h"

namespace {

// Loads the patch scene and its geometry from files into a scene on the fixture's engine and VM,
// exposed as g_scene. g_noEngine is an empty Engine handle, and dir holds the scratch folder's
// absolute path.
class RaytracerApi : public ScriptApiFixture {
  public:
    void SetUp() override {
        ScriptApiFixture::SetUp();
        WriteFile("t.zms", PatchSceneFile);
        WriteFile("patch.zml", PatchGeometryFile);
        scene = zSharedPtr<zScene>(new zScene(&engine, &vm));
        ASSERT_TRUE(scene->LoadFromFile("t.zms"));
        SetHandle("g_scene", scene.Get(), ScriptKindScene);
        SetHandle("g_noEngine", nullptr, ScriptKindEngine);
        // Frames go to the scratch folder by absolute path: writes go to the
        // disk, not to the search path.
        sq_pushstring(V(), (Folder().string() + "/").c_str(), -1);
        // The folder path pushed above becomes the root value dir, so every frame name in the
        // scripts is dir plus a file name.
        SetRoot("dir");
        log.Reset();
    }

    void TearDown() override {
        vm.Close();
        scene = zSharedPtr<zScene>();
        ScriptApiFixture::TearDown();
    }

    // Reads the named file from the scratch folder as raw bytes.
    std::string ReadBytes(const char* name) { return ReadWholeFile((Folder() / name).string()); }

    // The raytracer of the root slot rt.
    zRaytracer* RootRaytracer() {
        // Looks up rt in the root table. When rt is there and is a Raytracer handle, object
        // receives its pointer; otherwise it stays null.
        sq_pushroottable(V());
        sq_pushstring(V(), "rt", -1);
        void* object = nullptr;
        if (SQ_SUCCEEDED(sq_get(V(), -2))) FetchScriptObject(V(), -1, &object, ScriptKindRaytracer);
        sq_pop(V(), 2);
        return static_cast<zRaytracer*>(object);
    }

    zSharedPtr<zScene> scene;
};

u32 Word16At(const std::string& bytes, size_t at) {
    // Reads a little-endian 16-bit value: the bytes 0x10 then 0x00 give 16.
    return u32(u8(bytes[at])) | u32(u8(bytes[at + 1])) << 8;
}

// B, G, R, A of a pixel of a top-first 32-bit TGA.
std::vector<int> PixelOf(const std::string& bytes, u32 width, u32 x, u32 y) {
    // 18 header bytes come first, then 4 bytes per pixel, row by row. Pixel (8, 6) of a 16-wide
    // image starts at 18 + (6 * 16 + 8) * 4 = 434.
    const size_t at = 18 + (size_t(y) * width + x) * 4;
    return {u8(bytes[at]), u8(bytes[at + 1]), u8(bytes[at + 2]), u8(bytes[at + 3])};
}

// An uncompressed 32-bit TGA of 16 x 12, rows top first, the patch in the
// centre and the background in the corner.
void ExpectTracedPatch(const std::string& bytes) {
    // 18 + 16 * 12 * 4 = 786 bytes: the pixels start right after the 18-byte header and nothing
    // follows them.
    ASSERT_EQ(bytes.size(), 18u + 16u * 12u * 4u);
    // TGA image type 2 is uncompressed true colour; offsets 12 and 14 hold the width and height.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(Word16At(bytes, 12), 16u);
    EXPECT_EQ(Word16At(bytes, 14), 12u);
    EXPECT_EQ(bytes[16], 32);
    // 0x28 is 0x20, the top-left origin bit, plus 8 alpha bits per pixel.
    EXPECT_EQ(u8(bytes[17]), 0x28);
    // Pixels compare as B, G, R, A: one in the centre where the patch lies, one in the corner.
    EXPECT_EQ(PixelOf(bytes, 16, 8, 6), (std::vector<int>{51, 102, 204, 255}));
    EXPECT_EQ(PixelOf(bytes, 16, 0, 0), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(RaytracerApi, ASceneTracedIntoATgaFile) {
    // RaytracerSetScene and RaytracerTrace each print true before the file itself is checked.
    EXPECT_EQ(Printed("local rt = EngineNewRaytracer(g_engine);"
                      "print(RaytracerSetScene(rt, g_scene) + \" \" + RaytracerTrace(rt, dir + \"shot.tga\", 16, 12))"),
              "true true");
    ExpectTracedPatch(ReadBytes("shot.tga"));
}

TEST_F(RaytracerApi, NothingIsWrittenWithoutAFrame) {
    // rt is kept in the root table so the later rows reuse it. No scene yet, a width of 0, a
    // negative height and an odd interlaced height each make the trace return false.
    const ScriptRow rows[] = {
        {"::rt <- EngineNewRaytracer(g_engine); print(RaytracerTrace(rt, dir + \"noscene.tga\", 16, 12))", "false"},
        {"RaytracerSetScene(rt, g_scene); print(RaytracerTrace(rt, dir + \"narrow.tga\", 0, 12))", "false"},
        {"print(RaytracerTrace(rt, dir + \"flat.tga\", 16, -3))", "false"},
        // Interlaced frames need an even height.
        {"RaytracerSetInterlace(rt, true, true); print(RaytracerTrace(rt, dir + \"odd.tga\", 16, 11))", "false"},
    };
    ExpectScripts(rows);
    // A refused trace leaves no file behind.
    for (const char* name : {"noscene.tga", "narrow.tga", "flat.tga", "odd.tga"})
        EXPECT_FALSE(std::filesystem::exists(Folder() / name)) << name;
    EXPECT_NE(log.Text().find("[!] Interlaced frame height must be a multiple of 2.\n"), std::string::npos);
}

// Grab first, trace later: the scene and every cached resource may be gone
// by then.
TEST_F(RaytracerApi, TheGrabOutlivesTheScene) {
    // RaytracerSetScene takes what the trace needs at that call. With the scene dropped and the
    // engine's caches freed afterwards, the trace still writes the same image.
    EXPECT_EQ(Printed("::rt <- EngineNewRaytracer(g_engine); print(RaytracerSetScene(rt, g_scene))"), "true");
    scene = zSharedPtr<zScene>();
    engine.FreeResourceCaches();
    EXPECT_EQ(Printed("print(RaytracerTrace(rt, dir + \"late.tga\", 16, 12))"), "true");
    ExpectTracedPatch(ReadBytes("late.tga"));
}

TEST_F(RaytracerApi, OptionsPassThroughInArgumentOrder) {
    // The argument order maps to these fields: antialias takes enabled, grid, threshold and
    // jitter; global illumination takes enabled, samples and depth; interlace takes interlaced and
    // first field.
    Printed("::rt <- EngineNewRaytracer(g_engine);"
            "RaytracerSetAntialias(rt, false, 3, 0.5, true);"
            "RaytracerSetGlobalIllum(rt, true, 5, 2);"
            "RaytracerSetInterlace(rt, true, false);");
    zRaytracer* raytracer = RootRaytracer();
    ASSERT_NE(raytracer, nullptr);
    const zRaytracerOptions& options = raytracer->GetOptions();
    EXPECT_EQ(options.antialiasing, 0);
    EXPECT_EQ(options.aaGrid, 3u);
    EXPECT_EQ(options.aaThreshold, 0.5f);
    EXPECT_EQ(options.aaJitter, 1);
    EXPECT_EQ(options.globalIllumination, 1);
    EXPECT_EQ(options.giSamples, 5u);
    EXPECT_EQ(options.giDepth, 2u);
    EXPECT_EQ(options.interlaced, 1);
    EXPECT_EQ(options.firstField, 0);
    // Negative counts and depths are none, not four billion.
    Printed("RaytracerSetAntialias(rt, true, -4, 0.01, false); RaytracerSetGlobalIllum(rt, true, -1, 0x80000000);");
    // A grid of -4 and samples of -1 read back as 0, and so does the depth 0x80000000.
    EXPECT_EQ(raytracer->GetOptions().aaGrid, 0u);
    EXPECT_EQ(raytracer->GetOptions().giSamples, 0u);
    EXPECT_EQ(raytracer->GetOptions().giDepth, 0u);
}

// Counts past the raytracer's limits are clamped, each told once: the
// natives set all the options again at every call.
TEST_F(RaytracerApi, OptionsPastTheirLimitsAreClampedAndToldOnce) {
    // 4096 samples, depth 30000 and grid 100 all pass the limits. The trace on a 4 x 3 frame still
    // succeeds with the clamped values.
    EXPECT_EQ(
        Printed("::rt <- EngineNewRaytracer(g_engine); RaytracerSetGlobalIllum(rt, true, 4096, 30000);"
                "RaytracerSetAntialias(rt, true, 100, 0.01, false); RaytracerSetInterlace(rt, false, true);"
                "print(RaytracerSetScene(rt, g_scene) + \" \" + RaytracerTrace(rt, dir + \"gi.tga\", 4, 3))"),
        "true true");
    zRaytracer* raytracer = RootRaytracer();
    ASSERT_NE(raytracer, nullptr);
    // Clamped to the raytracer's maximums, which the log gives as 64, 32 and 16.
    EXPECT_EQ(raytracer->GetOptions().giSamples, zRaytracer::MaxGISamples);
    EXPECT_EQ(raytracer->GetOptions().giDepth, zRaytracer::MaxGIDepth);
    EXPECT_EQ(raytracer->GetOptions().aaGrid, zRaytracer::MaxGrid);
    // The two clamp lines, in order, and no other.
    const std::string text = log.Text();
    const std::string samplesAndDepth =
        "[!] Raytracer options past their limits are clamped: global illumination samples 4096 to 64, "
        "global illumination depth 30000 to 32.\n";
    const std::string grid =
        "[!] Raytracer options past their limits are clamped: antialiasing grid 100 to 16.\n";
    // The grid line must come after the samples-and-depth line, the order in which the natives
    // were called.
    const size_t first = text.find(samplesAndDepth);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(grid, first + samplesAndDepth.size()), std::string::npos) << text;
    // Counts each "past their limits" by searching again one past every hit. Exactly two means the
    // trace did not log the clamps again.
    size_t clamps = 0;
    for (size_t at = text.find("past their limits"); at != std::string::npos;
         at = text.find("past their limits", at + 1))
        ++clamps;
    EXPECT_EQ(clamps, 2u) << text;
}

TEST_F(RaytracerApi, TheHandleOwnsItsRaytracer) {
    // The script object count returns to its earlier value once rt is set to null, so the handle
    // took its raytracer with it.
    const u32 before = GetScriptObjectCount();
    // The handle is a CObject whose type() reads 7, and it stays valid after the interlaced
    // sequence starts.
    EXPECT_EQ(Printed("local rt = EngineNewRaytracer(g_engine); RaytracerStartInterlacedSequence(rt);"
                      "print(typeof rt + \" \" + rt.type() + \" \" + ObjectIsValid(rt)); rt = null;"),
              "CObject 7 true");
    EXPECT_EQ(GetScriptObjectCount(), before);
}

TEST_F(RaytracerApi, DeleteSelfIsObsolete) {
    // The obsolete call returns null, leaves the handle valid and logs a notice.
    EXPECT_EQ(Printed("local rt = EngineNewRaytracer(g_engine); print(RaytracerDeleteSelf(rt) == null);"
                      "print(ObjectIsValid(rt))"),
              "true\ntrue");
    EXPECT_NE(log.Text().find("[*] RaytracerDeleteSelf() is now obsolete, you can remove this call.\n"),
              std::string::npos);
}

TEST_F(RaytracerApi, ArgumentErrors) {
    // Handle kinds and parameter types are both checked: an integer for a bool and a float for the
    // width are refused by type.
    const ScriptRow rows[] = {
        {"EngineNewRaytracer(g_scene)", "error: Expected 'Engine' got 'Scene'"},
        {"EngineNewRaytracer(g_noEngine)", "error: CObject is null"},
        {"RaytracerTrace(g_engine, dir + \"x.tga\", 4, 4)", "error: Expected 'Raytracer' got 'Engine'"},
        {"RaytracerSetScene(EngineNewRaytracer(g_engine), g_engine)", "error: Expected 'Scene' got 'Engine'"},
        {"RaytracerSetAntialias(EngineNewRaytracer(g_engine), 1, 4, 0.1, true)",
         "error: parameter 2 has an invalid type 'integer' ; expected: 'bool'"},
        {"RaytracerTrace(EngineNewRaytracer(g_engine), dir + \"x.tga\", 4.5, 4)",
         "error: parameter 3 has an invalid type 'float' ; expected: 'integer'"},
    };
    ExpectScripts(rows);
}

} // namespace
