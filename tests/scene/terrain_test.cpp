/*
 * Checks zTerrain and the managed terrain zMTerrain. It covers loading, saving and validating the
 * sample grid, mapping world positions to samples and texels, normals, smoothing, the quadtree and
 * its patch geometry, drawing passes, the "Terrain" tag and scene round trips. Each test runs in
 * TerrainTest, which gives it a fresh temporary directory on the file search path, so files
 * written there by Write or WritePicture load by bare name. Grid and Flat replace the fixture's
 * terrain with one loaded from a raw file of samples, and At reads stored samples back through the
 * row stride. The tests expect the stored grid to hold one extra column and one extra row that
 * repeat the last real ones, heights equal to samples over twenty, and rows that run along
 * negative z.
 */
#include "scene/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "io/file_road.h"
#include "markup/meta_tag.h"
#include "markup/reader.h"
#include "physics/physic_item.h"
#include "picture/tga.h"
#include "render/geometry.h"
#include "render/texture.h"
#include "scene/camera.h"
#include "tests/scene/scene_file_fixture.h"

namespace {

// Raw little-endian samples, row by row.
std::string RawSamples(const std::vector<i16>& samples) {
    // Each sample is cast to u16 first so a negative value keeps its two's-complement bits: -2
    // becomes 0xFFFE and is written as 0xFE then 0xFF. Two bytes per sample means a 4 by 4 grid
    // needs 32 bytes.
    std::string bytes;
    for (i16 sample : samples) {
        bytes += static_cast<char>(static_cast<u16>(sample) & 0xff);
        bytes += static_cast<char>(static_cast<u16>(sample) >> 8);
    }
    return bytes;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// State for RecordName, the callback the tests install on the engine: CalledWith receives the name
// the engine passed, and LastName, when not null, replaces that name, which the tests then expect
// the engine to load.
const char* LastName = nullptr;
std::string CalledWith;
void RecordName(zString& name) {
    // A null string is recorded as empty so later comparisons never read a null pointer.
    CalledWith = name.CStr() ? name.CStr() : "";
    if (LastName) name.Set(LastName);
}

class TerrainTest : public SceneFileFixture {
  public:
    void SetUp() override {
        SceneFileFixture::SetUp();
        // The process id plus this static counter gives each test its own directory, so files left
        // by one test or by another process are not found through the search path.
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("ze_terrain_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        // Putting the directory on the search path is what lets height files, pictures and ZML
        // documents be found by bare name.
        FileSystemAddSearchPath(dir.string().c_str());
        // Callback names and the missing-resource flag outlive a test, so each test starts with
        // them clear.
        CalledWith.clear();
        LastName = nullptr;
        ClearMissingResourceFlag();
    }
    void TearDown() override {
        // The terrain was made with a pointer to the fixture's engine, so it is destroyed before
        // the fixture's own teardown runs.
        terrain.reset();
        SceneFileFixture::TearDown();
        std::filesystem::remove_all(dir);
        ClearMissingResourceFlag();
    }
    // Binary mode writes the bytes exactly, replacing any earlier file of that name.
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // A 32-bit picture of that size, every pixel's red at red (0..255).
    void WritePicture(const char* name, u32 width, u32 height, u8 red = 0) {
        zPicture picture;
        // Only the first byte of each 4-byte pixel is set; the loop steps through the buffer by
        // whole pixels.
        ASSERT_TRUE(picture.Allocate(width, height, PixelFormatRGBA8));
        for (u64 at = 0; at < picture.GetBufferSize(); at += 4)
            picture.GetPixels()[at] = red;
        ASSERT_TRUE(SaveTGA(Path(name).c_str(), picture));
    }
    // A W x H grid at one sample per unit, loaded from samples.
    zTerrain& Grid(i32 columns, i32 rows, const std::vector<i16>& samples) {
        terrain.reset(new zTerrain(&engine));
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function returning a
        // reference; a failure is recorded and the test goes on with whatever grid exists.
        EXPECT_TRUE(terrain->AllocateHeightmap(columns, rows, 1.0f));
        // The file is always grid.raw, so each call overwrites it, and a test may reload it after
        // reallocating.
        Write("grid.raw", RawSamples(samples));
        EXPECT_TRUE(terrain->LoadHeightmap("grid.raw"));
        return *terrain;
    }
    zTerrain& Flat(i32 columns, i32 rows) {
        // The count is computed in size_t so columns times rows cannot overflow int.
        return Grid(columns, rows, std::vector<i16>(size_t(columns) * size_t(rows), 0));
    }
    i16 At(const zTerrain& grid, i32 column, i32 row) const {
        // Rows are stepped by the stride, not the column count: a 4-column grid has stride 5, so
        // column 4 of row 2 is index 2 * 5 + 4 = 14.
        return grid.GetHeights()[size_t(row) * size_t(grid.GetRowStride()) + size_t(column)];
    }
    bool ParseTerrain(zTerrain& into, const std::string& text) {
        // The ZML header is prepended so callers pass only the tag.
        Write("t.zml", "<ZML=1.0>\n" + text + "\n");
        zMetafile document;
        if (!LoadMetafileFromFile("t.zml", document)) return false;
        zLinkedListIterator iterator{};
        // A zeroed iterator starts at the first root, so ParseTag gets the tag just written; a
        // document that fails to load returns false before any parsing.
        return into.ParseTag(&document, document.GetNextRoot(iterator));
    }

    // Per-test temporary directory, also on the search path.
    std::filesystem::path dir;
    // Made by Grid or Flat and reset in TearDown.
    std::unique_ptr<zTerrain> terrain;
};

// ---- Height files -----------------------------------------------------------

TEST_F(TerrainTest, HeightFileFillsTheGridAndItsExtraColumnAndRow) {
    // Samples run -700, -600 … 800, so every position holds a different value and both signs
    // occur.
    std::vector<i16> samples(16);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<i16>(i * 100 - 700);
    zTerrain& grid = Grid(4, 4, samples);
    EXPECT_EQ(log.Text(), "");
    for (i32 row = 0; row < 4; ++row) {
        for (i32 column = 0; column < 4; ++column)
            EXPECT_EQ(At(grid, column, row), samples[size_t(row * 4 + column)]);
        // The extra column, index 4, repeats column 3 of the same row.
        EXPECT_EQ(At(grid, 4, row), samples[size_t(row * 4 + 3)]) << "extra column of row " << row;
    }
    // The extra row repeats the last one, its extra sample included.
    for (i32 column = 0; column <= 4; ++column)
        EXPECT_EQ(At(grid, column, 4), At(grid, column, 3)) << column;
    // At one sample per unit, 4 real samples span 4 units; the extra column and row add nothing.
    EXPECT_FLOAT_EQ(grid.GetWorldWidth(), 4.0f);
    EXPECT_FLOAT_EQ(grid.GetWorldDepth(), 4.0f);
}

TEST_F(TerrainTest, HeightFileOfTheWrongSizeKeepsThePreviousSamples) {
    zTerrain& grid = Grid(4, 4, std::vector<i16>(16, 37));
    // 30 bytes is one sample short of the 32 a 4 by 4 grid needs.
    Write("short.raw", std::string(30, '\x01'));
    // A wrong-sized file still returns true: it is only logged, and the previous 37s remain
    // everywhere, extra row and column included.
    EXPECT_TRUE(grid.LoadHeightmap("short.raw"));
    EXPECT_EQ(log.Text(), "[*] Corrupt heightmap data in short.raw, incorrect data size.\n");
    for (i32 row = 0; row <= 4; ++row)
        for (i32 column = 0; column <= 4; ++column)
            EXPECT_EQ(At(grid, column, row), 37);
}

TEST_F(TerrainTest, MissingHeightFileIsAFailure) {
    zTerrain& grid = Flat(4, 4);
    // A file absent from the search path returns false, unlike a wrong-sized one.
    EXPECT_FALSE(grid.LoadHeightmap("nowhere.raw"));
    EXPECT_EQ(log.Text(), "[!] Failed to locate 'nowhere.raw' on the search path.\n");
}

TEST_F(TerrainTest, HeightmapSizesOutsideTheLimitsAreRefused) {
    const f32 infinity = std::numeric_limits<f32>::infinity();
    // Each case breaks one limit: a zero or negative count, 16385 columns, a huge row count, or a
    // ppm that is zero, negative, NaN or infinite.
    struct Case {
        i32 columns, rows;
        f32 ppm;
    } cases[] = {{0, 4, 1.0f},      {4, -1, 1.0f},   {-65536, -65536, 1.0f}, {16385, 4, 1.0f},
                 {4, 0x7fffffff, 1.0f}, {4, 4, 0.0f}, {4, 4, -2.0f},          {4, 4, std::nanf("")},
                 {4, 4, infinity}};
    for (const Case& c : cases) {
        zTerrain grid(&engine);
        // A valid grid is made first so each case also shows that a refused size discards the
        // earlier grid.
        ASSERT_TRUE(grid.AllocateHeightmap(4, 4, 1.0f));
        log.Reset();
        EXPECT_FALSE(grid.AllocateHeightmap(c.columns, c.rows, c.ppm)) << c.columns << " " << c.rows;
        // rfind at position 0 checks only that the log starts with this prefix; the sizes after it
        // are not compared.
        EXPECT_EQ(log.Text().rfind("[!] Invalid terrain heightmap size (", 0), 0u) << log.Text();
        EXPECT_EQ(grid.GetHeights(), nullptr);
        EXPECT_EQ(grid.GetSamplesAcross(), 0);
        EXPECT_EQ(grid.GetWorldWidth(), 0.0f);
        // With no grid, GetHeight returns 0 for a position that was inside the old one.
        EXPECT_EQ(grid.GetHeight(zVector(0.5f, 0.0f, -0.5f, 1.0f)), 0.0f);
    }
    zTerrain widest(&engine);
    // 16384 columns is accepted; at 0.5 ppm each sample spans 2 units, so the width is 16384 * 2 =
    // 32768.
    EXPECT_TRUE(widest.AllocateHeightmap(16384, 1, 0.5f));
    EXPECT_FLOAT_EQ(widest.GetWorldWidth(), 32768.0f);
    EXPECT_FLOAT_EQ(widest.GetUnitsPerSample(), 2.0f);
}

TEST_F(TerrainTest, SavedHeightFileHoldsTheGridWithoutItsExtraColumn) {
    // Both i16 extremes and a negative check that sign and byte order survive the round trip.
    std::vector<i16> samples = {1, -2, 300, 4, -32768, 32767};
    zTerrain& grid = Grid(3, 2, samples);
    const std::string out = Path("saved.raw");
    ASSERT_TRUE(grid.SaveHeightmap(out.c_str()));
    // The saved file holds only the 3 by 2 real samples in row order, byte for byte what was
    // loaded.
    EXPECT_EQ(ReadFile(out), RawSamples(samples));
    // A folder that does not exist fails the save, and so does a terrain with no grid.
    EXPECT_FALSE(grid.SaveHeightmap(Path("no/such/folder/x.raw").c_str()));
    zTerrain empty(&engine);
    EXPECT_FALSE(empty.SaveHeightmap(out.c_str()));
}

TEST_F(TerrainTest, PictureGivesTheHeightsOfItsRedChannel) {
    // The 8 by 8 picture is larger than the 4 by 4 grid, but with one red value everywhere only
    // the resulting value is checked, not which pixel feeds which sample.
    WritePicture("red.tga", 8, 8, 128);
    terrain.reset(new zTerrain(&engine));
    ASSERT_TRUE(terrain->AllocateHeightmap(4, 4, 1.0f));
    ASSERT_TRUE(terrain->LoadHeightmapFromPicture("red.tga", 0));
    // Red 128 of 255 is scaled to 256 and then by twenty: 128 / 255 * 256 = 128.50, times 20 =
    // 2570.04, truncated to 2570, a height of 128.5.
    const i16 expected = static_cast<i16>(static_cast<i32>(128.0f / 255.0f * 256.0f * 20.0f));
    for (i32 row = 0; row <= 4; ++row)
        for (i32 column = 0; column <= 4; ++column)
            EXPECT_EQ(At(*terrain, column, row), expected) << column << "," << row;
    EXPECT_FALSE(terrain->LoadHeightmapFromPicture("missing.tga", 0));
}

// ---- Heights, samples, texels -----------------------------------------------

TEST_F(TerrainTest, HeightAtAPositionIsItsSampleOverTwenty) {
    // Only column 1, row 2 is set; its 200 gives a height of 200 / 20 = 10.
    std::vector<i16> samples(16, 0);
    samples[2 * 4 + 1] = 200;
    zTerrain& grid = Grid(4, 4, samples);
    // At one sample per unit the column is in effect floor(x) and the row floor(-z), so (1.5,
    // -2.5), the corner (1.0, -2.0) and (1.99, -2.99) all land on column 1, row 2, whatever y is.
    // x = 2.0 moves to column 2; positive z or negative x falls off the grid; x = 4 and z = -4
    // reach the extra column and row, which are 0 here; NaN and huge values give 0.
    struct Case {
        zVector position;
        f32 height;
    } cases[] = {
        {zVector(1.5f, 0.0f, -2.5f, 1.0f), 10.0f},  {zVector(1.0f, 7.0f, -2.0f, 1.0f), 10.0f},
        {zVector(1.99f, 0.0f, -2.99f, 1.0f), 10.0f}, {zVector(2.0f, 0.0f, -2.5f, 1.0f), 0.0f},
        {zVector(1.5f, 0.0f, 0.5f, 1.0f), 0.0f},    {zVector(1.5f, 0.0f, 2.5f, 1.0f), 0.0f},
        {zVector(-0.5f, 0.0f, -2.5f, 1.0f), 0.0f},  {zVector(-3.5f, 0.0f, -2.5f, 1.0f), 0.0f},
        {zVector(4.0f, 0.0f, -2.5f, 1.0f), 0.0f},   {zVector(1.5f, 0.0f, -4.0f, 1.0f), 0.0f},
        {zVector(std::nanf(""), 0.0f, -2.5f, 1.0f), 0.0f}, {zVector(1e30f, 0.0f, -1e30f, 1.0f), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.GetHeight(c.position), c.height) << c.position.x << "," << c.position.z;
    i32 column = 0, row = 0;
    // WorldToSample uses the same mapping: x 3.5 gives column 3, and z -0.5 gives row 0.
    EXPECT_TRUE(grid.WorldToSample(zVector(3.5f, 0.0f, -0.5f, 1.0f), column, row));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 0);
}

TEST_F(TerrainTest, TexelOfAPosition) {
    zTerrain& grid = Flat(4, 4);
    zPicture texture;
    // For a 4-unit world and a 1024 by 512 texture, u = 1 / 4 * 1024 = 256, while v counts from
    // the far edge: (4 + z) / 4 * 512 = 3 / 4 * 512 = 384 for z = -1.
    ASSERT_TRUE(texture.Allocate(1024, 512, PixelFormatRGBA8));
    i32 u = 0, v = 0;
    EXPECT_TRUE(grid.WorldToTexel(zVector(1.0f, 0.0f, -1.0f, 1.0f), texture, u, v));
    EXPECT_EQ(u, 256);
    EXPECT_EQ(v, 384);
    // The far corner, x 0 and z -4, maps to texel (0, 0).
    EXPECT_TRUE(grid.WorldToTexel(zVector(0.0f, 0.0f, -4.0f, 1.0f), texture, u, v));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    // x = 4, positive z and negative x are all outside the texture and return false.
    EXPECT_FALSE(grid.WorldToTexel(zVector(4.0f, 0.0f, -1.0f, 1.0f), texture, u, v));
    EXPECT_FALSE(grid.WorldToTexel(zVector(1.0f, 0.0f, 0.5f, 1.0f), texture, u, v));
    EXPECT_FALSE(grid.WorldToTexel(zVector(-0.1f, 0.0f, -1.0f, 1.0f), texture, u, v));
}

// ---- Normals and smoothing --------------------------------------------------

TEST_F(TerrainTest, FlatGridHasUpNormals) {
    zTerrain& grid = Flat(4, 3);
    // With all-zero arguments every real sample gets a normal, as the loops below check.
    grid.ComputeNormals(0, 0, 0, 0);
    for (i32 row = 0; row < 3; ++row) {
        for (i32 column = 0; column < 4; ++column) {
            // Normals are three signed bytes per sample with the grid's stride, 5 for 4 columns;
            // straight up is (0, 127, 0).
            const i8* bytes = grid.GetNormals() + (size_t(row) * 5 + size_t(column)) * 3;
            EXPECT_EQ(bytes[0], 0);
            EXPECT_EQ(bytes[1], 127);
            EXPECT_EQ(bytes[2], 0);
        }
    }
    // GetNormal scales the bytes back so 127 becomes exactly 1, and sets w to 1.
    const zVector up = grid.GetNormal(2, 1);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(up.w, 1.0f);
}

TEST_F(TerrainTest, RampAlongTheColumnsTiltsTheNormals) {
    // Each column rises 20 samples, one height unit per unit across: a 45 degree slope.
    std::vector<i16> samples;
    for (i32 row = 0; row < 4; ++row)
        for (i32 column = 0; column < 4; ++column)
            samples.push_back(static_cast<i16>(20 * column));
    zTerrain& grid = Grid(4, 4, samples);
    grid.ComputeNormals(0, 0, 0, 0);
    // A 45 degree normal is (-1, 1, 0) / sqrt 2; times 127 that is 89.8, truncated to 89.
    const i8 tilt = static_cast<i8>(static_cast<i32>(127.0f / std::sqrt(2.0f)));
    for (i32 row = 0; row < 4; ++row) {
        // Column 3 is left out: its neighbour is the extra column, which repeats it.
        for (i32 column = 0; column < 3; ++column) {
            const i8* bytes = grid.GetNormals() + (size_t(row) * 5 + size_t(column)) * 3;
            EXPECT_EQ(bytes[0], -tilt);
            EXPECT_EQ(bytes[1], tilt);
            EXPECT_EQ(bytes[2], 0);
        }
    }
}

// The extra row used to stay as allocated, so the last row's normals read
// whatever it held.
TEST_F(TerrainTest, LastRowNormalsReadTheRepeatedRow) {
    std::vector<i16> samples;
    for (i32 row = 0; row < 4; ++row)
        for (i32 column = 0; column < 4; ++column)
            samples.push_back(static_cast<i16>(20 * row + 100));
    zTerrain& grid = Grid(4, 4, samples);
    // Heights rise one unit per row; the test expects row 3 to be flat because the extra row next
    // to it holds the same values.
    grid.ComputeNormals(0, 0, 0, 0);
    for (i32 column = 0; column < 4; ++column) {
        const i8* bytes = grid.GetNormals() + (size_t(3) * 5 + size_t(column)) * 3;
        EXPECT_EQ(bytes[1], 127) << column;
        EXPECT_EQ(bytes[2], 0) << column;
    }
}

TEST_F(TerrainTest, NormalsOverARectangleLeaveTheRestAlone) {
    std::vector<i16> samples;
    for (i32 row = 0; row < 4; ++row)
        for (i32 column = 0; column < 4; ++column)
            samples.push_back(static_cast<i16>(20 * column));
    zTerrain& grid = Grid(4, 4, samples);
    // Start column 1, row 1, 100 columns and 1 row: the columns are cut at the grid's edge, only
    // row 1 from column 1 on gets normals, and the rest keep a zero y.
    grid.ComputeNormals(1, 1, 100, 1);
    for (i32 row = 0; row < 4; ++row) {
        for (i32 column = 0; column < 4; ++column) {
            const bool inside = row == 1 && column >= 1;
            EXPECT_EQ(grid.GetNormal(column, row).y != 0.0f, inside) << column << "," << row;
        }
    }
    // A start of -5 with size 6 still covers column 0, row 0; column 99 is outside and gives a
    // zero y.
    grid.ComputeNormals(-5, -5, 6, 6);
    EXPECT_NE(grid.GetNormal(0, 0).y, 0.0f);
    EXPECT_EQ(grid.GetNormal(99, 0).y, 0.0f);
}

TEST_F(TerrainTest, SmoothingUpdatesInPlaceRowByRow) {
    // A single spike of 500 in the middle of a flat 5 by 5 grid.
    std::vector<i16> samples(25, 0);
    samples[2 * 5 + 2] = 500;
    zTerrain& grid = Grid(5, 5, samples);
    // One pass averages each interior sample with its four neighbours and writes it back at once,
    // so samples reached later see earlier results.
    grid.Smooth(1);
    // Left and upper neighbours are already 100 when the spike is reached:
    // (500 + 100 + 0 + 100 + 0) / 5.
    EXPECT_EQ(At(grid, 2, 2), 140);
    // Column 2, row 1 is reached before the spike with every other neighbour still 0: 500 / 5 =
    // 100; column 1, row 2 likewise.
    EXPECT_EQ(At(grid, 2, 1), 100);
    EXPECT_EQ(At(grid, 1, 2), 100);
    // Column 3, row 1 sees only its updated left neighbour at 100: 100 / 5 = 20.
    EXPECT_EQ(At(grid, 3, 1), 20);
    EXPECT_EQ(At(grid, 3, 2), 32); // (0 + 140 + 0 + 20 + 0) / 5
    // The border is not touched.
    EXPECT_EQ(At(grid, 2, 0), 0);
    EXPECT_EQ(At(grid, 0, 2), 0);
}

// ---- Quadtree, patches, drawing ---------------------------------------------

TEST_F(TerrainTest, QuadtreeDepthFollowsTheWidth) {
    // The root's step is the width over 64 in whole numbers: 63 gives 0 and no tree, 64 gives step
    // 1 with no children, 256 gives step 4.
    Flat(63, 63).BuildQuadtree();
    EXPECT_EQ(terrain->GetRoot(), nullptr);

    Flat(64, 64).BuildQuadtree();
    ASSERT_NE(terrain->GetRoot(), nullptr);
    EXPECT_EQ(terrain->GetRoot()->step, 1);
    for (const auto& child : terrain->GetRoot()->children)
        EXPECT_EQ(child, nullptr);

    Flat(256, 256).BuildQuadtree();
    const zTerrainNode* root = terrain->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->step, 4);
    // Children halve the step and the width, in this order of (x0, y0).
    const i32 corners[4][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (int index = 0; index < 4; ++index) {
        ASSERT_NE(root->children[index], nullptr);
        EXPECT_EQ(root->children[index]->step, 2);
        EXPECT_EQ(root->children[index]->x0, corners[index][0]);
        EXPECT_EQ(root->children[index]->y0, corners[index][1]);
        EXPECT_EQ(root->children[index]->width, 128);
    }
}

TEST_F(TerrainTest, NodeBoundsSpanTheSamplesAtItsStep) {
    std::vector<i16> samples(128 * 64, 40);
    samples[3 * 128 + 5] = 400;   // on no sample of the root's step 2
    samples[2 * 128 + 4] = -100;  // on one
    zTerrain& grid = Grid(128, 64, samples);
    // Reallocating at ppm 2 and reloading the same grid.raw gives a world of 128 / 2 = 64 by 64 /
    // 2 = 32 units; 128 columns over 64 give step 2.
    ASSERT_TRUE(grid.AllocateHeightmap(128, 64, 2.0f));
    ASSERT_TRUE(grid.LoadHeightmap("grid.raw"));
    grid.BuildQuadtree();
    const zTerrainNode* root = grid.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->step, 2);
    EXPECT_FLOAT_EQ(root->minimum.x, 0.0f);
    // The lowest height is -100 / 20 = -5; the 400 at column 5, row 3 lies off the step-2 samples
    // and is skipped, so the top is 40 / 20 = 2, not 20.
    EXPECT_FLOAT_EQ(root->minimum.y, -5.0f);
    // Rows run along negative z, so the 32-unit depth spans z from -32 to 0.
    EXPECT_FLOAT_EQ(root->minimum.z, -32.0f);
    EXPECT_FLOAT_EQ(root->maximum.x, 64.0f);
    EXPECT_FLOAT_EQ(root->maximum.y, 2.0f);
    EXPECT_FLOAT_EQ(root->maximum.z, 0.0f);
    const zVector centre = zTerrain::GetNodeCentre(*root);
    EXPECT_FLOAT_EQ(centre.x, 32.0f);
    EXPECT_FLOAT_EQ(centre.z, -16.0f);
    EXPECT_FLOAT_EQ(root->GetSpacing(), 0.5f);
}

TEST_F(TerrainTest, NodeGeometryIsAGridOfQuads) {
    std::vector<i16> samples(64 * 64, 0);
    samples[1 * 64 + 2] = 60;
    zTerrain& grid = Grid(64, 64, samples);
    grid.BuildQuadtree();
    // A node built by hand so its size and step can be chosen; x0 and y0 stay 0 from the empty
    // initializer.
    zTerrainNode root = {};
    root.terrain = &grid;
    root.width = 4;
    root.height = 2;
    root.step = 2;
    ASSERT_TRUE(grid.BuildNodeGeometry(root));
    zGeometry* geometry = root.geometry.Get();
    ASSERT_NE(geometry, nullptr);
    // Columns 0, 2, 4 by rows 0, 2; the last column is the extra one.
    ASSERT_EQ(geometry->GetVertexCount(), 6u);
    ASSERT_EQ(geometry->GetPolygonCount(), 2u);
    // Vertex 1 is column 2, row 0; the 60 sits on row 1, which step 2 skips, so y stays 0.
    const zVector& lifted = geometry->GetVertices()[1];
    EXPECT_EQ(lifted.x, 2.0f);
    EXPECT_EQ(lifted.y, 0.0f);
    EXPECT_EQ(lifted.z, 0.0f);
    // Vertex 5 is column 4, row 2: x 4, and z -2 because rows run along negative z.
    const zVector& far = geometry->GetVertices()[5];
    EXPECT_EQ(far.x, 4.0f);
    EXPECT_EQ(far.z, -2.0f);
    // Each quad lists the corners of one cell in turn: vertices 0 and 1 on row 0, then 4 and 3 on
    // row 2.
    const u32 expected[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (u32 p = 0; p < 2; ++p) {
        ASSERT_EQ(geometry->GetPolygons()[p].cornerCount, 4);
        for (u32 corner = 0; corner < 4; ++corner)
            EXPECT_EQ(geometry->GetPolygons()[p].bindings[corner], expected[p][corner]) << p << "," << corner;
    }
    // At step 1 there are 5 by 3 vertices; index 1 * 5 + 2 is column 2, row 1, whose 60 gives 60 /
    // 20 = 3.
    root.step = 1;
    ASSERT_TRUE(grid.BuildNodeGeometry(root));
    EXPECT_EQ(root.geometry->GetVertices()[1 * 5 + 2].y, 3.0f);
    // Patches reaching past the grid make nothing.
    zTerrainNode outside;
    outside.terrain = &grid;
    outside.width = 4;
    outside.height = 2;
    outside.step = 1;
    // 62 + 4 reaches column 66, beyond the stored columns 0 to 64.
    outside.x0 = 62;
    EXPECT_FALSE(grid.BuildNodeGeometry(outside));
    // A negative start is refused too.
    outside.x0 = -1;
    EXPECT_FALSE(grid.BuildNodeGeometry(outside));
}

TEST_F(TerrainTest, NewGridOrClearDropsTheQuadtree) {
    Flat(64, 64).BuildQuadtree();
    ASSERT_NE(terrain->GetRoot(), nullptr);
    terrain->Clear();
    EXPECT_EQ(terrain->GetRoot(), nullptr);
    EXPECT_EQ(terrain->GetHeights(), nullptr);
    EXPECT_EQ(terrain->GetRowCount(), 0);
    ASSERT_TRUE(terrain->AllocateHeightmap(64, 64, 1.0f));
    terrain->BuildQuadtree();
    ASSERT_NE(terrain->GetRoot(), nullptr);
    // Replacing the grid also drops a tree built on the old one, here 64 by 64 replaced by 8 by 8.
    ASSERT_TRUE(terrain->AllocateHeightmap(8, 8, 1.0f));
    EXPECT_EQ(terrain->GetRoot(), nullptr);
}

// Adds a flat 256 by 256 terrain with its tree built, cameras over the terrain's middle, and a
// Draw helper that collects the nodes one pass appends.
class TerrainDrawingTest : public TerrainTest {
  public:
    void SetUp() override {
        TerrainTest::SetUp();
        Flat(256, 256).BuildQuadtree();
    }
    void TearDown() override {
        // The entry list holds pointers the test deletes; this runs before TerrainTest::TearDown
        // resets the terrain they refer to.
        Clear();
        TerrainTest::TearDown();
    }
    void Clear() {
        // Each head entry is taken off the list and deleted until none is left.
        while (auto* node = entries.GetHead())
            delete entries.Take(node);
    }
    std::unique_ptr<zCamera> Camera(f32 z) {
        std::unique_ptr<zCamera> camera(new zCamera(&engine));
        camera->SetAspect(1.0f);
        // x 128 is the middle of the 256-unit width; only z changes between views, and the tests
        // expect the view to look along +z.
        camera->SetPosition(zVector(128.0f, 0.0f, z, 1.0f));
        camera->UpdateFrustum(nullptr, -1.0f, -1.0f);
        return camera;
    }
    std::vector<const zTerrainNode*> Draw(zCamera* camera, u32 pass) {
        Clear();
        // The list is emptied first so only this pass's entries are returned, in list order.
        terrain->AppendPrimitives(camera, entries, pass);
        std::vector<const zTerrainNode*> nodes;
        for (auto* node = entries.GetHead(); node; node = node->next) {
            // Every entry must be a terrain patch of this terrain with a zero sort key; its
            // payload is the chosen node.
            EXPECT_EQ(node->value->kind, PrimitiveTerrainPatch);
            EXPECT_EQ(node->value->renderable, terrain.get());
            EXPECT_EQ(node->value->sortKey, 0.0f);
            nodes.push_back(static_cast<const zTerrainNode*>(node->value->payload));
        }
        return nodes;
    }
    zList<zRenderablePrimitive*> entries;
};

TEST_F(TerrainDrawingTest, FarViewDrawsTheRootAndNearViewTheLeaves) {
    // From 1200 units away the whole terrain is one root patch; at 260, four units past the far
    // edge at z -256, the tree is split and some step-1 leaves are drawn.
    auto far = Camera(-1200.0f);
    EXPECT_EQ(Draw(far.get(), RenderPassNormal), std::vector<const zTerrainNode*>{terrain->GetRoot()});
    auto near = Camera(-260.0f);
    const std::vector<const zTerrainNode*> nodes = Draw(near.get(), RenderPassNormal);
    ASSERT_GT(nodes.size(), 4u);
    size_t leaves = 0;
    for (const zTerrainNode* node : nodes) {
        EXPECT_NE(node, terrain->GetRoot());
        if (node->step == 1) ++leaves;
    }
    EXPECT_GT(leaves, 0u);
}

TEST_F(TerrainDrawingTest, ViewBehindTheCameraIsCulled) {
    // Looking along +z from in front of the terrain: it is behind.
    auto behind = Camera(100.0f);
    EXPECT_TRUE(Draw(behind.get(), RenderPassNormal).empty());
}

// The shadow pass used to read the normal pass's camera through a pointer,
// long after that camera could be gone.
TEST_F(TerrainDrawingTest, LaterPassesUseTheNormalPassViewAfterItsCameraIsGone) {
    auto shadowView = Camera(-260.0f);
    // No normal pass yet: the given view decides.
    EXPECT_GT(Draw(shadowView.get(), RenderPassShadow).size(), 1u);
    auto far = Camera(-1200.0f);
    // The normal pass records its view; the far camera gives only the root.
    ASSERT_EQ(Draw(far.get(), RenderPassNormal).size(), 1u);
    far.reset();
    // The shadow pass draws the root alone although its own camera is near, so it uses the view
    // recorded by the normal pass, even with that camera destroyed.
    EXPECT_EQ(Draw(shadowView.get(), RenderPassShadow), std::vector<const zTerrainNode*>{terrain->GetRoot()});
    // Once a view is recorded, a later pass works with a null camera.
    EXPECT_EQ(Draw(nullptr, RenderPassShadow).size(), 1u);
}

// ---- The "Terrain" tag --------------------------------------------------------

TEST_F(TerrainTest, HeightmapBlockWithoutPpmIsIgnored) {
    Write("land.raw", RawSamples(std::vector<i16>(16, 20)));
    zTerrain parsed(&engine);
    // Without Ppm the whole Heightmap block is skipped: no grid and no stored path, although
    // Width, Height and Data are present.
    ASSERT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Blendmap="b.tga"><Heightmap=<Width=4><Height=4><Data="land.raw">>>)"));
    EXPECT_EQ(parsed.GetHeights(), nullptr);
    EXPECT_EQ(parsed.GetSamplesAcross(), 0);
    EXPECT_TRUE(parsed.GetHeightmapPath().IsEmpty());

    // With Ppm 2, 4 samples span 2 units, and (1, -1) is column 2, row 2 with 20 / 20 = 1; parsing
    // also computes the normals.
    ASSERT_TRUE(ParseTerrain(parsed,
                             R"(<Terrain=<Blendmap="b.tga"><Heightmap=<Width=4><Height=4><Ppm=2><Data="land.raw">>>)"));
    ASSERT_NE(parsed.GetHeights(), nullptr);
    EXPECT_EQ(parsed.GetHeightmapPath(), "land.raw");
    EXPECT_FLOAT_EQ(parsed.GetWorldWidth(), 2.0f);
    EXPECT_EQ(parsed.GetHeight(zVector(1.0f, 0.0f, -1.0f, 1.0f)), 1.0f);
    EXPECT_EQ(parsed.GetNormal(1, 1).y, 1.0f);
    EXPECT_EQ(parsed.GetRoot(), nullptr); // 4 / 64 = 0
}

TEST_F(TerrainTest, HeightmapBlockOfAnInvalidSizeLeavesNoGrid) {
    Write("land.raw", RawSamples(std::vector<i16>(16, 20)));
    zTerrain parsed(&engine);
    // A refused size leaves no grid, and a second parse of the same terrain shows that a zero Ppm
    // also leaves the width at 0.
    ASSERT_TRUE(ParseTerrain(
        parsed, R"(<Terrain=<Blendmap="b.tga"><Heightmap=<Width=-65536><Height=-65536><Ppm=1.0><Data="land.raw">>>)"));
    EXPECT_EQ(parsed.GetHeights(), nullptr);
    ASSERT_TRUE(ParseTerrain(
        parsed, R"(<Terrain=<Blendmap="b.tga"><Heightmap=<Width=4><Height=4><Ppm=0.0><Data="land.raw">>>)"));
    EXPECT_EQ(parsed.GetHeights(), nullptr);
    EXPECT_EQ(parsed.GetWorldWidth(), 0.0f);
}

TEST_F(TerrainTest, MissingHeightFileGoesThroughTheEngineCallback) {
    Write("found.raw", RawSamples(std::vector<i16>(16, 40)));
    // The callback receives the missing name lost.raw and swaps in found.raw; it is removed from
    // the engine right after parsing.
    LastName = "found.raw";
    engine.missingHeightFileCallback = RecordName;
    zTerrain parsed(&engine);
    ASSERT_TRUE(ParseTerrain(parsed,
                             R"(<Terrain=<Blendmap="b.tga"><Heightmap=<Width=4><Height=4><Ppm=1.0><Data="lost.raw">>>)"));
    engine.missingHeightFileCallback = nullptr;
    EXPECT_EQ(CalledWith, "lost.raw");
    // The stored path is the replacement, and 40 / 20 = 2 comes from found.raw.
    EXPECT_EQ(parsed.GetHeightmapPath(), "found.raw");
    EXPECT_EQ(parsed.GetHeight(zVector(0.5f, 0.0f, -0.5f, 1.0f)), 2.0f);
}

TEST_F(TerrainTest, LayersPickTheirIndexAndReadTheirSettings) {
    zTerrain parsed(&engine);
    // Index picks the slot: 7 is out of range and lands in slot 0, while 2 and 3 go to their own
    // slots. 'ZY' and 'XY' are read as named, 'Diagonal' ends as XZ, and the unknown Other child
    // does not stop parsing.
    ASSERT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Blendmap="b.tga"><Layers=
        <Layer=<Index=7><Diffuse="grass.tga"><UVTiling=8.0><UVAxis="ZY">>
        <Layer=<Index=2><Normal="rock_n.tga"><UVAngle=0.5><UVAxis="Diagonal">>
        <Layer=<Index=3><UVAxis="XY">>
        <Other=1>>>)"));
    const zTerrainLayer& first = parsed.GetLayer(0);
    ASSERT_TRUE(first.diffuse);
    EXPECT_EQ(first.diffuse->GetName(), "grass.tga");
    // Only textures named in the tag are loaded; the first layer has no Normal, so it stays empty.
    EXPECT_FALSE(first.normal);
    EXPECT_EQ(first.uvTiling, 8.0f);
    EXPECT_EQ(first.uvAxis, TerrainAxisZY);
    const zTerrainLayer& third = parsed.GetLayer(2);
    ASSERT_TRUE(third.normal);
    EXPECT_EQ(third.normal->GetName(), "rock_n.tga");
    EXPECT_EQ(third.uvAngle, 0.5f);
    EXPECT_EQ(third.uvAxis, TerrainAxisXZ);
    EXPECT_EQ(parsed.GetLayer(3).uvAxis, TerrainAxisXY);
    // GetLayer gives layer 0 for any index outside 0 to 3.
    EXPECT_EQ(&parsed.GetLayer(-1), &parsed.GetLayer(0));
    EXPECT_EQ(&parsed.GetLayer(4), &parsed.GetLayer(0));
}

TEST_F(TerrainTest, TagErrorsAndUnknownChildrenAreLogged) {
    zTerrain parsed(&engine);
    // A root tag other than Terrain is refused, and its name is logged.
    EXPECT_FALSE(ParseTerrain(parsed, "<Landscape=1>"));
    EXPECT_EQ(log.Text(), "[!] Could not parse terrain. Root tag id is incorrect (Landscape).\n");
    log.Reset();
    // An unknown child is logged and skipped, a direct Width sets the world width without any
    // grid, and the blend map is kept under its name although its file is missing.
    EXPECT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Bumps=3><Blendmap="b.tga"><Width=12.5>>)"));
    // A blend map that is not there is reported as not found, not corrupted.
    EXPECT_EQ(log.Text(), "[*] Unknown tag 'Bumps' in <Terrain>.\n"
                          "[!] Failed to locate 'b.tga' on the search path.\n"
                          "[!] Failed to set texture content from 'b.tga'.\n");
    EXPECT_EQ(parsed.GetWorldWidth(), 12.5f);
    ASSERT_NE(parsed.GetBlendMap(), nullptr);
    EXPECT_EQ(parsed.GetBlendMap()->GetName(), "b.tga");
}

