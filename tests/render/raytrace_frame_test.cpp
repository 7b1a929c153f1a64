// Frames of small scenes (tests/render/raytrace_fixtures.h) with materials of
// colours only; textures, normal maps and the other surface stages are
// raytrace_surface_test.cpp's.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "render/raytrace/raytracer.h"
#include "render/shader/shader_map.h"
#include "tests/render/raytrace_fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temporary_directory.h"

// A disk that fails at the flush: while failingFlushes is set, fsync (the
// commit's flush) reports an I/O error.
static std::atomic<bool> failingFlushes{false};
extern "C" int fsync(int fd) {
    if (failingFlushes) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {


TEST(RaytraceFrame, LitWallFillsTheFrameWithOneRayPerPixel) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture));
    EXPECT_EQ(picture.GetWidth(), 64u);
    EXPECT_EQ(picture.GetHeight(), 64u);
    EXPECT_TRUE(Uniform(picture, Wall));
    EXPECT_EQ(raytracer.GetRayCount(), 64u * 64u);
    EXPECT_NE(s.quiet.Text().find("Raytracing done. Took "), std::string::npos);
}

TEST(RaytraceFrame, WallSeenFromBehindIsCulledUnlessDoubleSided) {
    RaytraceScene s;
    zGeometry* wall = s.Quad(-100, 100, -100, 100, 5, zVector(0.8f, 0.4f, 0.2f), true);
    s.Add(wall);
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture));
    EXPECT_TRUE(Uniform(picture, Background));
    // Double-sided, its back is lit through the turned normal.
    wall->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
    ASSERT_TRUE(Render(raytracer, s, picture));
    EXPECT_TRUE(Uniform(picture, Wall));
}

TEST(RaytraceFrame, EdgesAreRefinedBetweenTheirColoursAndBordersNever) {
    RaytraceScene s;
    s.Add(s.Quad(-0.5f, 0.5f, -0.5f, 0.5f, 5, zVector(0.8f, 0.4f, 0.2f)));
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture));
    EXPECT_TRUE(Near(PixelAt(picture, 0, 0), Background));
    EXPECT_TRUE(Near(PixelAt(picture, 32, 32), Wall));
    EXPECT_GT(raytracer.GetRayCount(), 64u * 64u);
    u32 mixed = 0;
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const Rgba p = PixelAt(picture, x, y);
            EXPECT_LE(p.r, Wall.r + 1);
            EXPECT_LE(p.g, Wall.g + 1);
            EXPECT_GE(p.b, Wall.b - 1);
            const bool pure = Near(p, Wall) || Near(p, Background);
            mixed += pure ? 0 : 1;
            if (x == 0 || y == 0 || x == 63 || y == 63) {
                EXPECT_TRUE(Near(p, Background)) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(mixed, 0u);
}

// A light turned 45 degrees about Y with shadows; an occluder between the
// wall and the light at z = 4.
struct ShadowScene : RaytraceScene {
    zGeometry* occluder;
    ShadowScene(bool occluderFacesCamera, f32 occluderOpacity) {
        Wall();
        occluder = Quad(-3, -1, -1, 1, 4, zVector(1, 1, 1), !occluderFacesCamera, occluderOpacity);
        Add(occluder);
        Directional(zVector(1, 0, 1), 1.0f, 1);
    }
};

TEST(RaytraceFrame, ShadowsFollowOccluderOpacityAndFacing) {
    const Rgba lit{144, 72, 36, 255};
    struct Case {
        const char* name;
        bool facesCamera;
        f32 opacity;
        bool doubleSided;
        Rgba shadowed;
    };
    const Case cases[] = {
        {"opaque occluder facing the wall", false, 1.0f, false, {0, 0, 0, 255}},
        {"half transparent occluder", false, 0.5f, false, {72, 36, 18, 255}},
        // Shadow rays meet its back, which is culled.
        {"occluder facing the light casts nothing", true, 1.0f, false, lit},
        {"double-sided occluder facing the light", true, 1.0f, true, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowScene s(c.facesCamera, c.opacity);
        if (c.doubleSided) s.occluder->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture));
        EXPECT_TRUE(Near(PixelAt(picture, 52, 32), lit));
        EXPECT_TRUE(Near(PixelAt(picture, 21, 32), c.shadowed));
        if (c.facesCamera) {
            EXPECT_FALSE(Near(PixelAt(picture, 3, 32), Background, 10));
        }
    }
}

TEST(RaytraceFrame, TransparentSurfacesBlendWithWhatIsBehind) {
    struct Case {
        f32 opacity;
        Rgba centre;
    };
    // 0.5 (0.5, 0.5, 0.5) + 0.5 (0.8, 0.4, 0.2); at or below the alpha threshold only what is behind, 0.95 of
    // it.
    const Case cases[] = {{0.5f, {165, 114, 89, 255}}, {0.05f, {193, 96, 48, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        RaytraceScene s;
        s.Wall();
        s.Add(s.Quad(-0.5f, 0.5f, -0.5f, 0.5f, 3, zVector(1, 1, 1), false, c.opacity));
        s.Directional(zVector(0, 0, 1));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture));
        EXPECT_TRUE(Near(PixelAt(picture, 32, 32), c.centre));
        EXPECT_TRUE(Near(PixelAt(picture, 2, 2), Wall));
    }
}

TEST(RaytraceFrame, LightIntensityAppliesOnce) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1), 2.0f);
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture));
    EXPECT_TRUE(Uniform(picture, {255, 204, 102, 255}));
}

