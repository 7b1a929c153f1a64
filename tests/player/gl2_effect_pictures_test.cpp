// "gl2" effects held against what they mean, on a crate standing on a floor
// (data/gl2_effects/): shadow maps against the raytracer's shadows of the same
// scene; ambient occlusion, the Gaussian blur and the volumetric light against
// a computation on the "gl2" frame drawn without them; a light's fade by the
// camera's distance against the light unfaded; the lit frame copied into
// "attr3_map" as the debug views show it. The player runs in a
// fresh folder on SDL's offscreen driver; the script grabs its fifth frame.
// Every frame, and every computed reference, stays as a PNG file in
// gl2_effect_pictures/ of the build's tests folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace {

constexpr uint32_t Width = 160, Height = 120;
const std::filesystem::path SceneFolder = std::filesystem::path(ZE_TEST_DATA) / "gl2_effects";

// RGB rows, top first, channels 0..255.
struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<double> rgb;
    const double* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
    double* At(uint32_t x, uint32_t y) { return &rgb[(size_t(y) * width + x) * 3]; }
    double Luma(uint32_t x, uint32_t y) const {
        const double* p = At(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
};

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An uncompressed 24- or 32-bit TGA; empty when it is not one.
Frame ReadTga(const std::string& bytes) {
    Frame frame;
    if (bytes.size() < 18 || bytes[1] != 0 || bytes[2] != 2) return frame;
    const uint32_t width = uint8_t(bytes[12]) | uint32_t(uint8_t(bytes[13])) << 8;
    const uint32_t height = uint8_t(bytes[14]) | uint32_t(uint8_t(bytes[15])) << 8;
    const uint32_t step = uint8_t(bytes[16]) / 8;
    const bool topFirst = (uint8_t(bytes[17]) & 0x20) != 0;
    const size_t start = 18 + uint8_t(bytes[0]);
    if ((step != 3 && step != 4) || bytes.size() < start + size_t(width) * height * step) return frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t row = topFirst ? y : height - 1 - y;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + (size_t(row) * width + x) * step;
            double* p = frame.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(bytes[at + 2 - c]);
        }
    }
    return frame;
}

// Keeps a frame as gl2_effect_pictures/<name>.png (through a TGA and the
// project's converter).
void KeepPicture(const Frame& frame, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / "gl2_effect_pictures";
    std::filesystem::create_directories(folder);
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(frame.width & 0xFF), tga[13] = char(frame.width >> 8);
    tga[14] = char(frame.height & 0xFF), tga[15] = char(frame.height >> 8);
    tga[16] = 24, tga[17] = 0x20;
    for (size_t at = 0; at < frame.rgb.size(); at += 3)
        for (int c = 2; c >= 0; --c)
            tga += char(uint8_t(std::lround(std::clamp(frame.rgb[at + size_t(c)], 0.0, 255.0))));
    const std::filesystem::path source = folder / (name + ".tga");
    std::ofstream(source, std::ios::binary).write(tga.data(), std::streamsize(tga.size()));
    const std::string command = "python3 '" + std::string(ZE_PICTURE_TO_PNG) + "' '" + source.string() + "' '" +
                                (folder / (name + ".png")).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(source);
}

// What a row puts into the scene (crate_on_floor.zms) and the renderer's settings.
struct Settings {
    std::string camera; // more children of the camera's <Item>
    std::string light;  // children of <Light>
    std::string config; // more keys of small.cfg
};