TEST_F(TerrainTest, BlendMapOfAnotherWidthIsCorrupted) {
    // A blend map that is not 1024 wide is logged as corrupted but still kept at its own width.
    WritePicture("narrow.tga", 512, 2);
    zTerrain parsed(&engine);
    ASSERT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Blendmap="narrow.tga">>)"));
    EXPECT_EQ(log.Text(), "[!] Terrain blend map 'narrow.tga' is corrupted.\n");
    ASSERT_NE(parsed.GetBlendMap(), nullptr);
    EXPECT_EQ(parsed.GetBlendMap()->GetWidth(), 512u);
}

TEST_F(TerrainTest, BlendMapOfTheRightWidthIsQuiet) {
    // At 1024 wide nothing is logged and the missing-resource flag stays down.
    WritePicture("blend.tga", 1024, 2);
    zTerrain parsed(&engine);
    ASSERT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Blendmap="blend.tga">>)"));
    EXPECT_EQ(log.Text(), "");
    ASSERT_NE(parsed.GetBlendMap(), nullptr);
    EXPECT_EQ(parsed.GetBlendMap()->GetWidth(), 1024u);
    EXPECT_FALSE(IsMissingResourceFlagRaised());
}

TEST_F(TerrainTest, MissingBlendMapGoesThroughTheTextureCallback) {
    WritePicture("other.tga", 1024, 1);
    // With no Blendmap tag the name blendmap.tga is asked for; the callback leaves it unchanged,
    // that file is absent, and no blend map is set.
    engine.missingTextureCallback = RecordName;
    zTerrain parsed(&engine);
    ASSERT_TRUE(ParseTerrain(parsed, "<Terrain=<Width=1.0>>"));
    EXPECT_EQ(CalledWith, "blendmap.tga");
    EXPECT_EQ(parsed.GetBlendMap(), nullptr);

    // Now the callback renames it to other.tga, which exists, and the blend map takes that name.
    LastName = "other.tga";
    zTerrain renamed(&engine);
    ASSERT_TRUE(ParseTerrain(renamed, "<Terrain=<Width=1.0>>"));
    ASSERT_NE(renamed.GetBlendMap(), nullptr);
    EXPECT_EQ(renamed.GetBlendMap()->GetName(), "other.tga");
    engine.missingTextureCallback = nullptr;
}