TEST(RaytraceFrame, ScaledItemsShadeLikeUnscaledOnes) {
    const zMatrix4 scales[] = {zMatrix4::Scale(zVector(3, 3, 3)), zMatrix4::Scale(zVector(1, 1, 0.25f)),
                               zMatrix4::Scale(zVector(4, 0.5f, 2))};
    for (const zMatrix4& scale : scales) {
        RaytraceScene s;
        s.Add(s.Quad(-100, 100, -100, 100, 5, zVector(0.8f, 0.4f, 0.2f)), scale);
        s.Directional(zVector(0, 0, 1));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 16, 16));
        EXPECT_TRUE(Uniform(picture, Wall));
    }
}

// A wall of 60 x 75 quads, each cut into two triangles.
zGeometry* GridWall(RaytraceScene& s, u32 firstRow, u32 rows) {
    std::vector<zVector> vertices;
    std::vector<PolygonSpec> polygons;
    const u32 columns = 60;
    const f32 cell = 200.0f / 75.0f;
    for (u32 r = firstRow; r <= firstRow + rows; ++r)
        for (u32 c = 0; c <= columns; ++c)
            vertices.push_back(zVector(-100.0f + f32(c) * 200.0f / columns, -100.0f + f32(r) * cell, 5.0f));
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c) {
            const u32 a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            polygons.push_back({{a, b, e}});
            polygons.push_back({{a, e, d}});
        }
    auto geometry = MakeGeometry(&s.host, vertices, polygons);
    RaytraceScene::Paint(*geometry->GetMaterial(0), zVector(0.8f, 0.4f, 0.2f), 1.0f);
    s.geometries.push_back(geometry);
    return geometry.Get();
}

TEST(RaytraceFrame, LargeAndOptimisedMeshesStayVisible) {
    {
        RaytraceScene s;
        zGeometry* wall = GridWall(s, 0, 75);
        ASSERT_EQ(wall->GetPolygonCount(), 9000u);
        s.Add(wall);
        s.Directional(zVector(0, 0, 1));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 32, 32));
        EXPECT_TRUE(Uniform(picture, Wall));
    }
    {
        // Optimised: the source's polygons are gone, its leaf geometries remain.
        RaytraceScene s;
        zGeometry* source = GridWall(s, 0, 75);
        source->SetKeepMask(0);
        source->FreeData();
        ASSERT_EQ(source->GetPolygonCount(), 0u);
        zRayObject& object = s.Add(source);
        for (u32 part = 0; part < 5; ++part)
            object.parts.push_back(GridWall(s, part * 15, 15));
        s.Directional(zVector(0, 0, 1));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 32, 32));
        EXPECT_TRUE(Uniform(picture, Wall));
        EXPECT_EQ(raytracer.GetTree(0).GetPrimitives().size(), 5u);
    }
}

TEST(RaytraceFrame, SkinnedGeometryIsTracedPosed) {
    struct Case {
        const char* name;
        f32 weight;
        u32 litColumn, emptyColumn;
    };
    // Bone 0 moves the patch 1 to the right (column 52); with no weight it stays (column 32).
    const Case cases[] = {{"weighted vertices follow the bone", 1.0f, 52, 32},
                          {"vertices without weight keep their place", 0.0f, 32, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaytraceScene s;
        zGeometry* patch = s.Quad(-0.5f, 0.5f, -0.5f, 0.5f, 5, zVector(0.8f, 0.4f, 0.2f));
        ASSERT_TRUE(patch->AllocateSkin(1));
        for (u32 v = 0; v < 4; ++v)
            patch->GetSkinWeights()[v].weights[0] = c.weight;
        patch->GetMaterial(0)->SetFlags(MaterialFlagSkinned);
        zRayObject& object = s.Add(patch);
        object.bones.push_back(zMatrix4::Translation(zVector(1, 0, 0)));
        s.Directional(zVector(0, 0, 1));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture));
        EXPECT_TRUE(Near(PixelAt(picture, c.litColumn, 32), Wall));
        EXPECT_TRUE(Near(PixelAt(picture, c.emptyColumn, 32), Background));
        // The source stays as it was.
        EXPECT_FLOAT_EQ(patch->GetVertices()[0].x, -0.5f);
    }
}

TEST(RaytraceFrame, SceneWithNothingToTraceGivesTheBackground) {
    RaytraceScene s;
    s.Add(nullptr);
    s.Add(s.Quad(-100, 100, -100, 100, 5, zVector(1, 1, 1))).opacity = 0.0f;
    s.Add(s.Quad(-100, 100, -100, 100, 5, zVector(1, 1, 1))).hidden = true;
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 8, 8));
    EXPECT_TRUE(Uniform(picture, Background));
    EXPECT_EQ(s.quiet.Text().find("[!]"), std::string::npos);
}

TEST(RaytraceFrame, ShadowNullGeometriesAndShadowProxies) {
    // The occluder casts no shadow when marked ShadowNull, and its proxy
    // casts it in its place.
    for (int mode = 0; mode < 2; ++mode) {
        ShadowScene s(false, 1.0f);
        if (mode == 0) {
            s.occluder->SetFlags(GeometryNoShadow);
        } else {
            zGeometry* proxy = s.Quad(100, 101, 100, 101, 4, zVector(1, 1, 1), true);
            ASSERT_TRUE(s.occluder->SetShadowProxy(proxy));
        }
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture));
        EXPECT_TRUE(Near(PixelAt(picture, 21, 32), {144, 72, 36, 255})) << mode;
        s.occluder->SetShadowProxy(nullptr);
    }
}