std::string Replaced(std::string text, const std::string& marker, const std::string& value) {
    const size_t at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

// The frame the player makes of the scene: "gl2"'s fifth, grabbed by the
// script, or the raytracer's first. Kept as <name>.png; empty on failure.
Frame Draw(const std::string& name, const Settings& settings, bool raytraced) {
    SCOPED_TRACE(name);
    TemporaryDirectory run{"gl2_effect", false};
    EXPECT_FALSE(run.Path().empty());
    if (run.Path().empty()) return Frame();
    for (const char* file : {"crate.zge", "floor.zge", "shot.nut"})
        std::filesystem::copy_file(SceneFolder / file, run.Path() / file);
    const std::string scene = Replaced(Replaced(ReadBytes(SceneFolder / "crate_on_floor.zms"), "@CAMERA@",
                                                settings.camera),
                                       "@LIGHT@", settings.light);
    std::ofstream(run.Path() / "scene.zms") << scene;
    std::ofstream(run.Path() / "small.cfg") << "<ZML=1.0> <Width=" << Width << "> <Height=" << Height << ">"
                                            << settings.config << "\n";
    // The GL driver's own allocations are still held at exit: no leak check
    // on "gl2" runs.
    const std::string arguments = raytraced ? "-r none -R frames -Raa 1 -time_live 30" : "-r gl2 -time_live 60";
    const std::string command = "cd '" + run.Path().string() +
                                "' && mkdir -p frames && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "ALSOFT_DRIVERS=null ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" '" +
                                std::string(ZE_PLAYER) + "' scene.zms -m none -C small.cfg " + arguments +
                                " > console.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string console = ReadBytes(run.Path() / "console.txt");
    EXPECT_EQ(status, 0) << command << "\n" << console;
    const Frame frame = ReadTga(ReadBytes(run.Path() / (raytraced ? "frames/out_00000.tga" : "grabbed.tga")));
    EXPECT_EQ(frame.width, Width) << console;
    EXPECT_EQ(frame.height, Height) << console;
    if (frame.width != Width || frame.height != Height) return Frame();
    KeepPicture(frame, name);
    return frame;
}

// A part of the frame in pixels, right and bottom excluded.
struct Region {
    const char* name;
    uint32_t x0, y0, x1, y1;
};

// ---- Shadow maps against the raytracer's shadows ----------------------------

// A pixel the light's shadow darkens: by a fifth and 12 levels at least.
std::vector<bool> ShadowedPixels(const Frame& lit, const Frame& shadowed) {
    std::vector<bool> mask(size_t(Width) * Height);
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            const double before = lit.Luma(x, y), after = shadowed.Luma(x, y);
            mask[size_t(y) * Width + x] = after < before * 0.8 && after < before - 12.0;
        }
    return mask;
}

struct ShadowRow {
    std::string id;
    std::string light; // without its shadow mode
};

void PrintTo(const ShadowRow& row, std::ostream* out) {
    *out << row.id;
}

class Gl2Shadows : public ::testing::TestWithParam<ShadowRow> {};

// The raytracer's shadow pixels are shadowed by "gl2" too (95 % of them at
// least), and its lit pixels stay lit (no acne: at most 2 % of them,
// boundary pixels included, turn dark).
TEST_P(Gl2Shadows, MapsShadowWhatTheRaytracerShadows) {
    const ShadowRow& row = GetParam();
    const std::string config = "<ShadowMapping=True><LinearShadow=True>";
    const Settings plain{"", row.light, config}, shadowed{"", row.light + "<Shadow=\"Map\">", config};
    const Frame tracedLit = Draw("shadow_" + row.id + "_raytraced_unshadowed", plain, true);
    const Frame tracedShadow = Draw("shadow_" + row.id + "_raytraced", shadowed, true);
    const Frame drawnLit = Draw("shadow_" + row.id + "_gl2_unshadowed", plain, false);
    const Frame drawnShadow = Draw("shadow_" + row.id + "_gl2", shadowed, false);
    ASSERT_FALSE(tracedLit.rgb.empty() || tracedShadow.rgb.empty() || drawnLit.rgb.empty() ||
                 drawnShadow.rgb.empty());
    const std::vector<bool> traced = ShadowedPixels(tracedLit, tracedShadow);
    const std::vector<bool> drawn = ShadowedPixels(drawnLit, drawnShadow);
    size_t shadow = 0, agreed = 0, lit = 0, acne = 0;
    for (size_t at = 0; at < traced.size(); ++at) {
        shadow += traced[at];
        agreed += traced[at] && drawn[at];
        lit += !traced[at];
        acne += !traced[at] && drawn[at];
    }
    ASSERT_GT(shadow, size_t(Width * Height / 100)) << "the raytracer shows no shadow";
    EXPECT_GE(double(agreed), 0.95 * double(shadow)) << agreed << " of " << shadow << " shadow pixels";
    EXPECT_LE(double(acne), 0.02 * double(lit)) << acne << " of " << lit << " lit pixels turn dark";
}

INSTANTIATE_TEST_SUITE_P(
    Lights, Gl2Shadows,
    ::testing::Values(
        // Long shadows toward the camera's right.
        ShadowRow{"Parallel", "<Type=\"Parallel\"><Item=<Rotation=<X=0.55><Y=2.5><Z=0.0>>><ShadowRange=40.0>"},
        ShadowRow{"Spot", "<Type=\"Spot\"><Item=<Position=<X=-2.0><Y=3.0><Z=2.5>><Rotation=<X=0.75><Y=2.47><Z=0.0>>>"
                          "<Range=100.0><ConeAngle=0.7><EdgeAngle=0.1>"},
        ShadowRow{"Point", "<Type=\"Point\"><Item=<Position=<X=-2.0><Y=3.0><Z=2.5>>><Range=100.0>"}),
    [](const ::testing::TestParamInfo<ShadowRow>& info) { return info.param.id; });