TEST_F(TerrainTest, WriterLeavesOutLayersWithoutTextures) {
    zTerrain parsed(&engine);
    // Layer 1 has only a tiling value and no texture; layer 3 has a diffuse texture.
    ASSERT_TRUE(ParseTerrain(parsed, R"(<Terrain=<Blendmap="b.tga"><Layers=
        <Layer=<Index=1><UVTiling=3.0>><Layer=<Index=3><Diffuse="d.tga">>>>)"));
    // Serialized with a null document; the returned tag is owned here.
    std::unique_ptr<zMetaTag> tag(parsed.SerializeTag(nullptr));
    ASSERT_NE(tag, nullptr);
    const zMetaTag* layers = tag->GetTag("Layers;");
    ASSERT_NE(layers, nullptr);
    // Only the textured layer is written, and it keeps its index 3.
    ASSERT_EQ(layers->GetChildCount(), 1u);
    EXPECT_EQ(layers->GetTypedTag("Layer:Index;", VariantInt)->GetRawInt(), 3);
    // No grid was loaded, so no Heightmap tag is written.
    EXPECT_EQ(tag->GetTag("Heightmap;"), nullptr);
}

// ---- Managed terrains in scenes ------------------------------------------------

const char* const TerrainScene = R"(<MTerrain=<MItem=<Id="Land"><UId=0><Active>><Terrain=<Width=4.0><Height=4.0><Material=<Id="ground">>
    <Layers=<Layer=<Index=0><Diffuse="grass.tga"><UVTiling=8.0><UVAxis="XY">>
            <Layer=<Index=2><Normal="rock_n.tga"><UVAngle=0.5>>>
    <Blendmap="blend.tga">
    <Heightmap=<Width=4><Height=4><Ppm=1.0><Data="land.raw">>>>)";