TEST(RaytraceFrame, RefusedFrames) {
    RaytraceScene s;
    s.Wall();
    zRaytracer raytracer;
    ASSERT_TRUE(raytracer.SetScene(&s.scene));
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(2, 2, PixelFormatRGBA8));

    zRaytracerOptions options;
    options.interlaced = 1;
    raytracer.SetOptions(options);
    {
        LogCapture log;
        EXPECT_FALSE(raytracer.Trace(picture, 64, 481));
        EXPECT_EQ(log.Text(), "[!] Interlaced frame height must be a multiple of 2.\n");
        EXPECT_EQ(picture.GetWidth(), 2u);
    }
    raytracer.SetOptions(zRaytracerOptions());
    for (auto size : {std::pair<i32, i32>{0, 4}, {4, -1}, {-5, -5}}) {
        LogCapture log;
        EXPECT_FALSE(raytracer.Trace(picture, size.first, size.second));
        EXPECT_EQ(log.Text().rfind("[!] Invalid raytrace frame size ", 0), 0u);
        EXPECT_EQ(picture.GetWidth(), 2u);
    }
    {
        // Sizes whose byte counts pass 32 bits.
        LogCapture log;
        EXPECT_FALSE(raytracer.Trace(picture, 65536, 65536));
        EXPECT_NE(log.Text().find("[!] Failed to allocate floating point frame buffer.\n"),
                  std::string::npos);
        EXPECT_EQ(picture.GetWidth(), 2u);
    }
    s.scene.hasCamera = false;
    {
        LogCapture log;
        EXPECT_FALSE(raytracer.Trace(picture, 4, 4));
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(RaytraceFrame, TinyFramesAndZeroSettingsStayFinite) {
    struct Case {
        const char* name;
        i32 width, height;
        u32 grid, samples;
        u8 gi;
    };
    const Case cases[] = {
        {"grid 0", 8, 8, 0, 8, 0},
        {"one column", 1, 8, 4, 8, 0},
        {"one pixel", 1, 1, 4, 8, 0},
        {"two by two", 2, 2, 4, 8, 0},
        {"no global illumination samples", 8, 8, 4, 0, 1},
        {"huge grid", 8, 8, 4000000000u, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaytraceScene s;
        s.Add(s.Quad(-0.3f, 0.3f, -0.3f, 0.3f, 5, zVector(0.8f, 0.4f, 0.2f)));
        s.Directional(zVector(0, 0, 1));
        s.scene.ambient = zVector(0.5f, 0.5f, 0.5f, 1);
        zRaytracerOptions options;
        options.aaGrid = c.grid;
        options.giSamples = c.samples;
        options.globalIllumination = c.gi;
        zRaytracer raytracer;
        raytracer.SetOptions(options);
        for (u32 t = 0; t < zRaytracer::SpreadTableCount; ++t)
            EXPECT_GE(raytracer.GetSpreadTable(t).size(), 1u);
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, c.width, c.height));
        EXPECT_EQ(picture.GetWidth(), u32(c.width));
        EXPECT_EQ(picture.GetHeight(), u32(c.height));
        for (u32 y = 0; y < picture.GetHeight(); ++y)
            for (u32 x = 0; x < picture.GetWidth(); ++x)
                EXPECT_EQ(PixelAt(picture, x, y).a, 255);
        // Frames below 3 x 3 are not refined.
        if (c.width < 3 || c.height < 3) {
            EXPECT_EQ(raytracer.GetRayCount(), u64(c.width) * u64(c.height));
        }
    }
}

TEST(RaytraceFrame, GlobalIlluminationSpreadTables) {
    zRaytracerOptions options;
    options.globalIllumination = 1;
    options.giSamples = 4;
    options.giDepth = 2;
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    for (u32 t = 0; t < zRaytracer::SpreadTableCount; ++t) {
        const std::vector<zVector>& table = raytracer.GetSpreadTable(t);
        ASSERT_EQ(table.size(), 16u);
        for (const zVector& direction : table) {
            EXPECT_NEAR(direction.Length(), 1.0f, 1e-5);
            EXPECT_GT(direction.z, 0.0f);
        }
    }
    // A lit wall under global illumination: the sky it sees is blue, so its
    // blue doubles: 0.2 x (sky 1 + light 1).
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 4, 4));
    const Rgba p = PixelAt(picture, 1, 1);
    EXPECT_TRUE(Near(p, {204, 102, 102, 255}, 2));
}

// Two grey walls facing each other with the camera between them: every ray
// hits one, so global illumination and reflections nest as deep as their
// depths let them.
struct Corridor : RaytraceScene {
    explicit Corridor(f32 reflection = 0.0f) {
        Add(Quad(-1e5f, 1e5f, -1e5f, 1e5f, 5, zVector(0.5f, 0.5f, 0.5f)));
        Add(Quad(-1e5f, 1e5f, -1e5f, 1e5f, -5, zVector(0.5f, 0.5f, 0.5f), true));
        for (zRayObject& object : scene.objects)
            object.geometry->GetMaterial(0)->SetReflection(reflection);
    }
};

