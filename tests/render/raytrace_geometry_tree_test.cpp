/*
 * Tests the BIH and KD ray trees over polygon meshes built by the fixtures. Each test builds a
 * tree with Build (or through the geometry's factory), then casts rays with Intersect and checks
 * the zRayHit it fills: polygon, fan triangle, weights, distance, back-face flag and the count of
 * fan triangles tested. Material flags are read when a ray is cast, so setting double-sided after
 * a build changes the answer without a rebuild. The replaced aligned_alloc below lets a test make
 * a chosen table allocation fail. SetWideLeafTest is global state that one test toggles and then
 * leaves on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "render/material.h"
#include "render/raytrace/geometry_trees.h"
#include "render/raytrace/ray_hit.h"
#include "tests/render/geometry_fixtures.h"
#include "tests/support/log_capture.h"

// The ray trees' tables come from aligned_alloc (render/raytrace/large_array.h):
// while failingAlignedAllocs is above 0, the call it counts down to fails.
static std::atomic<int> failingAlignedAllocs{0};
// Replaces the C library's aligned_alloc for the whole test binary, so every table the trees
// allocate passes through here.
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
    // Counts down to the failing call. Example: with the counter at 2, the first call's fetch_sub
    // returns 2 and the allocation goes ahead (counter now 1); the second call's fetch_sub returns
    // 1, so it gets nullptr (counter now 0); later calls see 0 and never decrement again.
    if (failingAlignedAllocs.load() > 0 && failingAlignedAllocs.fetch_sub(1) == 1) return nullptr;
    void* memory = nullptr;
    // posix_memalign does the real allocation, since aligned_alloc itself is replaced; if it
    // reports an error, nullptr is returned as aligned_alloc would.
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

namespace {

// A negative max leaves the ray unbounded, as the default of -1 shows: such casts still find hits
// at distance 1. A miss comes back with distance -1 and polygon -1.
zRayHit Cast(zGeometryTree& tree, const zVector& origin, const zVector& direction, f32 max = -1.0f) {
    zRayHit hit;
    tree.Intersect(hit, origin, direction, max);
    return hit;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function, and this
// helper returns the tree.
zGeometryBIH& BuildBIH(zGeometry& geometry, zGeometryBIH& tree) {
    EXPECT_TRUE(tree.Build(&geometry));
    return tree;
}

TEST(GeometryBIH, UnitQuadHitsWithFanTriangleAndWeights) {
    LogCapture log;
    GeometryHost host;
    // Normal (0, 0, -1): it faces rays along +z.
    auto quad = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    zGeometryBIH tree;
    BuildBIH(*quad, tree);
    struct Case {
        f32 x, y;
        bool found;
        u32 fan;
        f32 w1, w2, w0;
    };
    // In every hit row w0 = 1 - w1 - w2. Fan 0 is the quad's first fan triangle, fan 1 its second.
    // A y of -0.0000005 lies just outside the edge but is still accepted; -0.00001 is far enough
    // out to miss.
    const Case cases[] = {
        {0.75f, 0.25f, true, 0, 0.5f, 0.25f, 0.25f},
        {0.25f, 0.75f, true, 1, 0.25f, 0.5f, 0.25f},
        {0.25f, 0.25f, true, 0, 0.0f, 0.25f, 0.75f},           // on the diagonal: w1 = 0 is inside fan 0
        {0.5f, -0.0000005f, true, 0, 0.5f, -0.0000005f, 0.5f}, // within the tolerance
        {0.5f, -0.00001f, false, 0, 0, 0, 0},
        {1.5f, 0.5f, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Rays start at z = -1 and run along +z, so every hit on the z = 0 quad is at distance 1.
        const zRayHit hit = Cast(tree, zVector(c.x, c.y, -1), zVector(0, 0, 1));
        ASSERT_EQ(hit.found != 0, c.found);
        if (!c.found) {
            EXPECT_EQ(hit.distance, -1.0f);
            EXPECT_EQ(hit.polygon, -1);
            continue;
        }
        EXPECT_EQ(hit.polygon, 0);
        EXPECT_EQ(hit.fanTriangle, c.fan);
        EXPECT_NEAR(hit.w1, c.w1, 1e-6);
        EXPECT_NEAR(hit.w2, c.w2, 1e-6);
        EXPECT_NEAR(hit.w0, c.w0, 1e-6);
        EXPECT_FLOAT_EQ(hit.distance, 1.0f);
        EXPECT_EQ(hit.backFace, 0);
        EXPECT_EQ(hit.geometry, quad.Get());
        // rayCount counts the fan triangles tested. Both of the quad's two are tested even when
        // the first one hits.
        EXPECT_EQ(hit.rayCount, 2u);
    }
}

// A ray from z = 1 travelling along -z meets the quad from behind.
TEST(GeometryBIH, BackFacesNeedDoubleSided) {
    GeometryHost host;
    auto quad = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    zGeometryBIH tree;
    BuildBIH(*quad, tree);
    EXPECT_FALSE(Cast(tree, zVector(0.5f, 0.5f, 1), zVector(0, 0, -1)).found);
    // SetFlags replaces the material's flags, leaving double-sided as the only one set. The tree
    // is not rebuilt.
    quad->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
    const zRayHit hit = Cast(tree, zVector(0.5f, 0.5f, 1), zVector(0, 0, -1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.backFace, 1);
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    // Edge-on rays never hit, double-sided or not.
    EXPECT_FALSE(Cast(tree, zVector(-1, 0.5f, 0), zVector(1, 0, 0)).found);
}

// Polygon 0 lies at z = 2 and polygon 1 at z = 1. The nearer quad comes second in the list, so the
// tree must pick by distance, not by order: from z = -1 the hit is at 2.
TEST(GeometryBIH, NearestOfParallelQuadsWhateverTheirOrder) {
    GeometryHost host;
    std::vector<zVector> vertices;
    for (f32 z : {2.0f, 1.0f})
        for (const zVector& v : QuadVertices())
            vertices.push_back(zVector(v.x, v.y, z));
    auto pair = MakeGeometry(&host, vertices, {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    zGeometryBIH tree;
    BuildBIH(*pair, tree);
    const zRayHit hit = Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 1);
    EXPECT_FLOAT_EQ(hit.distance, 2.0f);
    // A maximum distance short of both finds nothing.
    EXPECT_FALSE(Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1), 1.5f).found);
}

TEST(GeometryBIH, AHitEndsTheWalkBeforeFartherPolygons) {
    // 200 quads stacked along z: the nearest is found in the first leaf, and
    // the polygons behind it are never tested.
    LogCapture log;
    GeometryHost host;
    std::vector<zVector> vertices;
    std::vector<PolygonSpec> polygons;
    // Quad i sits at z = i with vertices 4i to 4i+3, giving 400 fan triangles in all.
    for (u32 i = 0; i < 200; ++i) {
        for (const zVector& v : QuadVertices())
            vertices.push_back(zVector(v.x, v.y, f32(i)));
        polygons.push_back({{4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3}});
    }
    auto stack = MakeGeometry(&host, vertices, polygons);
    zGeometryBIH tree;
    BuildBIH(*stack, tree);
    const zRayHit hit = Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 0);
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    // Only the two fan triangles of polygon 0 need testing, so a count well under 40 shows the
    // walk stopped rather than visiting all 400.
    EXPECT_LT(hit.rayCount, 40u); // fan triangles tested, of 400
}

TEST(GeometryBIH, AnyHitQueriesAnswerLikeNearestOnesWithLessWork) {
    // Double-sided random triangles, shadow-like rays of limited length: an
    // any-hit query finds a hit exactly when a nearest one does, at a
    // distance above 0 exactly when the nearest is, and tests fewer triangles.
    LogCapture log;
    GeometryHost host;
    std::mt19937 random(99);
    // Triangle centres fall in [-5, 5]^3 with corners within 0.8 of them. Ray origins come from
    // the wider [-8, 8] range, so many start outside the soup.
    std::uniform_real_distribution<f32> centre(-5.0f, 5.0f), offset(-0.8f, 0.8f), far(-8.0f, 8.0f);
    std::vector<zVector> vertices;
    std::vector<PolygonSpec> polygons;
    for (u32 i = 0; i < 2000; ++i) {
        const zVector c(centre(random), centre(random), centre(random));
        for (int k = 0; k < 3; ++k)
            vertices.push_back(zVector(c.x + offset(random), c.y + offset(random), c.z + offset(random)));
        polygons.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    auto soup = MakeGeometry(&host, vertices, polygons);
    // ORs the flag in, keeping the material's other flags; double-sided makes every crossing a hit
    // for both queries.
    soup->GetMaterial(0)->SetFlags(soup->GetMaterial(0)->GetFlags() | MaterialFlagDoubleSided);
    zGeometryBIH tree;
    BuildBIH(*soup, tree);
    u64 nearestWork = 0, anyWork = 0;
    u32 hits = 0;
    for (int r = 0; r < 2000; ++r) {
        const zVector origin(far(random), far(random), far(random));
        const zVector target(centre(random), centre(random), centre(random));
        const zVector direction = target.Sub(origin).Normalize();
        // The length is 1.5 times the distance to the target, so each ray passes its target but
        // stays bounded, like a shadow ray.
        const f32 length = zVector::Dist(origin, target) * 1.5f;
        const zRayHit nearest = Cast(tree, origin, direction, length);
        zRayHit any;
        // searchMode must be set on the hit before Intersect is called.
        any.searchMode = RaySearchAny;
        tree.Intersect(any, origin, direction, length);
        ASSERT_EQ(any.found, nearest.found) << r;
        if (nearest.found) {
            ++hits;
            EXPECT_EQ(any.distance > 0.0f, nearest.distance > 0.0f) << r;
            // An any-hit query may return any hit along the ray, so its distance can exceed the
            // nearest one's but never fall below it.
            EXPECT_GE(any.distance, nearest.distance) << r;
        }
        nearestWork += nearest.rayCount;
        anyWork += any.rayCount;
    }
    EXPECT_GT(hits, 500u);
    EXPECT_LT(anyWork, nearestWork);
}

// The interval walk's answer, through Traverse and the leaf test.
zRayHit IntervalWalk(const zGeometryBIH& tree, const zVector& origin, const zVector& direction, f32 max,
                     u8 mode) {
    // Traverse receives the hit by pointer, so mode, origin and direction are stored in it first;
    // a fresh zBIHTraversal frame holds the walk's state.
    zRayHit hit;
    hit.searchMode = mode;
    hit.origin = origin;
    hit.direction = direction;
    zBIHTraversal frame;
    // GetTree returns a const tree while Traverse needs a non-const one, hence the const_cast.
    const_cast<IGeometryBIH&>(tree.GetTree()).Traverse(frame, origin, direction, max, &hit);
    return hit;
}

TEST(GeometryBIH, BoxWalkFindsTheIntervalWalksHitsToTheBit) {
    // The two walks go through different trees; the answers are the same.
    // Ties included: a grid of quads and one of triangles share edges and
    // corners that rays pass through, and a soup overlaps itself. The
    // pentagons have a corner on an edge, so a fan triangle of no area, and
    // three fan triangles the box walk tests apart; the wide grid's tables
    // are large enough to come from huge pages. The fan's triangles share one
    // box, so no plane parts them: one leaf of more lanes than one test takes.
    LogCapture log;
    GeometryHost host;
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> unit(0.0f, 1.0f);
    struct Case {
        const char* name;
        std::vector<zVector> vertices;
        std::vector<PolygonSpec> polygons;
        bool doubleSided;
    };
    // Six cases are filled out of index order; they all draw from one generator, so moving a block
    // changes the random data of the later ones.
    std::vector<Case> cases(6);
    cases[0].name = "grid of quads";
    cases[1].name = "grid of triangles, double-sided";
    cases[1].doubleSided = true;
    cases[3].name = "grid of pentagons, double-sided";
    cases[3].doubleSided = true;
    cases[4].name = "wide grid of quads";
    // A 17 x 17 lattice with 0.5 spacing in the y = 0 plane, shared by the quad grid and the
    // triangle grid.
    for (u32 z = 0; z <= 16; ++z)
        for (u32 x = 0; x <= 16; ++x)
            for (Case* c : {&cases[0], &cases[1]})
                c->vertices.push_back(zVector(f32(x) * 0.5f, 0.0f, f32(z) * 0.5f));
    for (u32 z = 0; z < 16; ++z)
        for (u32 x = 0; x < 16; ++x) {
            // a is the cell's corner, b the next one along x, c the one along z, d the diagonal
            // one. The quad runs a, c, d, b, and the two triangles split it along a–d.
            const u32 a = z * 17 + x, b = a + 1, c = a + 17, d = c + 1;
            cases[0].polygons.push_back({{a, c, d, b}});
            cases[1].polygons.push_back({{a, c, d}});
            cases[1].polygons.push_back({{a, d, b}});
        }
    // Each cell: its four corners, then the middle of its lower edge, in
    // line with the first corner and the fourth.
    for (u32 z = 0; z < 16; ++z)
        for (u32 x = 0; x < 16; ++x) {
            const u32 first = u32(cases[3].vertices.size());
            const f32 x0 = f32(x) * 0.5f, z0 = f32(z) * 0.5f;
            for (const zVector& corner :
                 {zVector(x0, 0, z0), zVector(x0, 0, z0 + 0.5f), zVector(x0 + 0.5f, 0, z0 + 0.5f),
                  zVector(x0 + 0.5f, 0, z0), zVector(x0 + 0.25f, 0, z0)})
                cases[3].vertices.push_back(corner);
            cases[3].polygons.push_back({{first, first + 1, first + 2, first + 3, first + 4}});
        }
    // 200 x 200 cells of 1/25: the same half-unit lattice, 80 000 fan triangles.
    for (u32 z = 0; z <= 200; ++z)
        for (u32 x = 0; x <= 200; ++x)
            cases[4].vertices.push_back(zVector(f32(x) * 0.04f, 0.0f, f32(z) * 0.04f));
    for (u32 z = 0; z < 200; ++z)
        for (u32 x = 0; x < 200; ++x) {
            // Rows here hold 201 vertices, and quad (x, z) starts at z*201 + x.
            const u32 a = z * 201 + x, b = a + 1, c = a + 201, d = c + 1;
            cases[4].polygons.push_back({{a, c, d, b}});
        }
    cases[2].name = "soup, double-sided";
    cases[2].doubleSided = true;
    // 3000 triangles centred in [0, 8]^3, each corner within 0.5 of its centre on every axis.
    for (u32 i = 0; i < 3000; ++i) {
        const zVector c(unit(random) * 8.0f, unit(random) * 8.0f, unit(random) * 8.0f);
        for (int k = 0; k < 3; ++k)
            cases[2].vertices.push_back(
                zVector(c.x + unit(random) - 0.5f, c.y + unit(random) - 0.5f, c.z + unit(random) - 0.5f));
        cases[2].polygons.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    cases[5].name = "fan of 24 tilted triangles in one box, double-sided";
    cases[5].doubleSided = true;
    for (u32 k = 0; k < 24; ++k) {
        // Corners (0, t, 0) and (8, -t, 8) span the same box for every tilt t;
        // the third corner lies inside it.
        const f32 tilt = 0.05f * f32(k + 1), along = f32(k) / 23.0f;
        const u32 first = u32(cases[5].vertices.size());
        cases[5].vertices.push_back(zVector(0.0f, tilt, 0.0f));
        cases[5].vertices.push_back(zVector(8.0f, -tilt, 8.0f));
        cases[5].vertices.push_back(zVector(8.0f * along, 0.0f, 8.0f * (1.0f - along)));
        cases[5].polygons.push_back({{first, first + 1, first + 2}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = MakeGeometry(&host, c.vertices, c.polygons);
        if (c.doubleSided) mesh->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
        zGeometryBIH tree;
        ASSERT_TRUE(tree.Build(mesh.Get()));
        u32 hits = 0;
        // random() here calls the local std::mt19937, which hides the C library function.
        for (int r = 0; r < 20000; ++r) {
            // Origins on the half-unit lattice and directions of small
            // integers: many rays cross shared edges and corners exactly.
            const zVector origin(f32(random() % 17) * 0.5f, f32(random() % 9) - 4.0f,
                                 f32(random() % 17) * 0.5f);
            // Each component lies in -2..2, so a ray can also be axis-aligned or have all
            // components zero; every walk must still answer alike.
            const zVector direction(f32(int(random() % 5) - 2), f32(int(random() % 5) - 2),
                                    f32(int(random() % 5) - 2));
            // Every third ray is limited to length 6; the others are unbounded.
            const f32 max = r % 3 == 0 ? 6.0f : -1.0f;
            for (u8 mode : {RaySearchNearest, RaySearchAny}) {
                SCOPED_TRACE(testing::Message() << "ray " << r << " mode " << int(mode));
                const zRayHit expected = IntervalWalk(tree, origin, direction, max, mode);
                // Both leaf tests, where the CPU has the eight-lane one: the
                // same answers, any-hit ones included.
                zRayHit byPath[2];
                for (bool wide : {false, true}) {
                    // byPath[false] holds the narrow leaf test's answer and byPath[true] the wide
                    // one's.
                    SetWideLeafTest(wide);
                    zRayHit& hit = byPath[wide];
                    hit.searchMode = mode;
                    tree.Intersect(hit, origin, direction, max);
                }
                // Leaves the wide leaf test switched on for the casts that follow.
                SetWideLeafTest(true);
                for (const zRayHit& hit : byPath) {
                    ASSERT_EQ(hit.found, expected.found);
                    ASSERT_EQ(hit.polygon, byPath[0].polygon);
                    // Distances are compared bit for bit, so even a sign-of-zero difference
                    // between the two leaf tests fails.
                    ASSERT_EQ(std::memcmp(&hit.distance, &byPath[0].distance, sizeof(f32)), 0);
                    // The two leaf tests must agree even on how many fan triangles were tested, in
                    // both modes, whether or not there is a hit.
                    ASSERT_EQ(hit.rayCount, byPath[0].rayCount);
                    if (!expected.found) continue;
                    // An any-hit query tells only whether a hit lies beyond 0.
                    if (mode == RaySearchAny) {
                        ASSERT_EQ(hit.distance > 0.0f, expected.distance > 0.0f);
                        continue;
                    }
                    ++hits;
                    ASSERT_EQ(hit.polygon, expected.polygon);
                    ASSERT_EQ(hit.fanTriangle, expected.fanTriangle);
                    ASSERT_EQ(std::memcmp(&hit.distance, &expected.distance, sizeof(f32)), 0);
                    ASSERT_EQ(std::memcmp(&hit.w1, &expected.w1, sizeof(f32)), 0);
                    ASSERT_EQ(std::memcmp(&hit.w2, &expected.w2, sizeof(f32)), 0);
                    ASSERT_EQ(hit.backFace, expected.backFace);
                }
            }
        }
        // Only nearest-mode hits are counted; each case must hit more than 4000 of its 20000 rays.
        EXPECT_GT(hits, 4000u);
    }
}

TEST(GeometryBIH, DegeneratePolygonsStayOutAndOthersAreHit) {
    GeometryHost host;
    std::vector<zVector> vertices = QuadVertices();
    vertices.push_back(zVector(5, 5, 0));
    vertices.push_back(zVector(6, 6, 0)); // on the line through 4 and 0
    auto mesh =
        MakeGeometry(&host, vertices, {{{}}, {{0}}, {{0, 1}}, {{0, 4, 5}}, {{0, 0, 1, 2}}, {{0, 2, 3}}});
    zGeometryBIH tree;
    ASSERT_TRUE(tree.Build(mesh.Get()));
    const zPointInPolygon* records = tree.GetTree().GetRecords();
    // A fanCount of 0 keeps a polygon out of the tree's tests.
    for (u32 p = 0; p < 4; ++p)
        EXPECT_EQ(records[p].fanCount, 0u) << p;
    // The polygon whose first fan triangle has no area is hit through its second.
    zRayHit hit = Cast(tree, zVector(0.75f, 0.25f, -1), zVector(0, 0, 1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 4);
    EXPECT_EQ(hit.fanTriangle, 1u);
    hit = Cast(tree, zVector(0.25f, 0.75f, -1), zVector(0, 0, 1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 5);
    // Along the zero-area sliver: nothing.
    EXPECT_FALSE(Cast(tree, zVector(5.5f, 5.5f, -1), zVector(0, 0, 1)).found);
}

TEST(GeometryBIH, GeometryBuildsItsTreeThroughTheFactory) {
    LogCapture log;
    GeometryHost host;
    auto quad = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
    // Registration must come before BuildTree, which picks the tree by its kind.
    RegisterGeometryTrees();
    ASSERT_TRUE(quad->BuildTree(GeometryTreeBIH));
    EXPECT_NE(dynamic_cast<zGeometryBIH*>(quad->GetTree()), nullptr);
    // A successful build keeps the mesh.
    EXPECT_TRUE(quad->GetKeepMask() & GeometryKeepMesh);
    EXPECT_TRUE(Cast(*quad->GetTree(), zVector(0.5f, 0.5f, -1), zVector(0, 0, 1)).found);
}

TEST(GeometryBIH, FailedAllocationsEndTheBuildWithTheirMessage) {
    // The polygons' boxes come first, then the point-in-polygon records.
    const struct {
        int failing;
        const char* line;
        bool keepsMesh;
    } cases[] = {{1, "[!] Failed to allocate volume objects.\n", false},
                 {2, "[!] Failed to allocate point in polygon acceleration array.\n", true},
                 {4, "[!] Failed to allocate point in polygon acceleration array.\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        GeometryHost host;
        auto quad = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
        zGeometryBIH tree;
        failingAlignedAllocs = c.failing;
        const bool built = tree.Build(quad.Get());
        // A counter left at 0 shows the build reached the failing allocation. Resetting it before
        // any assertion keeps later allocations unaffected even if a check stops the loop.
        const int left = failingAlignedAllocs;
        failingAlignedAllocs = 0;
        ASSERT_EQ(left, 0) << "the build made fewer tables";
        EXPECT_FALSE(built);
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
        // The first and last "[!]" are at the same place, so the log holds exactly one such
        // message, the one checked above.
        EXPECT_EQ(log.Text().find("[!]"), log.Text().rfind("[!]")) << "one message: " << log.Text();
        // A failure of the box table leaves the mesh not kept; a failure in the record tables
        // still keeps it.
        EXPECT_EQ((quad->GetKeepMask() & GeometryKeepMesh) != 0, c.keepsMesh);
        // A failed build finds nothing; the next build succeeds.
        EXPECT_FALSE(Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1)).found);
        // The same tree object builds again after the failure, with allocations back to normal.
        ASSERT_TRUE(tree.Build(quad.Get()));
        EXPECT_TRUE(Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1)).found);
    }
}

TEST(GeometryKDTree, LeavesAndIgnoredPolygons) {
    LogCapture log;
    GeometryHost host;
    // Triangles spread along x, each 0.5 wide.
    auto strip = [&](u32 count, f32 thickness) {
        std::vector<zVector> vertices;
        std::vector<PolygonSpec> polygons;
        for (u32 i = 0; i < count; ++i) {
            const f32 x = f32(i);
            vertices.push_back(zVector(x, 0, 0));
            vertices.push_back(zVector(x + 0.5f, 0, 0));
            // The y term's factor of 0 keeps y at 0.5 whatever the thickness; only z = thickness
            // changes.
            vertices.push_back(zVector(x, 0.5f + thickness * 0, thickness));
            polygons.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
        }
        return MakeGeometry(&host, vertices, polygons);
    };
    {
        // 19 triangles give a single node that is also the only leaf.
        auto few = strip(19, 1.0f);
        zGeometryKDTree tree;
        ASSERT_TRUE(tree.Build(few.Get()));
        EXPECT_EQ(tree.GetNodeCount(), 1u);
        EXPECT_EQ(tree.GetLeafCount(), 1u);
    }
    {
        // 100 triangles only 0.05 thick still give a single node.
        auto slab = strip(100, 0.05f);
        zGeometryKDTree tree;
        ASSERT_TRUE(tree.Build(slab.Get()));
        EXPECT_EQ(tree.GetNodeCount(), 1u);
    }
    {
        auto many = strip(100, 1.0f);
        zGeometryKDTree tree;
        ASSERT_TRUE(tree.Build(many.Get()));
        EXPECT_GT(tree.GetLeafCount(), 1u);
        EXPECT_NE(log.Text().find("Building KD-Tree...\nDone in "), std::string::npos);
    }
    {
        auto quad = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2, 3}}});
        zGeometryKDTree tree;
        ASSERT_TRUE(tree.Build(quad.Get()));
        // The KD tree takes only triangles, so the quad is left out and a ray through it misses.
        EXPECT_EQ(tree.GetTriangleCount(), 0u);
        EXPECT_FALSE(Cast(tree, zVector(0.5f, 0.5f, -1), zVector(0, 0, 1)).found);
    }
    {
        auto empty = MakeGeometry(&host, {}, {});
        zGeometryKDTree tree;
        // A mesh with no vertices or polygons fails to build, and casting on the failed tree finds
        // nothing.
        EXPECT_FALSE(tree.Build(empty.Get()));
        EXPECT_FALSE(Cast(tree, zVector(0, 0, -1), zVector(0, 0, 1)).found);
    }
}

TEST(GeometryKDTree, TriangleHitWithWeightsAndCulling) {
    GeometryHost host;
    auto triangle = MakeGeometry(&host, QuadVertices(), {{{0, 1, 2}}});
    zGeometryKDTree tree;
    ASSERT_TRUE(tree.Build(triangle.Get()));
    // Triangle (0, 1, 2) is the quad's first fan triangle, so the weights match the first BIH
    // case.
    zRayHit hit = Cast(tree, zVector(0.75f, 0.25f, -1), zVector(0, 0, 1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 0);
    EXPECT_EQ(hit.fanTriangle, 0u);
    EXPECT_NEAR(hit.w1, 0.5f, 1e-6);
    EXPECT_NEAR(hit.w2, 0.25f, 1e-6);
    EXPECT_NEAR(hit.w0, 0.25f, 1e-6);
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
    // Seen from behind and single-sided, the triangle is culled.
    EXPECT_FALSE(Cast(tree, zVector(0.75f, 0.25f, 1), zVector(0, 0, -1)).found);
    triangle->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
    hit = Cast(tree, zVector(0.75f, 0.25f, 1), zVector(0, 0, -1));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.backFace, 1);
}

// The nearest front-facing triangle by brute force, in double precision.
// Rays near an edge, near-parallel or near a tie are left out (-2).
struct Oracle {
    std::vector<zVector> vertices;
    std::vector<std::array<u32, 3>> triangles;

    // -1 miss, -2 ambiguous, else the triangle; t its distance.
    int Nearest(const zVector& o, const zVector& d, double& t) const {
        int best = -1;
        double bestT = 1e30, secondT = 1e30;
        for (size_t i = 0; i < triangles.size(); ++i) {
            const zVector& q0 = vertices[triangles[i][0]];
            const zVector& q1 = vertices[triangles[i][1]];
            const zVector& q2 = vertices[triangles[i][2]];
            const double e1[3] = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
            const double e2[3] = {q2.x - q0.x, q2.y - q0.y, q2.z - q0.z};
            // n = e2 x e1. A triangle faces the ray when the ray travels against n, which is why
            // denom must be negative below.
            const double n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                                 e2[0] * e1[1] - e2[1] * e1[0]};
            const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // denom is the cosine between n and d when d has unit length, as it does in the test.
            const double denom = (n[0] * d.x + n[1] * d.y + n[2] * d.z) / nl;
            if (denom >= 0.0) continue; // back face or edge-on
            const double s[3] = {o.x - q0.x, o.y - q0.y, o.z - q0.z};
            // ti = -(n.s)/(n.d), the distance along d to the triangle's plane; ti <= 0 means the
            // plane lies behind the origin.
            const double ti = -(n[0] * s[0] + n[1] * s[1] + n[2] * s[2]) / nl / denom;
            if (ti <= 0.0) continue;
            const double p[3] = {s[0] + d.x * ti, s[1] + d.y * ti, s[2] + d.z * ti};
            // Weights of q1 and q2 by least squares on the plane.
            const double a11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
            const double a12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
            const double a22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
            const double b1 = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
            const double b2 = p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2];
            const double det = a11 * a22 - a12 * a12;
            const double w1 = (b1 * a22 - b2 * a12) / det, w2 = (a11 * b2 - a12 * b1) / det;
            const double w0 = 1.0 - w1 - w2;
            const double edge = std::min({w0, w1, w2});
            // A hit within 1e-5 of an edge, or an inside hit with |cosine| under 1e-3, makes the
            // whole ray ambiguous at once, however far away that triangle is.
            if (std::fabs(edge) < 1e-5 || (edge > 0 && std::fabs(denom) < 1e-3)) return -2;
            if (edge < 0) continue;
            // Keeps the nearest distance and the runner-up, so close ties can be caught below.
            if (ti < bestT) {
                secondT = bestT;
                bestT = ti;
                best = int(i);
            } else if (ti < secondT) {
                secondT = ti;
            }
        }
        // Nearest and runner-up closer than 1e-4 relative make the ray ambiguous: e.g. hits at 5.0
        // and 5.0003 are 0.0003 apart, under 0.0005. With no hit, best stays -1 and t becomes
        // 1e30.
        if (best >= 0 && secondT - bestT < 1e-4 * std::max(1.0, bestT)) return -2;
        t = bestT;
        return best;
    }
};

TEST(GeometryTrees, BIHAndKDTreeAgreeWithBruteForce) {
    LogCapture log;
    GeometryHost host;
    std::mt19937 random(1234);
    std::uniform_real_distribution<f32> centre(-5.0f, 5.0f), offset(-0.6f, 0.6f), far(-8.0f, 8.0f);
    Oracle oracle;
    std::vector<PolygonSpec> polygons;
    for (u32 i = 0; i < 2000; ++i) {
        const zVector c(centre(random), centre(random), centre(random));
        for (int k = 0; k < 3; ++k)
            oracle.vertices.push_back(
                zVector(c.x + offset(random), c.y + offset(random), c.z + offset(random)));
        oracle.triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
        polygons.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    auto soup = MakeGeometry(&host, oracle.vertices, polygons);
    zGeometryBIH bih;
    ASSERT_TRUE(bih.Build(soup.Get()));
    zGeometryKDTree kd;
    ASSERT_TRUE(kd.Build(soup.Get()));

    u32 compared = 0, hits = 0;
    for (int r = 0; r < 5000; ++r) {
        const zVector origin(far(random), far(random), far(random));
        const zVector target(centre(random), centre(random), centre(random));
        const zVector direction = target.Sub(origin).Normalize();
        double t = 0.0;
        const int expected = oracle.Nearest(origin, direction, t);
        // Ambiguous rays are left out; the test fails unless more than 4500 of the 5000 are
        // compared.
        if (expected == -2) continue;
        ++compared;
        hits += expected >= 0 ? 1 : 0;
        for (zGeometryTree* tree : {static_cast<zGeometryTree*>(&bih), static_cast<zGeometryTree*>(&kd)}) {
            SCOPED_TRACE(testing::Message() << (tree == &bih ? "BIH" : "KD") << " ray " << r);
            const zRayHit hit = Cast(*tree, origin, direction);
            // The soup is single-sided, matching the oracle's front-face-only rule, so both trees
            // must miss exactly where the oracle misses.
            ASSERT_EQ(hit.found != 0, expected >= 0);
            if (expected < 0) continue;
            EXPECT_EQ(hit.polygon, expected);
            EXPECT_NEAR(hit.distance, t, 1e-4 * std::max(1.0, t));
        }
    }
    EXPECT_GT(compared, 4500u);
    EXPECT_GT(hits, 1000u);
}

} // namespace