TEST_F(TerrainTest, AddTerrainMakesAKindSevenItem) {
    ListenerLog listener;
    scene->GetListeners().Add(&listener);
    // The listener sees the adding and added events, in that order.
    zMTerrain* added = scene->AddTerrain("Hills");
    scene->GetListeners().Remove(&listener);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(listener.events, (std::vector<u32>{SceneEventItemAdding, SceneEventItemAdded}));
    EXPECT_EQ(added->GetKind(), ManagedKindTerrain);
    EXPECT_EQ(added->GetName(), "Hills");
    EXPECT_EQ(scene->FindByName(ManagedKindTerrain, "Hills"), added);
    // The managed terrain is itself both the item and the renderable, so both accessors return the
    // same object.
    EXPECT_EQ(added->GetItem(), static_cast<zItem*>(added));
    EXPECT_EQ(added->GetRenderable(), static_cast<zRenderable*>(added));
    zMItem* found = nullptr;
    // Looking up the managed item of the terrain's item gives the terrain kind and the terrain.
    EXPECT_EQ(scene->FindManagedItemOfItem(added, &found), ManagedKindTerrain);
    EXPECT_EQ(found, added);
}

TEST_F(TerrainTest, SceneRoundTripKeepsTheTerrainAndLeavesTheHeightFile) {
    WritePicture("blend.tga", 1024, 1);
    // Samples 0 to 300 in steps of 20, row by row: (2.5, -1.5) is column 2, row 1, index 6,
    // holding 120, a height of 6.
    const std::string heights = RawSamples(std::vector<i16>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220,
                                                            240, 260, 280, 300});
    Write("land.raw", heights);
    ASSERT_TRUE(LoadText(*scene, SceneFile(TerrainScene)));
    auto* land = dynamic_cast<zMTerrain*>(scene->FindByName(ManagedKindTerrain, "Land"));
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(land->GetHeight(zVector(2.5f, 0.0f, -1.5f, 1.0f)), 6.0f);
    ASSERT_NE(land->GetBlendMap(), nullptr);
    EXPECT_EQ(land->GetLayer(0).uvAxis, TerrainAxisXY);
    // Samples changed in memory stay in memory: writing the scene writes tags.
    land->GetHeights()[0] = 999;
    const std::string first = SaveText(*scene);
    // The height file keeps its original bytes although sample 0 now holds 999.
    EXPECT_EQ(ReadFile(dir / "land.raw"), heights);
    EXPECT_EQ(Count(first, "<MTerrain="), 1u);
    EXPECT_EQ(Count(first, "<Layer="), 2u);
    EXPECT_NE(first.find("Blendmap=\"blend.tga\""), std::string::npos) << first;
    EXPECT_NE(first.find("Data=\"land.raw\""), std::string::npos) << first;
    EXPECT_NE(first.find("UVAxis=\"XY\""), std::string::npos) << first;

    // A second scene loaded from the saved text writes the same text again, so reading and writing
    // agree.
    zScene* again = Fresh();
    ASSERT_TRUE(LoadText(*again, first, SceneLoadAll, nullptr, "again.zms"));
    EXPECT_EQ(SaveText(*again), first);
    EXPECT_EQ(ReadFile(dir / "land.raw"), heights);

    // Without the terrain flag nothing is made.
    zScene* masked = Fresh();
    ASSERT_TRUE(LoadText(*masked, first, SceneLoadAll & ~SceneLoadTerrains, nullptr, "masked.zms"));
    EXPECT_EQ(masked->GetKindList(ManagedKindTerrain).GetCount(), 0u);
}