size_t CountOf(const std::string& text, const char* line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

const char* const SampleLimitLine =
    "[!] Raytracer: a sample reached its limit of 32768 rays; rays past the limit are not traced.\n";

// One sample (a 1 x 1 frame) in the corridor: the depths are clamped, so the
// stack holds its nesting, and the rays it traces stop at the sample's limit.
TEST(RaytraceFrame, GlobalIlluminationAndReflectionsPastTheirLimitsTraceABoundedSample) {
    struct Case {
        const char* name;
        u32 samples, depth; // of global illumination, 0: off
        u32 reflection;     // the budget of reflections and transmissions, 0: the default
        u64 rays;
        const char* clamped; // the clamp line, or null
    };
    const Case cases[] = {
        {"within the limits: 1 + 64 + 64 x 64 rays", 8, 2, 0, 4161, nullptr},
        {"one ray a level: the depth's limit", 1, 1000, 0, 1 + zRaytracer::MaxGIDepth,
         "[!] Raytracer options past their limits are clamped: global illumination depth 1000 to 32.\n"},
        {"256 rays a level: the sample's limit", 16, 2, 0, zRaytracer::MaxSampleRays, nullptr},
        {"64 samples at depth 1000", 64, 1000, 0, zRaytracer::MaxSampleRays,
         "[!] Raytracer options past their limits are clamped: global illumination depth 1000 to 32.\n"},
        {"4096 samples at depth 30000", 4096, 30000, 0, zRaytracer::MaxSampleRays,
         "[!] Raytracer options past their limits are clamped: global illumination samples 4096 to 64, "
         "global illumination depth 30000 to 32.\n"},
        {"mirrors: a reflection a level", 0, 0, 1000, 1 + zRaytracer::MaxReflectionBudget,
         "[!] Raytracer options past their limits are clamped: reflection budget 1000 to 8, transmission "
         "budget 1000 to 8.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corridor s(c.reflection ? 1.0f : 0.0f);
        zRaytracerOptions options;
        options.globalIllumination = c.samples ? 1 : 0;
        options.giSamples = c.samples;
        options.giDepth = c.depth;
        if (c.reflection) options.reflectionBudget = options.transmissionBudget = c.reflection;
        zRaytracer raytracer;
        raytracer.SetOptions(options);
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 1, 1));
        EXPECT_EQ(raytracer.GetRayCount(), c.rays);
        const std::string log = s.quiet.Text();
        EXPECT_EQ(CountOf(log, "[!] Raytracer options past their limits"), c.clamped ? 1u : 0u);
        if (c.clamped) {
            EXPECT_NE(log.find(c.clamped), std::string::npos) << log;
        }
        EXPECT_EQ(CountOf(log, SampleLimitLine), c.rays == zRaytracer::MaxSampleRays ? 1u : 0u) << log;
    }
}

// A ray traced alone keeps the limits too: its depth record is clamped.
TEST(RaytraceRay, DepthRecordPastTheLimitsIsClamped) {
    Corridor s;
    zRaytracerOptions options;
    options.globalIllumination = 1;
    options.giSamples = 1;
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    ASSERT_TRUE(raytracer.SetScene(&s.scene));
    zRayDepth depth{30000, 30000, 30000};
    zVector colour;
    raytracer.TraceRay(zVector(0, 0, 0), zVector(0, 0, 1), colour, depth, nullptr);
    EXPECT_EQ(raytracer.GetRayCount(), 1 + zRaytracer::MaxGIDepth);
    EXPECT_EQ(depth.reflection, zRaytracer::MaxReflectionBudget);
    EXPECT_EQ(depth.transmission, zRaytracer::MaxTransmissionBudget);
}

// Each clamp and the sample's limit are told once: setting the clamped
// options again (as the script natives do with every option change) and
// tracing more frames add no line.
TEST(RaytraceFrame, LimitsAreLoggedOnce) {
    Corridor s;
    zRaytracerOptions options;
    options.globalIllumination = 1;
    options.giSamples = 4096;
    options.giDepth = 30000;
    options.aaGrid = 100;
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    EXPECT_EQ(s.quiet.Text(),
              "[!] Raytracer options past their limits are clamped: global illumination samples "
              "4096 to 64, global illumination depth 30000 to 32, antialiasing grid 100 to 16.\n");
    EXPECT_EQ(raytracer.GetOptions().giSamples, zRaytracer::MaxGISamples);
    EXPECT_EQ(raytracer.GetOptions().giDepth, zRaytracer::MaxGIDepth);
    EXPECT_EQ(raytracer.GetOptions().aaGrid, zRaytracer::MaxGrid);
    raytracer.SetOptions(raytracer.GetOptions());
    zPicture picture;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(Render(raytracer, s, picture, 2, 1));
        EXPECT_EQ(raytracer.GetRayCount(), 2 * zRaytracer::MaxSampleRays);
    }
    EXPECT_EQ(CountOf(s.quiet.Text(), "[!] Raytracer options past their limits"), 1u);
    EXPECT_EQ(CountOf(s.quiet.Text(), SampleLimitLine), 1u);
}

TEST(RaytraceFrame, AmbientOcclusionDarkensCorners) {
    RaytraceScene s;
    s.Wall(zVector(1, 1, 1));
    s.scene.ambient = zVector(1, 1, 1, 1);
    // A floor at y = -0.5 meeting the wall: points near the corner are occluded.
    std::vector<zVector> floor = {zVector(-100, -0.5f, 0), zVector(-100, -0.5f, 5), zVector(100, -0.5f, 5),
                                  zVector(100, -0.5f, 0)};
    auto geometry = MakeGeometry(&s.host, floor, {{{0, 3, 2, 1}}}); // facing up
    RaytraceScene::Paint(*geometry->GetMaterial(0), zVector(1, 1, 1), 1.0f);
    s.geometries.push_back(geometry);
    s.Add(geometry.Get());
    zRaytracerOptions options;
    options.ambientOcclusion = 1;
    options.antialiasing = 0;
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 32, 32));
    // Far above the floor the wall is open; right above it, occluded.
    EXPECT_TRUE(Near(PixelAt(picture, 16, 0), {255, 255, 255, 255}));
    const Rgba corner = PixelAt(picture, 16, 17);
    EXPECT_LT(corner.r, 250);
    EXPECT_GT(corner.r, 0);
}

TEST(RaytraceRay, MissGivesTheBackgroundAndCountsOneRay) {
    RaytraceScene s;
    s.Wall();
    zRaytracer raytracer;
    ASSERT_TRUE(raytracer.SetScene(&s.scene));
    zVector colour;
    zRayDepth depth{1, 2, 6};
    raytracer.TraceRay(zVector(0, 0, 0), zVector(0, 0, -1), colour, depth, nullptr);
    EXPECT_EQ(raytracer.GetRayCount(), 1u);
    EXPECT_FLOAT_EQ(colour.z, 1.0f);
    EXPECT_FLOAT_EQ(colour.x, 0.0f);
}

