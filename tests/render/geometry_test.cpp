/*
 * Tests zGeometry by building small meshes on a GeometryHost, mostly with MakeGeometry from vertex
 * lists and polygon corner lists. Each test runs one computation: bounds, normals, tangents,
 * material flags, set-up, lookup tables, storage, proxies or trees. It then checks the result
 * arrays, the log text caught by LogCapture, or the renderer and engine calls recorded in a
 * journal. Local helpers build the shared inputs: a cube, a two-face roof, a normal-map stage, UVs
 * and a quad whose bindings were never counted. Several tests depend on call order, for example
 * UVs after bindings and corner counts before AllocateBindings. The tree test changes the global
 * tree factory and puts it back to null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "core/log.h"
#include "render/trilist.h"
#include "tests/render/geometry_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// Default per-component tolerance for EXPECT_NEAR; the rotated-box checks pass a looser one
// because 1.5707963 is not exactly a quarter turn.
constexpr f32 Tolerance = 1e-6f;

// Only x, y and z are compared; a w component given to some vectors (zVector(1, 0, 0, 0)) is never
// checked here.
void ExpectVector(const zVector& actual, f32 x, f32 y, f32 z, f32 tolerance = Tolerance) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// The corners of the unit cube come from the bits of i: bit 0 gives x, bit 1 gives y, bit 2 gives
// z. So i = 5 (binary 101) is (1, 0, 1) and i = 3 is (1, 1, 0).
std::vector<zVector> CubeVertices() {
    std::vector<zVector> vertices;
    for (int i = 0; i < 8; ++i)
        vertices.emplace_back(f32(i & 1), f32((i >> 1) & 1), f32((i >> 2) & 1));
    return vertices;
}

// ---- Bounds and centre -----------------------------------------------------

TEST(Geometry, EmptyGeometryReturnsItsStoredBox) {
    // With no vertices, GetMinMax returns the box given to SetBounds, and under a matrix it
    // returns that box transformed.
    GeometryHost host;
    zGeometry geometry(&host);
    geometry.SetBounds(zMinMax(zVector(0, 0, 0), zVector(2, 1, 1)));
    zMinMax box;
    geometry.GetMinMax(box);
    ExpectVector(box.min, 0, 0, 0);
    ExpectVector(box.max, 2, 1, 1);

    // A +90 degree turn about Z maps (x, y) to (-y, x): corner (2, 1) goes to (-1, 2) and (0, 0)
    // stays. The box therefore spans x from -1 to 0 and y from 0 to 2, with z untouched.
    const zMatrix4 quarterTurn = zMatrix4::FromMatrix3(zMatrix3::RotationZ(1.5707963f));
    geometry.GetMinMax(box, &quarterTurn);
    ExpectVector(box.min, -1, 0, 0, 1e-5f);
    ExpectVector(box.max, 0, 2, 1, 1e-5f);
}

TEST(Geometry, BoundsOfTranslatedCube) {
    GeometryHost host;
    // The quad uses only vertices 0 to 3, which all have z = 0. Yet the expected max z is 1, so
    // the bounds cover every vertex and not only those that polygons reference.
    auto geometry = MakeGeometry(&host, CubeVertices(), {{{0, 1, 3, 2}}});
    const zMatrix4 move = zMatrix4::Translation(zVector(10, 0, 0));
    zMinMax box;
    geometry->GetMinMax(box, &move);
    ExpectVector(box.min, 10, 0, 0);
    ExpectVector(box.max, 11, 1, 1);
}

// Raw bits let EXPECT_EQ tell +0 from -0 and match a NaN with a NaN, which float == never does.
u32 BitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(Geometry, BoundsUnderAMatrixAreThoseOfEachTransformedPointToTheBit) {
    // Against one ApplyMatrix and AddPoint per vertex: counts around the
    // groups of four, a NaN first or in between, and zero bounds whose sign
    // depends on which zero comes first.
    GeometryHost host;
    const f32 nan = std::nanf("");
    // Any matrix with mixed rows will do here; the test only needs GetMinMax to agree with the
    // per-vertex reference below.
    const zMatrix4 turned = zMatrix4::Compose(zVector(1.5f, -2, 0.25f), zVector(0.3f, 1.1f, -0.7f),
                                              zVector(2, 1, 3), zVector(0, 0, 0));
    // Rows that keep a zero's sign: x' = x - 0 y - 0 z - 0.
    zMatrix4 signed0;
    // Only the first three rows (12 entries) are written: 1 on the diagonal and -0 elsewhere,
    // including the translation column. Adding -0 keeps a zero's sign (+0 + -0 = +0, -0 + -0 =
    // -0), whereas a +0 entry would turn -0 into +0.
    for (u32 k = 0; k < 3; ++k)
        for (u32 j = 0; j < 4; ++j)
            signed0.e[4 * k + j] = j == k ? 1.0f : -0.0f;
    // A fixed seed makes the scattered points the same on every run, so a failing case repeats.
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> unit(-4.0f, 4.0f);
    // Returns count points with each coordinate drawn uniformly from [-4, 4).
    const auto scattered = [&](u32 count) {
        std::vector<zVector> points;
        for (u32 i = 0; i < count; ++i)
            points.emplace_back(unit(random), unit(random), unit(random));
        return points;
    };
    // nanFirst has its NaN in the point that seeds the expected box through Set. nanInside has
    // NaNs at indexes 6 and 7, in the second group of four.
    std::vector<zVector> nanFirst = scattered(9), nanInside = scattered(13);
    nanFirst[0].y = nan;
    nanInside[6].x = nanInside[7].z = nan;
    // A zero bound met first in a later group of four than the other zero.
    const auto zeros = [](f32 side, f32 earlier, f32 later) {
        std::vector<zVector> points(9, zVector(side, 1, 1));
        points[2].x = earlier;
        points[5].x = later;
        return points;
    };
    struct Case {
        const char* name;
        std::vector<zVector> points;
        const zMatrix4* matrix;
    } cases[] = {
        {"one point", scattered(1), &turned},
        {"four", scattered(4), &turned},
        {"five", scattered(5), &turned},
        {"nine", scattered(9), &turned},
        {"many", scattered(103), &turned},
        {"NaN first", nanFirst, &turned},
        {"NaN inside", nanInside, &turned},
        {"least +0 before -0", zeros(1, 0.0f, -0.0f), &signed0},
        {"least -0 before +0", zeros(1, -0.0f, 0.0f), &signed0},
        {"greatest +0 before -0", zeros(-1, 0.0f, -0.0f), &signed0},
        {"greatest -0 before +0", zeros(-1, -0.0f, 0.0f), &signed0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one triangle {0, 0, 0} names vertex 0 only, so a matching box shows every vertex is
        // bounded, not only the corners in use.
        std::vector<u32> triangle = {0, 0, 0};
        auto geometry = MakeGeometry(&host, c.points, {{triangle}});
        zMinMax expected;
        // The reference seeds min and max with the first transformed point, then folds in each
        // later one with AddPoint. Whichever zero or NaN outcome its comparisons leave is what
        // GetMinMax must reproduce.
        const zVector first = c.points[0].ApplyMatrix(*c.matrix);
        expected.Set(first, first);
        for (size_t i = 1; i < c.points.size(); ++i)
            expected.AddPoint(c.points[i].ApplyMatrix(*c.matrix));
        zMinMax box;
        geometry->GetMinMax(box, c.matrix);
        const f32 want[6] = {expected.min.x, expected.min.y, expected.min.z,
                             expected.max.x, expected.max.y, expected.max.z};
        const f32 got[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        // k 0 to 2 are min x, y, z and 3 to 5 are max x, y, z; the message shows the index and
        // both values.
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(BitsOf(got[k]), BitsOf(want[k])) << k << ": " << got[k] << " for " << want[k];
    }
}

// The mean of the four vertices is x = (0+4+4+0)/4 = 2, y = (0+0+2+2)/4 = 1 and z = (0+0+0+6)/4 =
// 1.5. The box centre would put z at 3 instead, so this separates the two.
TEST(Geometry, SetupMakesTheCentreTheMeanOfTheVertices) {
    GeometryHost host;
    RecordingRenderer renderer(&host, true);
    auto geometry = MakeGeometry(
        &host, {zVector(0, 0, 0), zVector(4, 0, 0), zVector(4, 2, 0), zVector(0, 2, 6)}, {{{0, 1, 2, 3}}});
    EXPECT_TRUE(geometry->Setup());
    ExpectVector(geometry->GetCenter(), 2, 1, 1.5f);
    ExpectVector(geometry->GetBounds().max, 4, 2, 6);
}

// ---- Normals ----------------------------------------------------------------

TEST(Geometry, CounterClockwiseQuadFacesNegativeZ) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    // Exact equality is used because the cross product of axis-aligned edges normalises to exactly
    // -1 with no rounding.
    ASSERT_TRUE(geometry->ComputePolygonNormals(false));
    const zVector& normal = geometry->GetPolygonNormals()[0];
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, -1.0f);
}

TEST(Geometry, NormalSkipsCollinearFirstCorners) {
    GeometryHost host;
    // The first three corners lie on one line; the next fan triangle decides.
    auto geometry =
        MakeGeometry(&host, {zVector(0, 0, 0), zVector(1, 0, 0), zVector(2, 0, 0), zVector(2, 1, 0)},
                     {{{0, 1, 2, 3}}, {{0, 1}}});
    // Corners 0, 1, 2 lie on the x axis and give a zero cross product, so triangle 0, 2, 3 sets
    // the normal. It turns the same way as the quad above, so it is again -z. The two-corner
    // polygon forms no triangle and keeps a zero normal, and the call still succeeds.
    ASSERT_TRUE(geometry->ComputePolygonNormals(false));
    ExpectVector(geometry->GetPolygonNormals()[0], 0, 0, -1);
    ExpectVector(geometry->GetPolygonNormals()[1], 0, 0, 0);
}

// Front face (normal -z) and top face (normal +y) of a box meet at the ridge
// v2-v3.
zSharedPtr<zGeometry> Roof(zRenderHost* host, f32 angle) {
    // Vertices 0 to 3 form the front face at z = 0, and polygon {3, 2, 4, 5} is the top face at y
    // = 1. Bindings 0 to 3 belong to polygon 0 and 4 to 7 to polygon 1. So binding 4 + 1 is vertex
    // 2 on the ridge and 4 + 3 is vertex 5.
    auto geometry = MakeGeometry(host,
                                 {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0), zVector(0, 1, 0),
                                  zVector(1, 1, 1), zVector(0, 1, 1)},
                                 {{{0, 1, 2, 3}}, {{3, 2, 4, 5}}});
    // Both polygons use material 0 by default, so this one angle governs the whole roof.
    geometry->GetMaterial(0)->SetMaxSmoothingAngle(angle);
    return geometry;
}

TEST(Geometry, SmoothingFollowsTheMaterialAngleInDegrees) {
    struct Case {
        f32 angle;
        bool smoothed;
    } cases[] = {{0.0f, false}, {89.0f, false}, {91.0f, true}, {180.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        GeometryHost host;
        auto geometry = Roof(&host, c.angle);
        ASSERT_TRUE(geometry->ComputeVertexNormals(false));
        const zVector* normals = geometry->GetBindingNormals();
        ASSERT_NE(normals, nullptr);
        // Corner 2 of the front face is vertex 2 (ridge), corner 0 vertex 0.
        ExpectVector(normals[0], 0, 0, -1);
        ExpectVector(normals[4 + 3], 0, 1, 0); // vertex 5, off the ridge
        if (c.smoothed) {
            // The smoothed ridge normal is the normalised sum (0, 0, -1) + (0, 1, 0) = (0, 1, -1)
            // / sqrt 2, which is about (0, 0.7071, -0.7071).
            ExpectVector(normals[2], 0, 0.70710678f, -0.70710678f);
            ExpectVector(normals[4 + 1], 0, 0.70710678f, -0.70710678f);
        } else {
            ExpectVector(normals[2], 0, 0, -1);
            ExpectVector(normals[4 + 1], 0, 1, 0);
        }
    }
}

TEST(Geometry, SmoothingAngleIsThatOfEachPolygonsMaterial) {
    GeometryHost host;
    auto geometry = Roof(&host, 0.0f);
    // AllocateMaterials with true gives usable material objects; MaterialLookup shows that false
    // leaves the entries null.
    ASSERT_TRUE(geometry->AllocateMaterials(2, true));
    geometry->GetMaterial(1)->SetMaxSmoothingAngle(180.0f);
    // Only the top face moves to material 1, whose 180-degree angle smooths. The front face keeps
    // a material that does not.
    geometry->GetPolygons()[1].material = 1;
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    // Each corner is smoothed by the angle of its own polygon's material. The front face's ridge
    // corner stays hard while the top face's ridge corner bends.
    ExpectVector(geometry->GetBindingNormals()[2], 0, 0, -1);
    ExpectVector(geometry->GetBindingNormals()[4 + 1], 0, 0.70710678f, -0.70710678f);
}

TEST(Geometry, VertexNormalsAreNotRecomputedUnlessForced) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    // A normal is planted by hand; if the unforced call recomputed, it would be overwritten with
    // (0, 0, -1).
    geometry->GetBindingNormals()[0] = zVector(1, 0, 0, 0);
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    ExpectVector(geometry->GetBindingNormals()[0], 1, 0, 0);
    ASSERT_TRUE(geometry->ComputeVertexNormals(true));
    ExpectVector(geometry->GetBindingNormals()[0], 0, 0, -1);
}

// ---- Tangents -----------------------------------------------------------------

void GiveNormalStage(GeometryHost& host, zMaterial& material, u8 channel) {
    // Stage 0 becomes an active normal-map stage reading UV channel `channel`, with a texture from
    // the host. CheckStages runs after the fields are set. NoTangentsWithoutANormalStage shows
    // that tangents need such a stage.
    zTextureStage& stage = material.GetStage(0);
    stage.type = StageTypeNormal;
    stage.active = 1;
    stage.uvMapIndex = channel;
    stage.texture = host.Add("normal.tga");
    material.CheckStages();
}

// UVs are stored per binding, not per vertex: binding c gets u = x and v = y (or 1 - y) of the
// vertex it names. For example, vertex (1, 1) gets (1, 1), or (1, 0) when flipped. This must
// follow the bindings, since a channel made while the binding count is 0 holds nothing.
void SetQuadUVs(zGeometry& geometry, bool flipV) {
    ASSERT_TRUE(geometry.AllocateUVChannels(1));
    for (u32 c = 0; c < 4; ++c) {
        const zVector& p = geometry.GetVertices()[geometry.GetPolygons()[0].bindings[c]];
        geometry.GetUVChannel(0)[c] = zVector2(p.x, flipV ? 1.0f - p.y : p.y);
    }
}

// The two computations log in different orders: tangent frames log the tangent line before the
// polygon normal line.
TEST(Geometry, ComputationsLogWhatTheyCompute) {
    struct Case {
        const char* name;
        bool tangents;
        const char* expected;
    } cases[] = {
        {"vertex normals", false, "Compute polygon normal for mesh.\nCompute vertex normal for mesh.\n"},
        {"tangent frames", true, "Compute vertex tangent for mesh.\nCompute polygon normal for mesh.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryHost host;
        auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
        if (c.tangents) {
            GiveNormalStage(host, *geometry->GetMaterial(0), 0);
            SetQuadUVs(*geometry, false);
        }
        LogCapture log;
        EXPECT_TRUE(c.tangents ? geometry->ComputeTangentFrames(false)
                               : geometry->ComputeVertexNormals(false));
        EXPECT_EQ(log.Text(), c.expected);
        // Reset clears the captured text so the second call's log is checked on its own.
        log.Reset();
        // Present data is not computed again: nothing is logged.
        EXPECT_TRUE(c.tangents ? geometry->ComputeTangentFrames(false)
                               : geometry->ComputeVertexNormals(false));
        EXPECT_EQ(log.Text(), "");
    }
}

// An importer that sized its polygons and pointed them at its own indices
// but never counted the bindings.
zSharedPtr<zGeometry> UncountedQuad(GeometryHost& host, u32* corners) {
    // AllocatePolygons drops the bindings MakeGeometry laid out, leaving the binding count at 0.
    // The polygon is then pointed at the caller's array, so corners must outlive the geometry's
    // use of it.
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    EXPECT_TRUE(geometry->AllocatePolygons(1));
    geometry->GetPolygons()[0].cornerCount = 4;
    geometry->GetPolygons()[0].bindings = corners;
    EXPECT_EQ(geometry->GetBindingCount(), 0u);
    return geometry;
}

TEST(Geometry, VertexNormalsRecountAZeroBindingCount) {
    GeometryHost host;
    u32 corners[4] = {0, 1, 2, 3};
    auto geometry = UncountedQuad(host, corners);
    LogCapture log;
    // The call notices the zero count, logs the warning, and recounts 4 bindings from the corner
    // count before computing normals.
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    EXPECT_NE(log.Text().find("[!] The total binding count is wrong. Check that the importer did properly "
                              "update this flag.\n"),
              std::string::npos);
    EXPECT_EQ(geometry->GetBindingCount(), 4u);
    for (u32 b = 0; b < 4; ++b)
        ExpectVector(geometry->GetBindingNormals()[b], 0, 0, -1);
}

// The UV channel was made while the binding count was 0, so it holds nothing:
// the tangents and the triangle lists must not read it.
TEST(Geometry, UVChannelMadeBeforeTheBindingsWereCountedIsNotRead) {
    GeometryHost host;
    u32 corners[4] = {0, 1, 2, 3};
    auto geometry = UncountedQuad(host, corners);
    GiveNormalStage(host, *geometry->GetMaterial(0), 0);
    // The channel is allocated while the binding count is still 0, so it has no entries even
    // though the polygon has four corners.
    ASSERT_TRUE(geometry->AllocateUVChannels(1));
    LogCapture log;
    // The call fails, yet it still recounts the bindings to 4 and leaves no tangent frames behind.
    EXPECT_FALSE(geometry->ComputeTangentFrames(false));
    EXPECT_NE(log.Text().find("[*] Missing UV sets to compute tangent frame in 'mesh'.\n"),
              std::string::npos);
    EXPECT_NE(log.Text().find("[!] ComputeVertexTangent() pol_binding_count member wasn't set! Check that "
                              "the importer updates this flag.\n"),
              std::string::npos);
    EXPECT_EQ(geometry->GetBindingCount(), 4u);
    EXPECT_EQ(geometry->GetTangentFrames(), nullptr);

    // The test owns the returned list and deletes it through unique_ptr.
    std::unique_ptr<zLinkedList> lists(zTrilist::BuildFromGeometry(geometry.Get(), 16384));
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(lists->GetCount(), 1u);
    const zTrilist* list = static_cast<const zTrilist*>(lists->GetHead());
    // The quad is split into two triangles. Its UVs read as zero rather than coming from the empty
    // channel.
    EXPECT_EQ(list->triangleCount, 2u);
    EXPECT_EQ(list->uvs[0][3].x, 0.0f);
}

TEST(Geometry, TangentFrameFollowsTheUVs) {
    for (bool flipV : {false, true}) {
        SCOPED_TRACE(flipV);
        GeometryHost host;
        auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
        GiveNormalStage(host, *geometry->GetMaterial(0), 0);
        SetQuadUVs(*geometry, flipV);
        ASSERT_TRUE(geometry->ComputeTangentFrames(false));
        // The tangent follows +u, which is +x here. The bitangent follows +v, so flipping v turns
        // it to -y. Both the per-polygon tangent and every per-binding frame are checked.
        ExpectVector(geometry->GetPolygonTangents()[0].tangent, 1, 0, 0);
        ExpectVector(geometry->GetPolygonTangents()[0].bitangent, 0, flipV ? -1.0f : 1.0f, 0);
        for (u32 b = 0; b < 4; ++b) {
            ExpectVector(geometry->GetTangentFrames()[b].tangent, 1, 0, 0);
            ExpectVector(geometry->GetTangentFrames()[b].bitangent, 0, flipV ? -1.0f : 1.0f, 0);
        }
    }
}

TEST(Geometry, NoTangentsWithoutANormalStage) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    SetQuadUVs(*geometry, false);
    // With UVs present but no normal stage, the call returns false and neither tangent array is
    // allocated.
    EXPECT_FALSE(geometry->ComputeTangentFrames(false));
    EXPECT_EQ(geometry->GetPolygonTangents(), nullptr);
    EXPECT_EQ(geometry->GetTangentFrames(), nullptr);
}

TEST(Geometry, MissingUVChannelIsReported) {
    LogCapture log;
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    // The stage reads channel 1 while only channel 0 exists, so the missing set is reported.
    // LogCapture is made first so it catches everything.
    GiveNormalStage(host, *geometry->GetMaterial(0), 1);
    SetQuadUVs(*geometry, false); // channel 0 only
    EXPECT_FALSE(geometry->ComputePolygonTangents());
    EXPECT_NE(log.Text().find("[*] Missing UV sets to compute tangent frame in 'mesh'.\n"),
              std::string::npos);
}

// ---- Material flags -----------------------------------------------------------

TEST(Geometry, UpdateMaterialFlagsTable) {
    // Each row pairs a material's flags with the render word and rigid value UpdateMaterialFlags
    // must derive. The render word is preset to GeometryRenderUseNormal, so a 0 in a row shows it
    // was replaced. Shadeless cancels smoothing's lit word, and soft body alone makes the geometry
    // non-rigid.
    struct Case {
        u32 flags;
        u32 renderWord;
        u32 rigid;
    } cases[] = {
        {MaterialFlagSmoothing, GeometryRenderLit, 1},
        {MaterialFlagSmoothing | MaterialFlagShadeless, 0, 1},
        {MaterialFlagForceVertexNormal, GeometryRenderLit, 1},
        {MaterialFlagNormalMapTangent, GeometryRenderTangents, 1},
        {MaterialFlagSoftBody, 0, 0},
        {0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GeometryHost host;
        auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
        geometry->SetRenderWord(GeometryRenderUseNormal);
        geometry->GetMaterial(0)->SetFlags(c.flags);
        geometry->UpdateMaterialFlags();
        EXPECT_EQ(geometry->GetRenderWord(), c.renderWord);
        EXPECT_EQ(geometry->GetRigid(), c.rigid);
        // With one material, the geometry's material flags equal that material's flags exactly.
        EXPECT_EQ(geometry->GetMaterialFlags(), c.flags);
    }
}

TEST(Geometry, MaterialFlagsDroppedByAMaterialDoNotLinger) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}}, 2);
    geometry->GetMaterial(0)->SetFlags(MaterialFlagAdditive | MaterialFlagSoftBody);
    geometry->GetMaterial(1)->SetFlags(MaterialFlagSmoothing);
    geometry->UpdateMaterialFlags();
    // The geometry's flags are the union over all materials, and any soft-body material makes it
    // non-rigid.
    EXPECT_EQ(geometry->GetMaterialFlags(),
              MaterialFlagAdditive | MaterialFlagSoftBody | MaterialFlagSmoothing);
    EXPECT_EQ(geometry->GetRigid(), 0u);

    geometry->GetMaterial(0)->SetFlags(0);
    geometry->UpdateMaterialFlags();
    // The flags are rebuilt from scratch: once material 0 drops Additive and SoftBody, both vanish
    // and rigid returns to 1.
    EXPECT_EQ(geometry->GetMaterialFlags(), MaterialFlagSmoothing);
    EXPECT_EQ(geometry->GetRigid(), 1u);
}

// ---- Materials ----------------------------------------------------------------

TEST(Geometry, MaterialLookup) {
    GeometryHost host;
    zGeometry geometry(&host);
    // Before any allocation, lookup yields null.
    EXPECT_EQ(geometry.GetMaterial(0), nullptr);
    ASSERT_TRUE(geometry.AllocateMaterials(3, true));
    geometry.GetMaterial(1)->SetName("stone");
    geometry.GetMaterial(2)->SetName("stone");
    // An index past the end falls back to material 0 rather than null.
    EXPECT_EQ(geometry.GetMaterial(3), geometry.GetMaterial(0));
    // With two materials named alike, FindMaterial returns the first; an unknown name falls back
    // to material 0.
    EXPECT_EQ(geometry.FindMaterial("stone"), geometry.GetMaterial(1));
    EXPECT_EQ(geometry.FindMaterial("wood"), geometry.GetMaterial(0));

    // Reallocating with false sets the count but leaves the entries null.
    ASSERT_TRUE(geometry.AllocateMaterials(2, false));
    EXPECT_EQ(geometry.GetMaterialCount(), 2u);
    EXPECT_EQ(geometry.GetMaterial(1), nullptr);
}

TEST(Geometry, AllocatingNoMaterialsWarnsAndSucceeds) {
    LogCapture log;
    GeometryHost host;
    zGeometry geometry(&host);
    geometry.SetName("empty");
    // A zero count is not an error: it logs a warning naming the geometry and returns true.
    EXPECT_TRUE(geometry.AllocateMaterials(0, true));
    EXPECT_EQ(geometry.GetMaterialCount(), 0u);
    EXPECT_EQ(log.Text(), "[*] No materials allocated for geometry 'empty'.\n");
}

// ---- Set-up -------------------------------------------------------------------

std::vector<std::string> SetupCalls(const std::vector<std::string>& journal) {
    std::vector<std::string> calls;
    for (const std::string& entry : journal) {
        // find == 0 keeps entries that begin with "Setup"; UpdateMaterial must match exactly.
        if (entry.find("Setup") == 0 || entry == "UpdateMaterial") calls.push_back(entry);
    }
    return calls;
}

TEST(Geometry, SetupOfAnEmptyGeometryCallsNoRenderer) {
    std::vector<std::string> journal;
    GeometryHost host;
    GeometryJournalRenderer renderer(&host, &journal);
    zGeometry geometry(&host);
    geometry.AllocateMaterials(1, true);
    // One material but no mesh: Setup succeeds without calling the renderer for the material or
    // the geometry.
    EXPECT_TRUE(geometry.Setup());
    EXPECT_TRUE(SetupCalls(journal).empty());
}

TEST(Geometry, SetupSetsUpEachMaterialThenTheGeometry) {
    std::vector<std::string> journal;
    GeometryHost host;
    GeometryJournalRenderer renderer(&host, &journal);
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}}, 2);
    EXPECT_TRUE(geometry->Setup());
    // Each of the two materials is set up and then updated, in that order, and the geometry is set
    // up last.
    const std::vector<std::string> expected = {"SetupMaterial 0", "UpdateMaterial", "SetupMaterial 0",
                                               "UpdateMaterial", "SetupGeometry"};
    EXPECT_EQ(SetupCalls(journal), expected);
    EXPECT_EQ(geometry->GetKeepMask() & 49u, 49u);
}

TEST(Geometry, SkinnedGeometryMarksItsMaterialsBeforeSetup) {
    std::vector<std::string> journal;
    GeometryHost host;
    GeometryJournalRenderer renderer(&host, &journal);
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    ASSERT_TRUE(geometry->AllocateSkin(1));
    EXPECT_TRUE(geometry->Setup());
    // With a skin, the value journaled with SetupMaterial differs from the unskinned 0 above, so
    // the mark is on the material before its set-up.
    const std::vector<std::string> expected = {"SetupMaterial 32768", "UpdateMaterial", "SetupGeometry"};
    EXPECT_EQ(SetupCalls(journal), expected);
}

TEST(Geometry, SetupComputesNormalsWhenAMaterialSmooths) {
    GeometryHost host;
    RecordingRenderer renderer(&host, true);
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    // A material without smoothing leads Setup to compute no binding normals.
    EXPECT_TRUE(geometry->Setup());
    EXPECT_EQ(geometry->GetBindingNormals(), nullptr);
    geometry->GetMaterial(0)->SetFlags(MaterialFlagSmoothing);
    // After smoothing is switched on, a second Setup allocates and fills them.
    EXPECT_TRUE(geometry->Setup());
    ASSERT_NE(geometry->GetBindingNormals(), nullptr);
    ExpectVector(geometry->GetBindingNormals()[3], 0, 0, -1);
}

// ---- Tables -------------------------------------------------------------------

TEST(Geometry, VertexUsedTwiceByAPolygonCountsTwice) {
    GeometryHost host;
    // Polygon 0 names vertex 0 twice, so vertex 0 is listed once per use: 0, 0, then 1. Vertex 1
    // appears only in polygon 0 and vertex 3 only in polygon 1.
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 0, 2}}, {{0, 2, 3}}});
    ASSERT_TRUE(geometry->BuildVertexToPolygonTable());
    const zVertexPolygons* table = geometry->GetVertexToPolygonTable();
    ASSERT_EQ(table[0].count, 3u);
    EXPECT_EQ(table[0].polygons[0], 0u);
    EXPECT_EQ(table[0].polygons[1], 0u);
    EXPECT_EQ(table[0].polygons[2], 1u);
    EXPECT_EQ(table[1].count, 1u);
    EXPECT_EQ(table[3].count, 1u);
}

TEST(Geometry, FanCentreSharedByMoreThan65535Polygons) {
    GeometryHost host;
    // 70000 is above 65535, so counts and polygon indexes in the table must hold more than 16
    // bits.
    constexpr u32 fan = 70000;
    std::vector<zVector> vertices{zVector(0, 0, 0)};
    std::vector<PolygonSpec> polygons;
    for (u32 i = 0; i <= fan; ++i) {
        // Rim vertices 1 to 70001 sit at angle i * 2 pi / 70001 around the centre vertex 0.
        const f32 angle = f32(i) * 6.2831853f / f32(fan + 1);
        vertices.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    }
    for (u32 i = 0; i < fan; ++i)
        polygons.push_back({{0, i + 2, i + 1}});
    auto geometry = MakeGeometry(&host, vertices, polygons);
    ASSERT_TRUE(geometry->BuildVertexToPolygonTable());
    const zVertexPolygons& centre = geometry->GetVertexToPolygonTable()[0];
    ASSERT_EQ(centre.count, fan);
    EXPECT_EQ(centre.polygons[fan - 1], fan - 1);
    EXPECT_EQ(geometry->GetVertexToPolygonTable()[1].count, 1u);
    EXPECT_EQ(geometry->GetVertexToPolygonTable()[2].polygons[1], 1u);
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    // The centre's normal averages 70000 normals that all face +z, so it stays +z.
    ExpectVector(geometry->GetBindingNormals()[0], 0, 0, 1);
}

TEST(Geometry, VertexToVertexTableListsNeighbourCorners) {
    GeometryHost host;
    auto geometry = MakeGeometry(
        &host, {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0), zVector(0, 1, 0), zVector(2, 0, 0)},
        {{{0, 1, 2, 3}}, {{1, 4, 2}}});
    // For each vertex, the table lists (polygon, corner) for the corner before it and then the
    // corner after it, in every polygon using it.
    ASSERT_TRUE(geometry->BuildVertexToVertexTable());
    const zVertexNeighbours* table = geometry->GetVertexToVertexTable();
    ASSERT_EQ(table[0].count, 2u);
    EXPECT_EQ(table[0].pairs[0].polygon, 0u);
    // Vertex 0 is corner 0 of the quad, so its neighbours are corner 3 (before) then corner 1
    // (after).
    EXPECT_EQ(table[0].pairs[0].corner, 3u);
    EXPECT_EQ(table[0].pairs[1].corner, 1u);
    ASSERT_EQ(table[1].count, 4u); // corners 0 and 2 of the quad, 2 and 1 of the triangle
    EXPECT_EQ(table[1].pairs[2].polygon, 1u);
    // In triangle {1, 4, 2}, vertex 1 is corner 0, so the pair before it is corner 2 (vertex 2)
    // and the pair after it is corner 1 (vertex 4).
    EXPECT_EQ(table[1].pairs[2].corner, 2u);
    EXPECT_EQ(table[1].pairs[3].corner, 1u);
}

TEST(Geometry, VertexToVertexLimitIsLogged) {
    GeometryHost host;
    // The centre of a 600-triangle fan has 1200 neighbour corners.
    constexpr u32 fan = 600;
    std::vector<zVector> vertices{zVector(0, 0, 0)};
    std::vector<PolygonSpec> polygons;
    for (u32 i = 0; i <= fan; ++i) {
        const f32 angle = f32(i) * 6.2831853f / f32(fan + 1);
        vertices.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    }
    for (u32 i = 0; i < fan; ++i)
        polygons.push_back({{0, i + 2, i + 1}});
    auto geometry = MakeGeometry(&host, vertices, polygons);
    LogCapture log;
    // Going over the limit still returns true; only the log marks the table as incomplete.
    ASSERT_TRUE(geometry->BuildVertexToVertexTable());
    EXPECT_EQ(log.Text(), "[!] Temporary list exceeded, V2V lut is corrupt.\n");
    const zVertexNeighbours* table = geometry->GetVertexToVertexTable();
    // The centre's list is cut at GeometryMaxNeighbourPairs. Each triangle adds two pairs, so pair
    // 1023 is the second pair of triangle 511.
    ASSERT_EQ(table[0].count, GeometryMaxNeighbourPairs);
    EXPECT_EQ(table[0].pairs[1023].polygon, 511u);
    // Rim vertex 2 lies in triangles 0 and 1, with two pairs each, so it has 4 pairs and pair 3
    // comes from triangle 1.
    ASSERT_EQ(table[2].count, 4u);
    EXPECT_EQ(table[2].pairs[3].polygon, 1u);
}

TEST(Geometry, HomogeneousTable) {
    struct Case {
        const char* name;
        u16 secondMaterial;
        f32 normalOffset;
        i32 material;
        u8 expected;
    } cases[] = {
        {"same", 0, 0.0f, -1, 1},
        {"materials differ", 1, 0.0f, -1, 0},
        {"materials differ, one looked at", 1, 0.0f, 1, 1},
        {"normals differ by 0.01", 0, 0.01f, -1, 0},
        {"normals differ by 0.003", 0, 0.003f, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryHost host;
        // Vertex 1 is shared by both quads.
        auto geometry = MakeGeometry(&host,
                                     {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0), zVector(0, 1, 0),
                                      zVector(2, 0, 0), zVector(2, 1, 0)},
                                     {{{0, 1, 2, 3}}, {{1, 4, 5, 2}, c.secondMaterial}}, 2);
        // Binding 4 is corner 0 of the second quad, which is shared vertex 1. Its normal is the
        // only one nudged.
        ASSERT_TRUE(geometry->AllocateBindingNormals());
        for (u32 b = 0; b < 8; ++b)
            geometry->GetBindingNormals()[b] = zVector(0, 0, -1, 0);
        geometry->GetBindingNormals()[4].x += c.normalOffset;
        // -1 compares the polygons of every material. With a material index, only that material's
        // polygons count, so the shared vertex meets a single polygon and stays homogeneous.
        ASSERT_TRUE(geometry->BuildHomogeneousTable(c.material));
        // An offset of 0.01 splits vertex 1 while 0.003 does not, so the normal tolerance lies
        // between them. Vertex 0 is in one quad only and is always homogeneous.
        EXPECT_EQ(geometry->GetHomogeneousTable()[1], c.expected);
        EXPECT_EQ(geometry->GetHomogeneousTable()[0], 1);
    }
}

TEST(Geometry, HomogeneityComparesColoursAndUVs) {
    GeometryHost host;
    // Bindings 0 to 2 belong to triangle {0, 1, 2} and 3 to 5 to triangle {0, 2, 3}. So binding 3
    // is vertex 0, binding 4 is vertex 2 and binding 5 is vertex 3.
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2}}, {{0, 2, 3}}});
    ASSERT_TRUE(geometry->AllocateBindingColors());
    ASSERT_TRUE(geometry->AllocateUVChannels(2));
    ASSERT_TRUE(geometry->BuildHomogeneousTable());
    // Freshly allocated colours and UVs compare equal, so the shared vertex starts homogeneous.
    EXPECT_EQ(geometry->GetHomogeneousTable()[0], 1);
    geometry->GetUVChannel(1)[3] = zVector2(0.5f, 0.0f); // vertex 0 in the second triangle
    ASSERT_TRUE(geometry->BuildHomogeneousTable());
    // A difference in the second UV channel alone splits vertex 0, so every channel is compared,
    // not just channel 0.
    EXPECT_EQ(geometry->GetHomogeneousTable()[0], 0);
    EXPECT_EQ(geometry->GetHomogeneousTable()[2], 1);
    geometry->GetUVChannel(1)[3] = zVector2(0.0f, 0.0f);
    geometry->GetBindingColors()[5].w = 0.5f; // vertex 3, only in the second triangle
    geometry->GetBindingColors()[4].w = 0.5f; // vertex 2 in the second triangle
    ASSERT_TRUE(geometry->BuildHomogeneousTable());
    EXPECT_EQ(geometry->GetHomogeneousTable()[0], 1);
    // The alpha of a colour counts too. Vertex 2 now differs between its two triangles, while
    // vertex 3, used by one triangle, stays homogeneous.
    EXPECT_EQ(geometry->GetHomogeneousTable()[2], 0);
    EXPECT_EQ(geometry->GetHomogeneousTable()[3], 1);
}

// ---- Storage ------------------------------------------------------------------

TEST(Geometry, StorageOperationsLayBindingsOutInPolygonOrder) {
    GeometryHost host;
    zGeometry geometry(&host);
    ASSERT_TRUE(geometry.AllocatePolygons(3));
    geometry.GetPolygons()[0].cornerCount = 3;
    geometry.GetPolygons()[1].cornerCount = 0;
    geometry.GetPolygons()[2].cornerCount = 5;
    // Bindings are laid out polygon by polygon: 3 + 0 + 5 = 8. Polygon 0 starts at offset 0 and
    // polygon 2 at 3, because polygon 1's zero corners take no room.
    ASSERT_TRUE(geometry.AllocateBindings());
    EXPECT_EQ(geometry.GetBindingCount(), 8u);
    EXPECT_EQ(geometry.GetPolygons()[0].bindings, geometry.GetBindings());
    EXPECT_EQ(geometry.GetPolygons()[2].bindings, geometry.GetBindings() + 3);
    ASSERT_TRUE(geometry.BuildFirstBindingTable());
    EXPECT_EQ(geometry.GetFirstBindings()[2], 3u);

    // Reallocating the polygons drops the old bindings, their count and the first-binding table,
    // and the new polygon starts with null bindings.
    ASSERT_TRUE(geometry.AllocatePolygons(1));
    EXPECT_EQ(geometry.GetBindingCount(), 0u);
    EXPECT_EQ(geometry.GetFirstBindings(), nullptr);
    EXPECT_EQ(geometry.GetPolygons()[0].bindings, nullptr);
}

TEST(Geometry, FreeDataKeepsTheMaskedParts) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    auto proxy = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    ASSERT_TRUE(geometry->SetLodProxy(proxy.Get()));
    geometry->SetLodDistance(40.0f);
    geometry->SetFarDistance(500.0f);
    geometry->SetFlags(GeometryNotDrawnBeyondLod | GeometryNoShadow);
    ASSERT_TRUE(geometry->AllocateBindingColors());
    ASSERT_TRUE(geometry->BuildVertexToPolygonTable());

    // Only the mesh and the channels are kept: vertices and binding colours survive, while lookup
    // tables and materials are freed.
    geometry->SetKeepMask(GeometryKeepMesh | GeometryKeepChannels);
    geometry->FreeData();
    EXPECT_EQ(geometry->GetVertexCount(), 4u);
    EXPECT_NE(geometry->GetBindingColors(), nullptr);
    EXPECT_EQ(geometry->GetVertexToPolygonTable(), nullptr);
    EXPECT_EQ(geometry->GetMaterialCount(), 0u);
    // The distances, the LOD proxy and the flags return to their defaults (-1, null, 100, 0)
    // whatever the keep mask.
    EXPECT_EQ(geometry->GetFarDistance(), -1.0f);
    EXPECT_EQ(geometry->GetLodProxy(), nullptr);
    EXPECT_EQ(geometry->GetLodDistance(), 100.0f);
    EXPECT_EQ(geometry->GetFlags(), 0u);

    // A zero mask frees the mesh and the channels too.
    geometry->SetKeepMask(0);
    geometry->FreeData();
    EXPECT_EQ(geometry->GetVertexCount(), 0u);
    EXPECT_EQ(geometry->GetPolygons(), nullptr);
    EXPECT_EQ(geometry->GetBindingColors(), nullptr);
}

// Allocating anew used to keep the tables and attributes of the old arrays,
// which the computations then took as present and read past their end.
TEST(Geometry, ReallocatedStorageDropsWhatWasDerivedFromIt) {
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    ASSERT_TRUE(geometry->AllocateSkin(2));
    ASSERT_TRUE(geometry->AllocateUVChannels(1));
    ASSERT_TRUE(geometry->AllocateBindingColors());
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    ASSERT_TRUE(geometry->BuildVertexToVertexTable());
    ASSERT_TRUE(geometry->BuildHomogeneousTable());

    // Two quads over six vertices.
    ASSERT_TRUE(geometry->AllocateVertices(6));
    const zVector positions[6] = {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0),
                                  zVector(0, 1, 0), zVector(2, 0, 0), zVector(2, 1, 0)};
    for (u32 v = 0; v < 6; ++v)
        geometry->GetVertices()[v] = positions[v];
    EXPECT_EQ(geometry->GetVertexToPolygonTable(), nullptr);
    EXPECT_EQ(geometry->GetVertexToVertexTable(), nullptr);
    EXPECT_EQ(geometry->GetHomogeneousTable(), nullptr);
    EXPECT_EQ(geometry->GetSkinWeights(), nullptr);
    EXPECT_EQ(geometry->GetBoneCount(), 2u);

    // New polygons drop the per-polygon and per-binding data: normals, colours and UV channels.
    ASSERT_TRUE(geometry->AllocatePolygons(2));
    EXPECT_EQ(geometry->GetPolygonNormals(), nullptr);
    EXPECT_EQ(geometry->GetBindingNormals(), nullptr);
    EXPECT_EQ(geometry->GetBindingColors(), nullptr);
    EXPECT_EQ(geometry->GetUVChannelCount(), 0u);
    const u32 corners[2][4] = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    for (u32 p = 0; p < 2; ++p)
        geometry->GetPolygons()[p].cornerCount = 4;
    ASSERT_TRUE(geometry->AllocateBindings());
    for (u32 p = 0; p < 2; ++p) {
        for (u32 c = 0; c < 4; ++c)
            geometry->GetPolygons()[p].bindings[c] = corners[p][c];
    }
    ASSERT_TRUE(geometry->ComputeVertexNormals(false));
    ASSERT_NE(geometry->GetBindingNormals(), nullptr);
    // Binding 7 is corner 3 of the second quad, which is vertex 2.
    ExpectVector(geometry->GetBindingNormals()[7], 0, 0, -1);
    ASSERT_TRUE(geometry->BuildVertexToVertexTable());
    // Building the vertex-to-vertex table leaves a fresh vertex-to-polygon table too: vertex 1 is
    // in both quads and vertex 5 in one.
    EXPECT_EQ(geometry->GetVertexToPolygonTable()[1].count, 2u);
    EXPECT_EQ(geometry->GetVertexToPolygonTable()[5].count, 1u);

    // New corner counts: the first-binding table follows them.
    ASSERT_TRUE(geometry->BuildFirstBindingTable());
    geometry->GetPolygons()[0].cornerCount = 3;
    ASSERT_TRUE(geometry->AllocateBindings());
    // 3 + 4 = 7 bindings, and the binding normals sized for 8 are dropped.
    EXPECT_EQ(geometry->GetBindingCount(), 7u);
    EXPECT_EQ(geometry->GetBindingNormals(), nullptr);
    ASSERT_TRUE(geometry->BuildFirstBindingTable());
    // The rebuilt table starts polygon 1 at binding 3 instead of 4.
    EXPECT_EQ(geometry->GetFirstBindings()[1], 3u);
}

TEST(Geometry, DestructorTellsTheEngineBeforeAndAfterFreeing) {
    std::vector<std::string> journal;
    GeometryHost host;
    // Engine events are written to the same journal, so their order against the renderer's
    // FreeGeometry call shows.
    host.journal = &journal;
    GeometryJournalRenderer renderer(&host, &journal);
    auto proxy = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    zGeometry* geometry = new zGeometry(&host);
    // AddRef gives the heap geometry one reference, so Release below destroys it.
    geometry->AddRef();
    ASSERT_TRUE(geometry->SetShadowProxy(proxy.Get()));
    // MakeGeometry's handle holds one reference and the shadow proxy link adds a second.
    EXPECT_EQ(proxy->GetRefCount(), 2u);
    // Both records are cleared so that only what the destruction produces is compared.
    journal.clear();
    host.events.clear();
    geometry->Release();
    const std::vector<std::string> expected = {"event 5", "FreeGeometry", "event 6"};
    EXPECT_EQ(journal, expected);
    ASSERT_EQ(host.events.size(), 2u);
    // The geometry's address is only compared, never dereferenced, after its release.
    EXPECT_EQ(host.events[0].record.geometry, geometry);
    EXPECT_EQ(host.events[1].record.geometry, geometry);
    // Destruction gives up the proxy reference it took.
    EXPECT_EQ(proxy->GetRefCount(), 1u);
    host.journal = nullptr;
}

// ---- Proxies and the tree -------------------------------------------------------

TEST(Geometry, ProxyCyclesAreRefused) {
    LogCapture log;
    GeometryHost host;
    auto a = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    auto b = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    auto c = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    a->SetName("a");
    b->SetName("b");
    c->SetName("c");
    // A geometry cannot be its own proxy.
    EXPECT_FALSE(a->SetLodProxy(a.Get()));
    EXPECT_TRUE(a->SetLodProxy(b.Get()));
    EXPECT_TRUE(b->SetShadowProxy(c.Get()));
    // a to b (LOD) and b to c (shadow) already exist, so c to a would close a loop and is refused.
    // It leaves c's LOD proxy unset.
    EXPECT_FALSE(c->SetLodProxy(a.Get()));
    EXPECT_EQ(c->GetLodProxy(), nullptr);
    // Clearing a proxy with null is always accepted.
    EXPECT_TRUE(c->SetLodProxy(nullptr));
    EXPECT_NE(log.Text().find("[!] Proxy 'a' of geometry 'c' refers back to it, proxy refused.\n"),
              std::string::npos);
}

// A static counter tallies Build calls across every CountingTree made by the factory; Clear does
// nothing.
struct CountingTree : zGeometryTree {
    static int builds;
    bool Build(zGeometry*) override {
        ++builds;
        return true;
    }
    void Clear() override {}
};
int CountingTree::builds = 0;

TEST(Geometry, BuildTreeBuildsOnceThroughTheFactory) {
    LogCapture log;
    GeometryHost host;
    auto geometry = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    // With no factory, BuildTree fails and logs that it could not allocate the tree.
    SetGeometryTreeFactory(nullptr);
    EXPECT_FALSE(geometry->BuildTree(GeometryTreeBIH));
    EXPECT_EQ(log.Text(), "[!] Failed to allocate geotree.\n");

    CountingTree::builds = 0;
    // The factory ignores its u32 argument and always makes a CountingTree.
    SetGeometryTreeFactory([](u32) -> zGeometryTree* { return new CountingTree; });
    EXPECT_TRUE(geometry->BuildTree(GeometryTreeBIH));
    EXPECT_TRUE(geometry->BuildTree(GeometryTreeKD));
    // The second BuildTree asks for a different tree type yet builds nothing more: once a tree
    // exists it is kept.
    EXPECT_EQ(CountingTree::builds, 1);
    EXPECT_NE(geometry->GetTree(), nullptr);
    // The factory is global, so it is reset here to keep it from reaching other tests.
    SetGeometryTreeFactory(nullptr);
}

} // namespace