TEST_F(TerrainTest, ManagedTagErrors) {
    zMTerrain* land = scene->AddTerrain("Land");
    ASSERT_NE(land, nullptr);
    // The first root has the wrong name; the second is a managed terrain with an unknown Rocks
    // child and a UId of 3.
    Write("m.zml", "<ZML=1.0>\n<MLand=1>\n<MTerrain=<MItem=<UId=3>><Rocks=1><Terrain=<Blendmap=\"b.tga\">>>\n");
    zMetafile document;
    ASSERT_TRUE(LoadMetafileFromFile("m.zml", document));
    zLinkedListIterator iterator{};
    const zMetaTag* wrong = document.GetNextRoot(iterator);
    const zMetaTag* right = document.GetNextRoot(iterator);
    log.Reset();
    EXPECT_FALSE(land->ParseTag(&document, wrong));
    EXPECT_EQ(log.Text(), "[!] could not parse managed terrain. Root tag id is incorrect (MLand).\n");
    log.Reset();
    EXPECT_TRUE(land->ParseTag(&document, right));
    // find rather than equality, because the missing b.tga also adds lines to the log.
    EXPECT_NE(log.Text().find("[*] Unknown tag 'Rocks' in <MTerrain>.\n"), std::string::npos) << log.Text();
    EXPECT_EQ(land->GetUid(), 3);
}