// A surface of index 1.5, half transparent and half reflective, struck at 60
// degrees from its normal by a ray travelling inside a medium of 1.5.
TEST(RaytraceRay, TotalInternalReflectionSendsNoTransmissionRay) {
    const f32 s60 = std::sin(60.0f * 3.14159265f / 180.0f);
    const zVector direction(s60, 0.0f, 0.5f);
    const zVector origin = zVector(0.5f, 0.5f, 0).Sub(direction);
    for (f32 parentMedium : {1.5f, 1.0f}) {
        SCOPED_TRACE(parentMedium);
        RaytraceScene s;
        s.scene.ambient = zVector(0.2f, 0.2f, 0.2f, 1);
        zGeometry* glass = s.Quad(0, 1, 0, 1, 0, zVector(1, 1, 1), false, 0.5f);
        glass->GetMaterial(0)->SetIOR(1.5f);
        glass->GetMaterial(0)->SetReflection(0.5f);
        s.Add(glass);
        zRaytracer raytracer;
        ASSERT_TRUE(raytracer.SetScene(&s.scene));
        zRayHit parent;
        parent.mediumIndex = parentMedium;
        zVector colour;
        zRayDepth depth{1, 2, 6};
        raytracer.TraceRay(origin, direction, colour, depth, &parent);
        if (parentMedium == 1.5f) {
            // The ray, its reflection; surface 0.2 x 0.5, reflected sky x 0.5 x F = 1.
            EXPECT_EQ(raytracer.GetRayCount(), 2u);
            EXPECT_NEAR(colour.x, 0.1f, 1e-4);
            EXPECT_NEAR(colour.z, 0.6f, 1e-4);
        } else {
            EXPECT_EQ(raytracer.GetRayCount(), 3u); // and the transmitted ray
        }
        EXPECT_EQ(colour.w, 1.0f);
        EXPECT_EQ(depth.reflection, 2u);
        EXPECT_EQ(depth.transmission, 6u);
    }
}

// A mirror sends the ray onto glass at 60 degrees; arriving through air, it
// enters the glass. Had the reflection taken the mirror's index as its
// medium, it would be totally reflected instead.
TEST(RaytraceRay, ReflectedRaysKeepTheirMedium) {
    const f32 s60 = std::sin(60.0f * 3.14159265f / 180.0f);
    const zVector direction(s60, 0.0f, 0.5f);
    RaytraceScene s;
    zGeometry* mirror = s.Quad(-1, 1, 0, 1, 0, zVector(1, 1, 1));
    mirror->GetMaterial(0)->SetIOR(1.5f);
    mirror->GetMaterial(0)->SetReflection(1.0f);
    s.Add(mirror);
    zGeometry* glass = s.Quad(1, 2.5f, 0, 1, -1, zVector(1, 1, 1), true, 0.5f);
    glass->GetMaterial(0)->SetIOR(1.5f);
    s.Add(glass);
    zRaytracer raytracer;
    ASSERT_TRUE(raytracer.SetScene(&s.scene));
    zVector colour;
    zRayDepth depth{1, 2, 6};
    raytracer.TraceRay(zVector(0, 0.5f, 0).Sub(direction), direction, colour, depth, nullptr);
    EXPECT_EQ(raytracer.GetRayCount(), 3u); // primary, reflected, refracted into the glass
}

TEST(RaytraceRay, ShadowRaysStopAtTheLight) {
    RaytraceScene s;
    // Along +z: a half-transparent sheet at 1, an opaque one at 3 (both facing the ray).
    s.Add(s.Quad(-1, 1, -1, 1, 1, zVector(1, 1, 1), false, 0.5f));
    s.Add(s.Quad(-1, 1, -1, 1, 3, zVector(1, 1, 1), false, 1.0f));
    zRaytracer raytracer;
    ASSERT_TRUE(raytracer.SetScene(&s.scene));
    const zVector origin(0, 0, 0), along(0, 0, 1);
    struct Case {
        const char* name;
        u8 transparent;
        f32 distance;
        f32 expected;
    };
    const Case cases[] = {
        {"light before the first sheet", 1, 0.5f, 1.0f},
        {"light just past the first sheet", 1, 1.0005f, 0.5f},
        {"light past both", 1, 10.0f, 0.0f},
        {"no distance", 1, 0.0f, 1.0f},
        {"opaque mode, no distance", 0, 0.0f, 1.0f},
        {"opaque mode, past a sheet", 0, 2.0f, 0.0f},
        {"opaque mode, before it", 0, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zRaytracerOptions options;
        options.transparentShadows = c.transparent;
        raytracer.SetOptions(options);
        EXPECT_FLOAT_EQ(raytracer.ShadowTransmission(origin, along, c.distance, 32), c.expected);
    }
    // No budget: the light is reached.
    raytracer.SetOptions(zRaytracerOptions());
    EXPECT_FLOAT_EQ(raytracer.ShadowTransmission(origin, along, 10.0f, 0), 1.0f);
}

TEST(RaytraceFrame, ProgressIsReportedPerPass) {
    RaytraceScene s;
    s.Add(s.Quad(-0.5f, 0.5f, -0.5f, 0.5f, 5, zVector(0.8f, 0.4f, 0.2f)));
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    std::vector<std::pair<std::string, f32>> reports;
    raytracer.SetProgressCallback(
        [](const zRaytraceProgress& progress, void* user) {
            static_cast<std::vector<std::pair<std::string, f32>>*>(user)->push_back(
                {progress.label.CStr(), progress.fraction});
        },
        &reports);
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 8, 8));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, "[1/2] - Rendering");
    EXPECT_EQ(reports.back().first, "[2/2] - Antialiasing");
    EXPECT_FLOAT_EQ(reports.back().second, 1.0f);
}