// ---- Effects against the plain "gl2" frame ----------------------------------

// The floor and the crate lit from above the camera's left by a parallel light.
const std::string SunLight = "<Type=\"Parallel\"><Item=<Rotation=<X=0.9><Y=0.6><Z=0.0>>>";

std::string Describe(const char* what, double value) {
    std::ostringstream out;
    out << what << " " << value;
    return out.str();
}

// The ratio of the effect's luma to the plain one over a region: its mean and
// its deviation.
struct RatioStatistics {
    double mean = 0.0, deviation = 0.0;
};

RatioStatistics LumaRatio(const Frame& plain, const Frame& changed, const Region& region) {
    std::vector<double> ratios;
    for (uint32_t y = region.y0; y < region.y1; ++y)
        for (uint32_t x = region.x0; x < region.x1; ++x)
            ratios.push_back(changed.Luma(x, y) / std::max(plain.Luma(x, y), 1.0));
    RatioStatistics statistics;
    for (double ratio : ratios)
        statistics.mean += ratio / double(ratios.size());
    for (double ratio : ratios)
        statistics.deviation += (ratio - statistics.mean) * (ratio - statistics.mean) / double(ratios.size());
    statistics.deviation = std::sqrt(statistics.deviation);
    return statistics;
}

// Ambient occlusion darkens the crease where the crate's front face meets
// the floor, keeps the open floor and the crate's flat faces as they were
// (90 % of their brightness at least) and leaves no noise on them.
TEST(Gl2Effects, AmbientOcclusionDarkensTheCreaseAndKeepsFlatFaces) {
    const Frame plain = Draw("ssao_plain", {"", SunLight, ""}, false);
    const Frame occluded = Draw("ssao", {"<Registry=<PostProcess=<SSAO>>>", SunLight, ""}, false);
    ASSERT_FALSE(plain.rgb.empty() || occluded.rgb.empty());
    for (const Region& flat : {Region{"open floor, front left", 8, 92, 48, 116},
                               Region{"open floor, right of the crate", 112, 60, 152, 80},
                               Region{"crate's front face", 70, 46, 90, 60}}) {
        SCOPED_TRACE(flat.name);
        const RatioStatistics ratio = LumaRatio(plain, occluded, flat);
        EXPECT_GE(ratio.mean, 0.9);
        EXPECT_LE(ratio.deviation, 0.02) << "noise";
    }
    const RatioStatistics crease = LumaRatio(plain, occluded, {"crease before the crate", 70, 75, 90, 78});
    EXPECT_LE(crease.mean, 0.85) << Describe("crease keeps", crease.mean);
}

// A Gaussian of the frame, deviation half the radius, edges clamped: what
// the blur means, computed exactly.
Frame GaussianOf(const Frame& frame, double radius) {
    const double deviation = radius * 0.5;
    const int reach = int(std::ceil(deviation * 4.0));
    std::vector<double> weights(size_t(2 * reach + 1));
    double total = 0.0;
    for (int i = -reach; i <= reach; ++i)
        total += weights[size_t(i + reach)] = std::exp(-0.5 * i * i / (deviation * deviation));
    auto pass = [&](const Frame& in, int dx, int dy) {
        Frame out = in;
        for (uint32_t y = 0; y < in.height; ++y)
            for (uint32_t x = 0; x < in.width; ++x) {
                double sum[3] = {0.0, 0.0, 0.0};
                for (int i = -reach; i <= reach; ++i) {
                    const uint32_t sx = uint32_t(std::clamp(int(x) + i * dx, 0, int(in.width) - 1));
                    const uint32_t sy = uint32_t(std::clamp(int(y) + i * dy, 0, int(in.height) - 1));
                    for (int c = 0; c < 3; ++c)
                        sum[c] += in.At(sx, sy)[c] * weights[size_t(i + reach)];
                }
                for (int c = 0; c < 3; ++c)
                    out.At(x, y)[c] = sum[c] / total;
            }
        return out;
    };
    return pass(pass(frame, 1, 0), 0, 1);
}

double MeanDifference(const Frame& a, const Frame& b, const std::vector<bool>& counted) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t pixel = 0; pixel < counted.size(); ++pixel) {
        if (!counted[pixel]) continue;
        for (size_t c = 0; c < 3; ++c)
            sum += std::fabs(a.rgb[pixel * 3 + c] - b.rgb[pixel * 3 + c]);
        count += 3;
    }
    return count ? sum / double(count) : 0.0;
}