TEST_F(TerrainTest, SetupBuildsNormalsAndQuadtree) {
    zMTerrain* land = scene->AddTerrain("Land");
    // Allocating leaves the normals at zero; scene Setup computes them, flat here, and builds a
    // tree of step 64 / 64 = 1.
    ASSERT_TRUE(land->AllocateHeightmap(64, 64, 1.0f));
    EXPECT_EQ(land->GetNormal(3, 3).y, 0.0f);
    scene->Setup(false, 0);
    EXPECT_EQ(land->GetNormal(3, 3).y, 1.0f);
    ASSERT_NE(land->GetRoot(), nullptr);
    EXPECT_EQ(land->GetRoot()->step, 1);
}

// Heightfield shapes used to point into the terrain's grid, which a new
// heightmap frees.
TEST_F(TerrainTest, HeightfieldShapesKeepTheirOwnCopyOfTheHeights) {
    // The physics world is created before the scene with its physic item is loaded.
    ASSERT_TRUE(scene->CreatePhysicWorld());
    std::vector<i16> samples;
    for (i16 i = 0; i < 16; ++i)
        samples.push_back(static_cast<i16>(i * 10));
    Write("land.raw", RawSamples(samples));
    const std::string text = R"(<MTerrain=<MItem=<Id="Land"><UId=0><Active>
        <PhysicItem=<Mode="Static"><Shapes=<PhysicShape=<Type="Heightmap">><PhysicShape=<Type="Box">>>>>
        <Terrain=<Blendmap="b.tga"><Heightmap=<Width=4><Height=4><Ppm=2.0><Data="land.raw">>>>)";
    ASSERT_TRUE(LoadText(*scene, SceneFile(text)));
    auto* land = dynamic_cast<zMTerrain*>(scene->FindByName(ManagedKindTerrain, "Land"));
    ASSERT_NE(land, nullptr);
    ASSERT_NE(land->GetPhysicItem(), nullptr);
    const zPhysicShape* field = land->GetPhysicItem()->GetShapes().GetHead()->value.get();
    const zPhysicShape* box = land->GetPhysicItem()->GetShapes().GetHead()->next->value.get();
    EXPECT_EQ(box->type, PhysicShapeBox);
    EXPECT_EQ(box->heightmapSamples, nullptr);
    ASSERT_EQ(field->type, PhysicShapeHeightmap);
    // The shape's samples keep the extra column, 5 per row, but only the 4 real rows, and its
    // spacing is 1 / 2 at Ppm 2.
    EXPECT_EQ(field->heightmapColumns, 5);
    EXPECT_EQ(field->heightmapRows, 4);
    EXPECT_EQ(field->heightmapSpacing, 0.5f);
    ASSERT_NE(field->heightmapSamples, nullptr);
    // A pointer other than the terrain's samples shows the shape holds its own copy.
    EXPECT_NE(field->heightmapSamples.get(), land->GetHeights());
    ASSERT_TRUE(land->AllocateHeightmap(4, 4, 1.0f)); // frees the grid the shape was taken from
    for (i32 row = 0; row < 4; ++row) {
        for (i32 column = 0; column < 4; ++column)
            EXPECT_EQ(field->heightmapSamples[size_t(row * 5 + column)], samples[size_t(row * 4 + column)]);
        // The copy's column 4 repeats column 3, as the terrain's extra column did.
        EXPECT_EQ(field->heightmapSamples[size_t(row * 5 + 4)], samples[size_t(row * 4 + 3)]);
    }
    // Setup runs with the shape still in place after the grid it came from was replaced.
    scene->Setup(false, 0);
}