TEST(RaytraceFrame, InterlacedFieldsTraceHalfTheRowsAndInterleave) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zRaytracerOptions options;
    options.interlaced = 1;
    options.antialiasing = 0;
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    raytracer.StartInterlacedSequence();
    zPicture first, second;
    ASSERT_TRUE(Render(raytracer, s, first, 8, 6));
    EXPECT_EQ(raytracer.GetRayCount(), 8u * 3u);
    EXPECT_EQ(first.GetHeight(), 6u);
    EXPECT_TRUE(Uniform(first, Wall));
    // The second field sees a brighter light: its rows alternate with the first's.
    s.scene.lights[0].diffuseIntensity = 0.5f;
    ASSERT_TRUE(Render(raytracer, s, second, 8, 6));
    ASSERT_EQ(second.GetHeight(), 6u);
    const Rgba half{102, 51, 25, 255};
    for (u32 y = 0; y < 6; ++y) {
        const bool fromSecond = (y % 2) == 1; // the first field is even, the second odd
        EXPECT_TRUE(Near(PixelAt(second, 3, y), fromSecond ? half : Wall)) << y;
    }
}

TEST(RaytraceFrame, FramesAreWrittenAsNumberedTgaFiles) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 32, 24));
    char pattern[] = "/tmp/raytrace_frames_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    for (u32 frame = 0; frame < 2; ++frame)
        ASSERT_TRUE(WriteRaytracedFrame(directory.c_str(), frame, picture));
    for (const char* name : {"out_00000.tga", "out_00001.tga"}) {
        std::ifstream in(directory + "/" + name, std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 18u + 32u * 24u * 4u) << name;
        EXPECT_EQ(bytes[2], 2);
        EXPECT_EQ(bytes[12] | (bytes[13] << 8), 32);
        EXPECT_EQ(bytes[14] | (bytes[15] << 8), 24);
        EXPECT_EQ(bytes[16], 32);
        EXPECT_EQ(bytes[17], 0x28);
        // B, G, R, A.
        EXPECT_NEAR(bytes[18], 51, 1);
        EXPECT_NEAR(bytes[19], 102, 1);
        EXPECT_NEAR(bytes[20], 204, 1);
        EXPECT_EQ(bytes[21], 255);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// A frame the disk cannot hold fails with the file and the reason, and no
// cut frame stands under its name.
TEST(RaytraceFrame, FrameOnAFullDiskLeavesNoCutFile) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(32, 24, PixelFormatDefault));
    TemporaryDirectory directory("raytrace_frames", false);
    LogCapture log;
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(WriteRaytracedFrame(directory.Path().c_str(), 7, picture));
    }
    const std::string path = directory.Path().string() + "/out_00007.tga";
    EXPECT_EQ(log.Text(), "[!] Cannot write to '" + path + "': File too large.\n");
    EXPECT_TRUE(std::filesystem::is_empty(directory.Path()));
    log.Reset();
    EXPECT_FALSE(WriteRaytracedFrame((directory.Path() / "missing").c_str(), 0, picture));
    EXPECT_EQ(log.Text(),
              "[!] Cannot write to '" + directory.Path().string() + "/missing/out_00000.tga': No such file or directory.\n");
}

// A writer of 32 x 24 frames into a folder of its own, the log captured.
struct FrameWriterTest : testing::Test {
    void SetUp() override { ASSERT_TRUE(picture.Allocate(32, 24, PixelFormatDefault)); }
    zPicture picture;
    TemporaryDirectory directory{"raytrace_frames", false};
    const std::string path = directory.Path().string();
    LogCapture log;
    zRaytracedFrameWriter writer;
};

// Frames handed to the writer stand whole under their names once it is done
// with them, byte for byte the synchronous writer's, even when it is dropped
// without Finish; no part file is left.
TEST_F(FrameWriterTest, LeavesEveryFrameWholeUnderItsName) {
    TemporaryDirectory direct("raytrace_frames", false);
    const u32 frames = 5;
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
        {
            zRaytracedFrameWriter own;
            for (u32 frame = 0; frame < frames; ++frame) {
                ASSERT_TRUE(WriteRaytracedFrame(direct.Path().c_str(), frame, picture));
                ASSERT_TRUE(own.Write(path.c_str(), frame, picture));
            }
            if (finish) {
                EXPECT_TRUE(own.Finish());
            }
        }
        u32 files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path())) {
            ++files;
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(ReadWholeFile(entry.path().string()), ReadWholeFile((direct.Path() / name).string())) << name;
        }
        EXPECT_EQ(files, frames);
    }
}

// A frame whose file fails on its way to the disk is told by the next Write
// (which then writes nothing) or by Finish; the frames before it stand.
TEST_F(FrameWriterTest, TellsAFlushFailureAtTheNextFrameOrAtTheEnd) {
    ASSERT_TRUE(writer.Write(path.c_str(), 0, picture));
    ASSERT_TRUE(writer.Finish());
    failingFlushes = true;
    ASSERT_TRUE(writer.Write(path.c_str(), 1, picture));
    EXPECT_FALSE(writer.Write(path.c_str(), 2, picture));
    failingFlushes = false;
    EXPECT_EQ(log.Text(), "[!] Cannot write to '" + path + "/out_00001.tga': Input/output error.\n");
    EXPECT_TRUE(writer.Finish());
    log.Reset();
    failingFlushes = true;
    ASSERT_TRUE(writer.Write(path.c_str(), 3, picture));
    EXPECT_FALSE(writer.Finish());
    failingFlushes = false;
    EXPECT_EQ(log.Text(), "[!] Cannot write to '" + path + "/out_00003.tga': Input/output error.\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out_00000.tga"});
}