// The blur of radius 12 is the plain frame's exact Gaussian within 3 levels
// on average: over the whole frame, and over the pixels the blur changes
// (by more than 4 levels), where stepped copies of the edges would show.
TEST(Gl2Effects, GaussianBlurIsTheExactGaussianOfThePlainFrame) {
    const Frame plain = Draw("blur_plain", {"", SunLight, ""}, false);
    const Frame blurred =
        Draw("blur", {"<Registry=<PostProcess=<GaussianBlur=<Radius=12.0>>>>", SunLight, ""}, false);
    ASSERT_FALSE(plain.rgb.empty() || blurred.rgb.empty());
    const Frame exact = GaussianOf(plain, 12.0);
    KeepPicture(exact, "blur_exact");
    std::vector<bool> everywhere(size_t(Width) * Height, true), changed(everywhere.size(), false);
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
            changed[size_t(y) * Width + x] = std::fabs(exact.Luma(x, y) - plain.Luma(x, y)) > 4.0;
    ASSERT_GT(std::count(changed.begin(), changed.end(), true), long(Width * Height / 20));
    EXPECT_LT(MeanDifference(blurred, exact, everywhere), 3.0) << "whole frame";
    EXPECT_LT(MeanDifference(blurred, exact, changed), 3.0) << "where the blur changes the frame";
}

// What a light adds to the frame (over the same frame with the light at
// intensity 0), as a share of what it adds unfaded: luma summed over the
// frame.
double AddedShare(const Frame& unlit, const Frame& lit, const Frame& unfaded) {
    double added = 0.0, full = 0.0;
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            added += lit.Luma(x, y) - unlit.Luma(x, y);
            full += unfaded.Luma(x, y) - unlit.Luma(x, y);
        }
    EXPECT_GT(full, 20.0 * Width * Height / 100.0) << "the light adds too little to compare";
    return full > 0.0 ? added / full : 0.0;
}

// A point light over the crate, 6.61 units from the camera: its clip
// distance is the margin after its range. It fades out as the camera's
// distance goes from its range to range + margin (here under 50 units), and
// is whole while the camera stands within its range.
TEST(Gl2Effects, LightFadesByTheCamerasDistanceAndNeverWithinItsRange) {
    const double distance = std::sqrt(1.2 * 1.2 + 6.5 * 6.5);
    auto light = [](const char* range, const char* rest) {
        return std::string("<Type=\"Point\"><Item=<Position=<X=0.0><Y=2.0><Z=0.0>>><Range=") + range + ">" + rest;
    };
    const Frame unlit = Draw("fade_unlit", {"", light("5.0", "<DiffuseIntensity=0.0>"), ""}, false);
    const Frame whole5 = Draw("fade_range5_unfaded", {"", light("5.0", "<ClipDistance=1000.0>"), ""}, false);
    const Frame beyond = Draw("fade_range5_margin0", {"", light("5.0", "<ClipDistance=0.0>"), ""}, false);
    const Frame fading = Draw("fade_range5_margin3", {"", light("5.0", "<ClipDistance=3.0>"), ""}, false);
    const Frame whole10 =
        Draw("fade_range10_unfaded", {"", light("10.0", "<ClipDistance=1000.0>"), ""}, false);
    const Frame within = Draw("fade_range10_margin0", {"", light("10.0", "<ClipDistance=0.0>"), ""}, false);
    ASSERT_FALSE(unlit.rgb.empty() || whole5.rgb.empty() || beyond.rgb.empty() || fading.rgb.empty() ||
                 whole10.rgb.empty() || within.rgb.empty());
    EXPECT_NEAR(AddedShare(unlit, beyond, whole5), 0.0, 0.02) << "camera beyond range + margin";
    EXPECT_NEAR(AddedShare(unlit, fading, whole5), 1.0 - (distance - 5.0) / 3.0, 0.04)
        << "camera in the fade";
    EXPECT_NEAR(AddedShare(unlit, within, whole10), 1.0, 0.02) << "camera within the range";
}

// Mean luma over a region.
double MeanLuma(const Frame& frame, const Region& region) {
    double sum = 0.0;
    for (uint32_t y = region.y0; y < region.y1; ++y)
        for (uint32_t x = region.x0; x < region.x1; ++x)
            sum += frame.Luma(x, y);
    return sum / double((region.x1 - region.x0) * (region.y1 - region.y0));
}