TEST_F(TerrainTest, SaveTerrainDataWritesHeightFilesAndBlendMaps) {
    WritePicture("blend.tga", 1024, 1, 9);
    const std::string heights = RawSamples(std::vector<i16>(16, 7));
    Write("land.raw", heights);
    std::string text = TerrainScene;
    ASSERT_TRUE(LoadText(*scene, SceneFile(text)));
    auto* land = dynamic_cast<zMTerrain*>(scene->FindByName(ManagedKindTerrain, "Land"));
    ASSERT_NE(land, nullptr);
    // Land's sample 0 changes and both of its files are pointed at new names in the test
    // directory; Bare has a path but no grid, so its height map cannot be written.
    land->GetHeights()[0] = 300;
    land->SetHeightmapPath(Path("saved.raw").c_str());
    land->GetBlendMap()->SetName(zString(Path("saved.tga").c_str()));
    zMTerrain* bare = scene->AddTerrain("Bare");
    bare->SetHeightmapPath(Path("bare.raw").c_str());
    log.Reset();
    // A terrain that could not be written fails the save.
    EXPECT_FALSE(scene->SaveTerrainData());
    // Only Bare's failure is logged; Land is still written, as the reads of saved.raw and
    // saved.tga show.
    EXPECT_EQ(log.Text(), "[!] Failed to save height map '" + Path("bare.raw") + "' for terrain 'Bare'.\n");
    std::vector<i16> saved(16, 7);
    saved[0] = 300;
    // The saved file holds the changed first sample among the loaded 7s.
    EXPECT_EQ(ReadFile(dir / "saved.raw"), RawSamples(saved));
    zPicture written;
    ASSERT_TRUE(written.Load(Path("saved.tga").c_str()));
    EXPECT_EQ(written.GetWidth(), 1024u);

    // Once Bare is deleted, every terrain can be written and the save succeeds with an empty log.
    scene->QueueForDeletion(bare);
    scene->FlushDeletionQueue();
    log.Reset();
    EXPECT_TRUE(scene->SaveTerrainData());
    EXPECT_EQ(log.Text(), "");

    land->GetBlendMap()->SetName(zString(Path("no/folder/b.tga").c_str()));
    land->SetHeightmapPath(Path("no/folder/h.raw").c_str());
    log.Reset();
    EXPECT_FALSE(scene->SaveTerrainData());
    const std::string missing = "': No such file or directory.\n";
    // For one terrain the blend map is written before the height map, and failing the first does
    // not stop the second; each failure logs its own lines, both naming Land.
    EXPECT_EQ(log.Text(), "[!] Cannot write '" + Path("no/folder/b.tga") + missing + "[!] Cannot write to '" +
                              Path("no/folder/b.tga") + "'.\n[!] Failed to save blend map '" +
                              Path("no/folder/b.tga") + "' for terrain 'Land'.\n[!] Cannot write '" +
                              Path("no/folder/h.raw") + missing + "[!] Failed to save height map '" +
                              Path("no/folder/h.raw") + "' for terrain 'Land'.\n");
}

} // namespace
