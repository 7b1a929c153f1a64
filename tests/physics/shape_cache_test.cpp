/*
 * Tests of the world's shape caches and of ray hits on the shapes built from them. Each
 * ShapeFixture puts geometry documents in the memory file cache; GetConvex and GetMesh build
 * Bullet shapes from them, keep one holder per name and hand it out shared until ClearShapeCaches
 * or Destroy drops it. Item tests build bodies from zPhysicShape entries and check what a ray
 * reports: the item, the shape and the mesh polygon's material. The last test compares the
 * compound shape made by NewBulletCompoundShape against Bullet's own box computation, bit for bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "render/geometry.h"
#include "render/material.h"
#include "tests/physics/physics_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// Bit 0 of i picks the sign of x, bit 1 of y and bit 2 of z; offset then moves the cube along x.
// With offset 2, i = 5 (binary 101) gives (3, -1, 1), and x spans [1, 3], so the centre's x is 2.
std::vector<zVector> CubeCorners(f32 offset) {
    std::vector<zVector> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(
            zVector(offset + ((i & 1) ? 1.0f : -1.0f), (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    return corners;
}

// A quad, a two-index primitive and a triangle over five vertices.
const char* const MixedMesh = "mixed.zml";

// Each test builds its own fixture, so the files are written again for each one and a change made
// by one test does not reach the next.
struct ShapeFixture : WorldFixture {
    ShapeFixture() {
        PutMemoryFile("cube.zml", GeometryText(CubeCorners(2.0f), {{{0, 1, 3, 2}}}));
        PutMemoryFile(MixedMesh, GeometryText({zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0),
                                               zVector(0, 1, 0), zVector(3, 0, 0)},
                                              {{{0, 1, 2, 3}}, {{1, 4}}, {{1, 4, 2}}}));
        // Only two-index primitives: a hull, but no triangles.
        PutMemoryFile("lines.zml", GeometryText(CubeCorners(0.0f), {{{0, 1}}, {{2, 3}}}));
    }
};

} // namespace

// The world keys its convex cache by name; a second request must return the same holder and not a
// rebuilt copy.
TEST(ShapeCache, ConvexIsBuiltOnceAndShared) {
    ShapeFixture f;
    zSharedPtr<zBulletConvex> first = f.world.GetConvex("cube.zml");
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->name.CStr()), "cube.zml");
    EXPECT_EQ(first->shape->getNumPoints(), 8);
    // The centre is the mean of the eight corners: the x values are 1 and 3, so x is 2, and y is 0
    // from the ±1 values.
    EXPECT_FLOAT_EQ(first->centre.x, 2.0f);
    EXPECT_FLOAT_EQ(first->centre.y, 0.0f);
    EXPECT_EQ(first->centre.w, 1.0f);
    // The second request neither loads nor builds: with the geometry gone
    // from the engine and from the files it still answers.
    f.engine.FreeResourceCaches();
    // An empty file, so any reload or rebuild would fail and the test would show it.
    PutMemoryFile("cube.zml", "");
    zSharedPtr<zBulletConvex> second = f.world.GetConvex("cube.zml");
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(f.world.GetConvexCacheCount(), 1u);
    // Polygons play no part in a hull.
    EXPECT_TRUE(f.world.GetConvex("lines.zml"));
    EXPECT_EQ(f.world.GetConvexCacheCount(), 2u);
}

// A quad 0,1,2,3 is split as a fan into (0,1,2) and (0,2,3). The two-index primitive {1,4} yields
// no triangle, and the triangle 1,4,2 is kept as is, which makes 3 triangles and 9 indices.
TEST(ShapeCache, MeshTriangulatesPolygonsAsFans) {
    ShapeFixture f;
    zSharedPtr<zBulletMesh> mesh = f.world.GetMesh(MixedMesh);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangleCount, 3u);
    EXPECT_EQ(mesh->vertexCount, 5u);
    const std::vector<i32> indices(mesh->indices.get(), mesh->indices.get() + 9);
    EXPECT_EQ(indices, (std::vector<i32>{0, 1, 2, 0, 2, 3, 1, 4, 2}));
    // The centre is the mean of all five vertices: x = (0+1+1+0+3)/5 = 1, and y = (0+0+1+1+0)/5 =
    // 0.4.
    EXPECT_FLOAT_EQ(mesh->centre.x, 1.0f);
    EXPECT_FLOAT_EQ(mesh->centre.y, 0.4f);
    EXPECT_EQ(mesh->array->getIndexedMeshArray()[0].m_numTriangles, 3);
    EXPECT_EQ(f.world.GetMesh(MixedMesh).Get(), mesh.Get());
    EXPECT_EQ(f.world.GetMeshCacheCount(), 1u);

    // A body of the mesh answers rays.
    f.AddBody(std::unique_ptr<btCollisionShape>(), 0.0f, zVector(0, 0, 0), false);
    zPhysicRayResult result;
    // A bare object with the cached mesh shape is added to the dynamics world. Bullet keeps only a
    // pointer to it, so it is removed again before it leaves scope.
    btCollisionObject object;
    object.setCollisionShape(mesh->shape.get());
    f.world.GetDynamicsWorld()->addCollisionObject(&object);
    // The ray starts at z = -5 and runs along +z, so it meets the quad in the plane z = 0 at (0.5,
    // 0.5).
    EXPECT_TRUE(f.world.Raytrace(zVector(0.5f, 0.5f, -5.0f), zVector(0, 0, 1), result, 1, 0, 0.0f));
    EXPECT_NEAR(result.position.z, 0.0f, 1e-4f);
    f.world.GetDynamicsWorld()->removeCollisionObject(&object);
}

// A ray names the shape of the item it hit and, on a mesh, the material of
// the triangle's polygon; with two meshes, the one it met first.
TEST(ShapeCache, RayHitNamesTheShapeAndTheMeshMaterial) {
    // Every ray starts at y = 50 and z = 0.25 and runs straight down, and the test expects the
    // highest surface at each x. The box's expected top of 0.5 shows its vector is taken as a full
    // size. The ball's top of 0.968 is sqrt(1 - 0.25²) for radius 1.
    ShapeFixture f;
    // Two panels at y = 1: red over x in [-1, 0], blue over [0, 1].
    PutMemoryFile("panels.zml", GeometryText({zVector(-1, 1, -1), zVector(0, 1, -1), zVector(0, 1, 1),
                                              zVector(-1, 1, 1), zVector(1, 1, -1), zVector(1, 1, 1)},
                                             {{{0, 1, 2, 3}, 0}, {{1, 4, 5, 2}, 1}}, {"red", "blue"}));
    // Placed at the origin under the panels and again at x = 5, where its vertices span x in [4,
    // 6] at y = 0.
    PutMemoryFile("floor.zml", GeometryText({zVector(-1, 0, -1), zVector(1, 0, -1), zVector(1, 0, 1),
                                             zVector(-1, 0, 1)},
                                            {{{0, 1, 2, 3}}}, {"grey"}));
    auto* item = static_cast<zBulletPhysicItem*>(f.world.CreatePhysicItem());
    // This item is owned here rather than by the fixture's items, so it dies at the end of the
    // test.
    std::unique_ptr<zPhysicItem> owned(item);
    item->SetWorldMatrixSource([] { return zMatrix4(); });
    item->SetMode(PhysicModeStatic);
    zPhysicShape* box = item->AddCollisionShape();
    box->SetPrimitive(PhysicShapeBox, zVector(1, 1, 1, 1));
    box->position = zVector(10, 0, 0, 1);
    zPhysicShape* ball = item->AddCollisionShape();
    ball->SetPrimitive(PhysicShapeSphere, zVector(1, 1, 1, 1));
    ball->position = zVector(20, 0, 0, 1);
    zPhysicShape* panels = item->AddCollisionShape();
    panels->SetMesh(PhysicShapeMesh, "panels.zml");
    // A floor under the panels, and one alone at x = 5.
    zPhysicShape* under = item->AddCollisionShape();
    under->SetMesh(PhysicShapeMesh, "floor.zml");
    zPhysicShape* floor = item->AddCollisionShape();
    floor->SetMesh(PhysicShapeMesh, "floor.zml");
    floor->position = zVector(5, 0, 0, 1);
    // The rigid body is built from the shapes added above; the assert checks that it exists.
    item->UpdateInertiaTensorFromCollision();
    ASSERT_TRUE(item->GetRigidBody());
    struct Ray {
        f32 x;
        f32 top;
        const zPhysicShape* shape;
        const char* material;
    } const rays[] = {
        {10.0f, 0.5f, box, nullptr},    {20.0f, 0.968f, ball, nullptr}, {-0.5f, 1.0f, panels, "red"},
        {0.5f, 1.0f, panels, "blue"},   {5.0f, 0.0f, floor, "grey"},
    };
    for (const Ray& ray : rays) {
        zPhysicRayResult hit;
        ASSERT_TRUE(f.world.Raytrace(zVector(ray.x, 50, 0.25f, 1), zVector(0, -1, 0, 1), hit, 1, 0, 100)) << ray.x;
        // Within the library's collision margin.
        EXPECT_NEAR(hit.position.y, ray.top, 0.05f) << ray.x;
        EXPECT_EQ(hit.item, item) << ray.x;
        EXPECT_EQ(hit.shape, ray.shape) << ray.x;
        if (ray.material) {
            ASSERT_NE(hit.material, nullptr) << ray.x;
            EXPECT_EQ(std::string(hit.material->GetName().CStr()), ray.material) << ray.x;
        } else {
            EXPECT_EQ(hit.material, nullptr) << ray.x;
        }
    }
    // A body that was not built from the item's shapes tells neither.
    zBulletPhysicItem* adopted = f.AddBox(zVector(40, 0, 0), 1.0f, 0.0f);
    zPhysicRayResult hit;
    ASSERT_TRUE(f.world.Raytrace(zVector(40, 50, 0, 1), zVector(0, -1, 0, 1), hit, 1, 0, 100));
    EXPECT_EQ(hit.item, adopted);
    EXPECT_EQ(hit.shape, nullptr);
    EXPECT_EQ(hit.material, nullptr);
}

// A missing file gives neither shape. Lines-only geometry has vertices for a hull but no triangles
// for a mesh.
TEST(ShapeCache, GeometriesWithNothingToBuildFrom) {
    struct Case {
        const char* name;
        bool convex;
        bool mesh;
    };
    const Case cases[] = {
        {"missing.zml", false, false},
        {"lines.zml", true, false},
    };
    for (const Case& c : cases) {
        ShapeFixture f;
        LogCapture log;
        const std::string line =
            std::string("[!] No geometry data in '") + c.name + "' to build collision shape.\n";
        EXPECT_EQ(bool(f.world.GetMesh(c.name)), c.mesh) << c.name;
        // The mesh request logs the same line in both cases, since neither file yields triangles.
        EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
        EXPECT_EQ(f.world.GetMeshCacheCount(), 0u);
        log.Reset();
        EXPECT_EQ(bool(f.world.GetConvex(c.name)), c.convex) << c.name;
        // The convex request logs the line only when no hull was built.
        EXPECT_EQ(log.Text().find(line) != std::string::npos, !c.convex) << log.Text();
        EXPECT_EQ(f.world.GetConvexCacheCount(), c.convex ? 1u : 0u);
        ClearMissingResourceFlag();
    }
}

// Bullet reads mesh indices unchecked: a geometry changed in memory after
// loading must not hand it an index past the vertices.
TEST(ShapeCache, TrianglesWithAnIndexOutOfRangeAreLeftOut) {
    ShapeFixture f;
    // The test changes the engine's loaded geometry in place; GetMesh then sees the change, which
    // shows the world reads this loaded copy.
    zGeometry* geometry = f.engine.LoadGeometry(MixedMesh, true, false);
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetPolygonCount(), 3u);
    // Polygon 2 is the triangle 1,4,2; it becomes 1,99,2, past the five vertices. Only that
    // triangle is dropped, leaving the quad's two.
    geometry->GetPolygons()[2].bindings[1] = 99;
    LogCapture log;
    zSharedPtr<zBulletMesh> mesh = f.world.GetMesh(MixedMesh);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangleCount, 2u);
    EXPECT_EQ(log.Text(), "[*] Triangles with a vertex index out of range left out of 'mixed.zml'.\n");
    // All six remaining indices must be below the vertex count of 5.
    for (u32 i = 0; i < 3 * mesh->triangleCount; ++i)
        EXPECT_LT(mesh->indices[i], 5);
}

// The shared pointers held by the test keep both shapes alive after the caches have let go of
// them.
TEST(ShapeCache, ShapesOutliveTheCachesWhileHeld) {
    ShapeFixture f;
    zSharedPtr<zBulletConvex> convex = f.world.GetConvex("cube.zml");
    zSharedPtr<zBulletMesh> mesh = f.world.GetMesh(MixedMesh);
    ASSERT_TRUE(convex && mesh);
    f.world.ClearShapeCaches();
    EXPECT_EQ(f.world.GetConvexCacheCount(), 0u);
    EXPECT_EQ(f.world.GetMeshCacheCount(), 0u);
    EXPECT_EQ(convex->shape->getNumPoints(), 8);
    EXPECT_EQ(mesh->triangleCount, 3u);
    // Destroy clears them as well.
    ASSERT_TRUE(f.world.GetConvex("cube.zml"));
    // Fetched again above, so there is something in the cache for Destroy to clear.
    f.world.Destroy();
    EXPECT_EQ(f.world.GetConvexCacheCount(), 0u);
}

// The shape's scale reached only the primitives: a convex or mesh shape came
// from the shared holder at its unit size, whatever the item's scale.
TEST(ShapeCache, ScaledConvexAndMeshShapesTakeTheScaleAndLeaveTheSharedShapeAlone) {
    // The box is a cube of half size 1 built from six quads, so it is closed for both the hull and
    // the mesh.
    ShapeFixture f;
    // A closed cube of half size 1 around the origin.
    PutMemoryFile("box.zml", GeometryText(CubeCorners(0.0f), {{{0, 1, 3, 2}},
                                                              {{4, 5, 7, 6}},
                                                              {{0, 2, 6, 4}},
                                                              {{1, 3, 7, 5}},
                                                              {{0, 1, 5, 4}},
                                                              {{2, 3, 7, 6}}}));
    struct Case {
        const char* name;
        u32 type;
    } const cases[] = {{"convex", PhysicShapeConvex}, {"mesh", PhysicShapeMesh}};
    for (const Case& entry : cases) {
        // One scaled item at the origin, one of unit scale at x = 10; both
        // static, built from the same holder.
        std::vector<std::unique_ptr<zPhysicItem>> items;
        std::vector<zPhysicShape*> shapes;
        const zVector scales[] = {zVector(2, 3, 1, 1), zVector(1, 1, 1, 1)};
        const f32 places[] = {0.0f, 10.0f};
        for (int index = 0; index < 2; ++index) {
            auto* item = static_cast<zBulletPhysicItem*>(f.world.CreatePhysicItem());
            items.emplace_back(item);
            const zMatrix4 at = zMatrix4::Translation(zVector(places[index], 0, 0, 1));
            item->SetWorldMatrixSource([at] { return at; });
            item->SetMode(PhysicModeStatic);
            zPhysicShape* shape = item->AddCollisionShape();
            shape->SetMesh(entry.type, "box.zml");
            shape->scale = scales[index];
            shapes.push_back(shape);
            item->UpdateInertiaTensorFromCollision();
            ASSERT_TRUE(item->GetRigidBody()) << entry.name;
        }
        // Both items use the same cached holder. The scale must reach only the first item's own
        // library shape, leaving the shared one at unit size.
        auto* scaled = static_cast<zBulletPhysicItem*>(items[0].get());
        auto* unit = static_cast<zBulletPhysicItem*>(items[1].get());
        const btVector3 scaling = scaled->GetLibraryShape(shapes[0])->getLocalScaling();
        EXPECT_FLOAT_EQ(scaling.x(), 2.0f) << entry.name;
        EXPECT_FLOAT_EQ(scaling.y(), 3.0f) << entry.name;
        EXPECT_FLOAT_EQ(scaling.z(), 1.0f) << entry.name;
        const btVector3 shared = unit->GetLibraryShape(shapes[1])->getLocalScaling();
        EXPECT_FLOAT_EQ(shared.x(), 1.0f) << entry.name;
        EXPECT_FLOAT_EQ(shared.y(), 1.0f) << entry.name;
        // Rays down onto each: the scaled top is at y = 3 and reaches out
        // to x = 1.5; the unit one is at y = 1.
        struct Ray {
            f32 x;
            f32 top;
        } const rays[] = {{0.0f, 3.0f}, {1.5f, 3.0f}, {10.0f, 1.0f}, {10.5f, 1.0f}};
        for (const Ray& ray : rays) {
            zPhysicRayResult hit;
            ASSERT_TRUE(f.world.Raytrace(zVector(ray.x, 50, 0.25f, 1), zVector(0, -1, 0, 1), hit, 1, 0, 100))
                << entry.name << " at " << ray.x;
            EXPECT_NEAR(hit.position.y, ray.top, 0.05f) << entry.name << " at " << ray.x;
        }
        zPhysicRayResult miss;
        // At x = 11.5 the ray passes outside the unit box, which shows that the scaled item's
        // factor of 2 did not widen the shared shape.
        EXPECT_FALSE(f.world.Raytrace(zVector(11.5f, 50, 0.25f, 1), zVector(0, -1, 0, 1), miss, 1, 0, 100))
            << entry.name;
        // Destroys this case's items so the next case builds fresh ones in the same places.
        items.clear();
    }
}

// The compound's box is the library's to the bit, for any place and any
// children, including none, a changed margin and non-finite places.
TEST(ShapeCache, CompoundBoxIsTheLibrarysToTheBit) {
    // The children are owned here and referenced by the compound through pointers, so they are
    // declared before the loop and outlive every compound built in it.
    btBoxShape box(btVector3(0.5f, 1.5f, 0.25f));
    btSphereShape sphere(0.75f);
    struct Case {
        const char* name;
        int children;
        btScalar margin;
    };
    const Case cases[] = {{"empty", 0, -1.0f}, {"one box", 1, -1.0f}, {"box and sphere", 2, -1.0f},
                          {"three, wide margin", 3, 0.3f}};
    u32 seed = 12345;
    auto next = [&seed] {
        // This is a linear congruential step modulo 2^32. The top 24 bits, divided by 2^24, give
        // [0, 1), which is then mapped to [-4, 4). The fixed seed makes every run draw the same
        // places.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<f32>(seed >> 8) / 16777216.0f * 8.0f - 4.0f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<btCompoundShape> shape(NewBulletCompoundShape());
        ASSERT_TRUE(shape);
        for (int i = 0; i < c.children; ++i) {
            btTransform place(btQuaternion(btVector3(next(), next(), next()).normalized(), next()),
                              btVector3(next(), next(), next()));
            // Even children are boxes and odd children are spheres, so three children give box,
            // sphere, box.
            shape->addChildShape(place, i % 2 ? static_cast<btCollisionShape*>(&sphere) : &box);
        }
        // A negative margin in a case means the default margin is kept.
        if (c.margin >= 0.0f) shape->setMargin(c.margin);
        for (int trial = 0; trial < 200; ++trial) {
            btTransform place(btQuaternion(btVector3(next(), next(), next()).normalized(), next()),
                              btVector3(next() * 100.0f, next(), next()));
            // The first three trials replace the random place with the identity, an infinite
            // origin and a NaN in the basis.
            if (trial == 0) place.setIdentity();
            if (trial == 1) place.getOrigin().setX(std::numeric_limits<f32>::infinity());
            if (trial == 2) place.getBasis()[1].setY(std::numeric_limits<f32>::quiet_NaN());
            btVector3 min, max, libraryMin, libraryMax;
            shape->getAabb(place, min, max);
            // The qualified call skips any override and runs Bullet's own computation. memcmp then
            // compares bits, so NaN results match only when both sides produce the same bits.
            shape->btCompoundShape::getAabb(place, libraryMin, libraryMax);
            EXPECT_EQ(0, std::memcmp(min.m_floats, libraryMin.m_floats, sizeof min.m_floats)) << "trial " << trial;
            EXPECT_EQ(0, std::memcmp(max.m_floats, libraryMax.m_floats, sizeof max.m_floats)) << "trial " << trial;
        }
    }
}