// A frame the writer cannot write fails with the synchronous writer's line,
// and the frame before it still stands whole.
TEST_F(FrameWriterTest, FailureKeepsTheFrameBefore) {
    ASSERT_TRUE(writer.Write(path.c_str(), 0, picture));
    EXPECT_FALSE(writer.Write((path + "/missing").c_str(), 1, picture));
    EXPECT_EQ(log.Text(), "[!] Cannot write to '" + path + "/missing/out_00001.tga': No such file or directory.\n");
    log.Reset();
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(writer.Write(path.c_str(), 2, picture));
    }
    EXPECT_EQ(log.Text(), "[!] Cannot write to '" + path + "/out_00002.tga': File too large.\n");
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(ReadWholeFile((directory.Path() / "out_00000.tga").string()).size(), 18u + 32u * 24u * 4u);
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out_00002.tga"));
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out_00002.tga.part"));
}

} // namespace

namespace {

TEST(RaytraceFrame, AbortFinishesTheFrameWithWhatWasTraced) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    raytracer.SetProgressCallback(
        [](const zRaytraceProgress&, void* user) { static_cast<zRaytracer*>(user)->Abort(); }, &raytracer);
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 8, 8));
    // Aborted after the first row: that row is traced, the rest stays opaque black, nothing is refined.
    EXPECT_EQ(raytracer.GetRayCount(), 8u);
    EXPECT_EQ(picture.GetWidth(), 8u);
    EXPECT_EQ(picture.GetHeight(), 8u);
    for (u32 x = 0; x < 8; ++x) {
        EXPECT_TRUE(Near(PixelAt(picture, x, 0), Wall));
        for (u32 y = 1; y < 8; ++y)
            EXPECT_TRUE(Near(PixelAt(picture, x, y), {0, 0, 0, 255}));
    }
    // The next frame starts afresh.
    raytracer.SetProgressCallback(nullptr, nullptr);
    ASSERT_TRUE(raytracer.Trace(picture, 8, 8));
    EXPECT_TRUE(Uniform(picture, Wall));
}

// A raised outside flag (a stop signal's) stops the rows on every thread
// before they trace anything; lowered, frames are whole again.
TEST(RaytraceFrame, AbortFlagStopsTheFrameOnEveryThread) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    std::atomic<bool> stop{true};
    zRaytracer raytracer;
    raytracer.SetThreadCount(4);
    raytracer.SetAbortFlag(&stop);
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 16, 16));
    EXPECT_EQ(raytracer.GetRayCount(), 0u);
    stop = false;
    ASSERT_TRUE(raytracer.Trace(picture, 16, 16));
    EXPECT_TRUE(Uniform(picture, Wall));
}

// A frame whose buffer takes more than one slice to make: a stop ends the trace while the buffer
// is made, before any row and with no frame; the next trace is whole.
TEST(RaytraceFrame, AbortFlagEndsABigFrameWhileItsBufferIsMade) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    std::atomic<bool> stop{true};
    zRaytracer raytracer;
    raytracer.SetAbortFlag(&stop);
    zPicture picture;
    EXPECT_FALSE(Render(raytracer, s, picture, 2048, 1024));
    EXPECT_EQ(raytracer.GetRayCount(), 0u);
    EXPECT_EQ(picture.GetPixels(), nullptr);
    stop = false;
    ASSERT_TRUE(raytracer.Trace(picture, 16, 16));
    EXPECT_TRUE(Uniform(picture, Wall));
}

} // namespace