// "EnableDebug" shows "attr3_map" at half size in the middle of the frame
// (device coordinates -0.3 .. 0.2 across, -0.2 .. 0.3 up). It holds the
// g-buffer's self illumination (black here), unless "FramebufferAsTexture"
// copies the lit frame into it: then it shows the frame, as bright on
// average as the whole frame drawn without the debug views.
TEST(Gl2Effects, FramebufferAsTextureShowsTheLitFrameInTheAttr3View) {
    const Frame plain = Draw("attr3_plain", {"", SunLight, ""}, false);
    const Frame kept = Draw("attr3_debug", {"", SunLight, "<EnableDebug=True>"}, false);
    const Frame copied =
        Draw("attr3_debug_copied", {"", SunLight, "<EnableDebug=True><FramebufferAsTexture=True>"}, false);
    ASSERT_FALSE(plain.rgb.empty() || kept.rgb.empty() || copied.rgb.empty());
    const Region view{"attr3 view", 60, 46, 92, 68};
    const double frameMean = MeanLuma(plain, {"frame", 0, 0, Width, Height});
    EXPECT_LT(MeanLuma(kept, view), 3.0);
    EXPECT_NEAR(MeanLuma(copied, view), frameMean, 0.15 * frameMean);
}

// The camera stands inside the default volumetric light's ball (range 8)
// around a white point light. Through each background pixel the haze adds
// the light it scatters over the ray's segment inside the ball: with the
// density 1 - d / range and the thickness the optical depth through the
// middle, the picture behind shows through exp(-depth) and white covers the
// rest. Pixels next to the crate or the floor are left out (the effect is
// drawn at half size).
TEST(Gl2Effects, VolumetricLightAroundTheCameraAddsTheHazeInFront) {
    struct Place {
        double x, y, z;
    };
    const Place camera{0.0, 3.2, -6.5}, light{1.0, 1.5, -4.0};
    const double pitch = 0.42, zoom = 3.2, range = 8.0, thickness = 1.0;
    std::ostringstream place;
    place << "<Type=\"Point\"><Item=<Position=<X=" << light.x << "><Y=" << light.y << "><Z=" << light.z
          << ">>><Range=100.0>";
    const Frame plain = Draw("volumetric_plain", {"", place.str(), ""}, false);
    const Frame hazy = Draw("volumetric", {"", place.str() + "<Volumetric>", ""}, false);
    ASSERT_FALSE(plain.rgb.empty() || hazy.rgb.empty());

    const double* background = plain.At(0, 0);
    std::vector<bool> sky(size_t(Width) * Height, false);
    for (uint32_t y = 2; y + 2 < Height; ++y)
        for (uint32_t x = 2; x + 2 < Width; ++x) {
            bool open = true;
            for (uint32_t v = y - 2; v <= y + 2; ++v)
                for (uint32_t u = x - 2; u <= x + 2; ++u)
                    for (int c = 0; c < 3; ++c)
                        open = open && plain.At(u, v)[c] == background[c];
            sky[size_t(y) * Width + x] = open;
        }
    ASSERT_GT(std::count(sky.begin(), sky.end(), true), long(Width * Height / 20)) << "no open sky";

    Frame expected = plain;
    const double forward[3] = {0.0, -std::sin(pitch), std::cos(pitch)}, up[3] = {0.0, std::cos(pitch), std::sin(pitch)};
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x) {
            if (!sky[size_t(y) * Width + x]) continue;
            // The camera's ray through the pixel's centre.
            const double across = (2.0 * (x + 0.5) / Width - 1.0) * (double(Width) / Height) / zoom;
            const double upward = (1.0 - 2.0 * (y + 0.5) / Height) / zoom;
            double ray[3];
            for (int a = 0; a < 3; ++a)
                ray[a] = (a == 0 ? across : 0.0) + upward * up[a] + forward[a];
            const double length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
            double depth = 0.0;
            constexpr int Steps = 4000;
            const double step = 2.0 * range / Steps;
            for (int i = 0; i < Steps; ++i) {
                const double t = (i + 0.5) * step;
                const double dx = camera.x + ray[0] / length * t - light.x;
                const double dy = camera.y + ray[1] / length * t - light.y;
                const double dz = camera.z + ray[2] / length * t - light.z;
                depth += std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy + dz * dz) / range) * step;
            }
            const double shown = std::exp(-depth * thickness / range);
            double* p = expected.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = p[c] * shown + 255.0 * (1.0 - shown);
        }
    KeepPicture(expected, "volumetric_expected");
    EXPECT_LT(MeanDifference(hazy, expected, sky), 3.0);
}

} // namespace