namespace {

// A room: a mirror-like back wall at z = 8, a wall behind the camera facing
// it, six small quads (one half transparent) that cast shadows on the back
// wall, and a slanted light. Every quad has its own geometry, so the trees
// are built during the first frame.
struct Room : RaytraceScene {
    Room() {
        Add(Quad(-40, 40, -40, 40, 8, zVector(0.7f, 0.7f, 0.6f)));
        scene.objects.back().geometry->GetMaterial(0)->SetReflection(0.5f);
        Add(Quad(-40, 40, -40, 40, -5, zVector(0.2f, 0.6f, 0.3f), true));
        for (int i = 0; i < 6; ++i) {
            const f32 x = -2.0f + 0.8f * f32(i), y = (i % 2) ? 0.3f : -0.5f;
            Add(Quad(x, x + 0.5f, y, y + 0.6f, 3.0f + 0.3f * f32(i),
                     zVector(0.2f * f32(i), 0.9f - 0.1f * f32(i), 0.5f), false, i == 3 ? 0.5f : 1.0f));
        }
        Directional(zVector(0.3f, -0.2f, 1.0f), 1.0f, 1);
    }
};

// The log with the milliseconds and the ray rate left out (the rate is not written for a frame
// that took under a millisecond).
std::string WithoutTimes(std::string text) {
    for (size_t at = text.find(" Ray/s = "); at != std::string::npos; at = text.find(" Ray/s = ", at)) {
        size_t end = at + std::strlen(" Ray/s = ");
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        text.erase(at, end - at);
    }
    for (const char* mark : {"Done in ", "Took "}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            size_t end = at + std::strlen(mark);
            while (end < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
                ++end;
            text.erase(at + std::strlen(mark), end - at - std::strlen(mark));
        }
    }
    return text;
}

struct Traced {
    std::vector<u8> bytes;
    std::string log;
    u64 rays = 0;
    std::vector<f32> reports;
};

Traced TraceScene(RaytraceScene& scene, const zRaytracerOptions& options, u32 threads, i32 width, i32 height) {
    zRaytracer raytracer;
    raytracer.SetOptions(options);
    raytracer.SetThreadCount(threads);
    Traced traced;
    raytracer.SetProgressCallback(
        [](const zRaytraceProgress& progress, void* user) {
            static_cast<std::vector<f32>*>(user)->push_back(progress.fraction);
        },
        &traced.reports);
    zPicture picture;
    scene.quiet.Reset();
    EXPECT_TRUE(Render(raytracer, scene, picture, width, height));
    traced.log = WithoutTimes(scene.quiet.Text());
    traced.rays = raytracer.GetRayCount();
    traced.bytes.assign(picture.GetPixels(), picture.GetPixels() + size_t(width) * size_t(height) * 4);
    return traced;
}

Traced TraceRoom(const zRaytracerOptions& options, u32 threads, i32 width, i32 height) {
    SeedRand(77);
    Room room;
    return TraceScene(room, options, threads, width, height);
}

TEST(RaytraceFrame, FramesOnSeveralThreadsEqualTheOneThreadFrame) {
    struct Case {
        const char* name;
        void (*set)(zRaytracerOptions& options);
    };
    const Case cases[] = {
        {"defaults: transparent shadows, reflections, antialiasing", [](zRaytracerOptions&) {}},
        {"opaque shadows (any-hit rays)", [](zRaytracerOptions& o) { o.transparentShadows = 0; }},
        {"a finer grid and a lower threshold",
         [](zRaytracerOptions& o) {
             o.aaGrid = 5;
             o.aaThreshold = 0.001f;
         }},
        {"jitter: the refinement in order", [](zRaytracerOptions& o) { o.aaJitter = 1; }},
        {"global illumination: one thread's order throughout",
         [](zRaytracerOptions& o) {
             o.globalIllumination = 1;
             o.giSamples = 2;
         }},
        {"half-height fields", [](zRaytracerOptions& o) { o.interlaced = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zRaytracerOptions options;
        c.set(options);
        const Traced one = TraceRoom(options, 1, 61, 40);
        // The trees are built while the frame is traced, once each.
        EXPECT_NE(one.log.find("Building bounding interval hierarchy BIH..."), std::string::npos);
        ASSERT_FALSE(one.bytes.empty());
        for (u32 threads : {2u, 5u}) {
            SCOPED_TRACE(threads);
            const Traced many = TraceRoom(options, threads, 61, 40);
            EXPECT_TRUE(many.bytes == one.bytes);
            EXPECT_EQ(many.log, one.log);
            EXPECT_EQ(many.rays, one.rays);
            EXPECT_EQ(many.reports, one.reports);
        }
    }
}

// Four identical slivers at z = 4 between the frame's column 20 and its
// sub-samples at 20.25 (40 x 40): only the refinement of column 20, on the
// edge of a wall that ends between columns 20 and 21, meets them. A far
// quad, never reached, splits the scene tree so that the slivers' leaf is
// their box. Their trees are built in the antialiasing pass, in one
// thread's order, however many threads trace.
struct Slivers : RaytraceScene {
    Slivers() {
        Add(Quad(-3.0f, 0.078125f, -1.9f, 1.9f, 5.0f, zVector(0.8f, 0.4f, 0.2f)));
        Add(Quad(10.0f, 11.0f, -1.9f, 1.9f, 5.0f, zVector(1, 1, 1)));
        for (int i = 0; i < 4; ++i)
            Add(Quad(0.0125f, 0.01875f, -1.9f, 1.9f, 4.0f, zVector(0.1f, 0.9f, 0.1f)));
        Directional(zVector(0, 0, 1), 1.0f, 1);
    }
};

TEST(RaytraceFrame, TreesFirstMetByTheRefinementBuildInOneThreadsOrder) {
    const char* building = "Building bounding interval hierarchy BIH...";
    zRaytracerOptions plain;
    plain.antialiasing = 0;
    Slivers withoutRefinement;
    // The two scene trees and the wall's.
    EXPECT_EQ(CountOf(TraceScene(withoutRefinement, plain, 1, 40, 40).log, building), 3u);
    for (bool halfRows : {false, true}) {
        SCOPED_TRACE(halfRows);
        zRaytracerOptions options;
        options.interlaced = halfRows ? 1 : 0;
        Slivers first;
        const Traced one = TraceScene(first, options, 1, 40, 40);
        EXPECT_EQ(CountOf(one.log, building), 7u);
        for (u32 threads : {2u, 5u}) {
            SCOPED_TRACE(threads);
            Slivers again;
            const Traced many = TraceScene(again, options, threads, 40, 40);
            EXPECT_TRUE(many.bytes == one.bytes);
            EXPECT_EQ(many.log, one.log);
            EXPECT_EQ(many.rays, one.rays);
            EXPECT_EQ(many.reports, one.reports);
        }
    }
}

TEST(RaytraceFrame, AFrameWhoseTreesAreBuiltEqualsTheFirstFrame) {
    Room room;
    zRaytracer raytracer;
    raytracer.SetThreadCount(4);
    zPicture first, second;
    ASSERT_TRUE(Render(raytracer, room, first, 40, 30));
    ASSERT_TRUE(Render(raytracer, room, second, 40, 30));
    ASSERT_EQ(first.GetWidth(), second.GetWidth());
    EXPECT_TRUE(std::equal(first.GetPixels(), first.GetPixels() + 40 * 30 * 4, second.GetPixels()));
}

TEST(RaytraceFrame, AbortOnSeveralThreadsLeavesTheRowsAfterTheStopUntraced) {
    RaytraceScene s;
    s.Wall();
    s.Directional(zVector(0, 0, 1));
    zRaytracer raytracer;
    raytracer.SetThreadCount(4);
    raytracer.SetProgressCallback(
        [](const zRaytraceProgress&, void* user) { static_cast<zRaytracer*>(user)->Abort(); }, &raytracer);
    zPicture picture;
    ASSERT_TRUE(Render(raytracer, s, picture, 8, 8));
    EXPECT_EQ(raytracer.GetRayCount(), 8u);
    for (u32 x = 0; x < 8; ++x) {
        EXPECT_TRUE(Near(PixelAt(picture, x, 0), Wall));
        for (u32 y = 1; y < 8; ++y)
            EXPECT_TRUE(Near(PixelAt(picture, x, y), {0, 0, 0, 255}));
    }
}

} // namespace
