/*
 * Tests for zObject and the scene's managed items: bone slots and skinning, bounds, the drawing
 * entries an object appends for a camera, the "Object" and managed tags, listener events,
 * zObjectReferenceTable, and how settled objects rejoin the update. ObjectTest builds on
 * SceneFixture and adds two geometry builders. DrawingTest places a box-bounded object in front of
 * a fixed camera and reads back the payload of each entry AppendPrimitives appends. Skinning tests
 * must give the object its geometry (SetGeometry with true, or BuildSkinning) before SetBone,
 * since bone slots only exist once skinning is built.
 */
#include "scene/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "markup/meta_tag.h"
#include "render/geometry.h"
#include "render/octree.h"
#include "render/renderer.h"
#include "scene/camera.h"
#include "scene/managed_camera.h"
#include "scene/managed_constraint.h"
#include "scene/managed_object.h"
#include "scene/trigger.h"
#include "script/script_dispatch.h"
#include "tests/render/geometry_fixtures.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// ZML text for a unit square in the z = 0 plane: four vertices and one four-index polygon. Tests
// write it as "quad.zge" and load it through the "Object" tag; the cache test checks the vertex
// count of 4.
const char* const QuadFile = R"(<ZML=1.0>
<Geometry=
  <AVertex=<Count=4><Data=
    <V=<X=0.0><Y=0.0><Z=0.0>>
    <V=<X=1.0><Y=0.0><Z=0.0>>
    <V=<X=1.0><Y=1.0><Z=0.0>>
    <V=<X=0.0><Y=1.0><Z=0.0>>>>
  <APolygon=<Count=1><BindingCount=4><Data=
    <P=<Count=4><Material=0><Index=0><Index=1><Index=2><Index=3>>>>
>
)";

// One vertex's position and a single bone influence; SkinnedGeometry writes it into slot 0 of that
// vertex's bones and weights only.
struct Influence {
    zVector position;
    u16 bone;
    f32 weight;
};

class ObjectTest : public SceneFixture {
  public:
    // A geometry with boneCount bones and one vertex per influence.
    zSharedPtr<zGeometry> SkinnedGeometry(u32 boneCount, const std::vector<Influence>& influences) {
        // One vertex per influence and boneCount bone binds. EXPECT_TRUE rather than ASSERT lets a
        // failed allocation mark the test failed while the helper still returns.
        zSharedPtr<zGeometry> geometry(new zGeometry(&engine));
        EXPECT_TRUE(geometry->AllocateVertices(static_cast<u32>(influences.size())));
        EXPECT_TRUE(geometry->AllocateSkin(boneCount));
        for (size_t vertex = 0; vertex < influences.size(); ++vertex) {
            geometry->GetVertices()[vertex] = influences[vertex].position;
            geometry->GetSkinWeights()[vertex].bones[0] = influences[vertex].bone;
            geometry->GetSkinWeights()[vertex].weights[0] = influences[vertex].weight;
        }
        return geometry;
    }
    // A geometry with a stored box of half size 1 around the origin.
    zSharedPtr<zGeometry> BoxGeometry(const char* name = "box") {
        // Only a name and stored bounds, with no vertices; the -1..1 box is what the culling,
        // level-of-detail and bounds tests work from.
        zSharedPtr<zGeometry> geometry(new zGeometry(&engine));
        geometry->SetName(zString(name));
        geometry->SetBounds(zMinMax(zVector(-1.0f, -1.0f, -1.0f, 1.0f), zVector(1.0f, 1.0f, 1.0f, 1.0f)));
        return geometry;
    }
};

// w = 1 marks the vector as a point.
zVector Point(f32 x, f32 y, f32 z) {
    return zVector(x, y, z, 1.0f);
}

// Compares min and max per component within 1e-5; w is not checked.
void ExpectBox(const zMinMax& box, zVector min, zVector max) {
    EXPECT_NEAR(box.min.x, min.x, 1e-5f);
    EXPECT_NEAR(box.min.y, min.y, 1e-5f);
    EXPECT_NEAR(box.min.z, min.z, 1e-5f);
    EXPECT_NEAR(box.max.x, max.x, 1e-5f);
    EXPECT_NEAR(box.max.y, max.y, 1e-5f);
    EXPECT_NEAR(box.max.z, max.z, 1e-5f);
}

// ---- Skinning ---------------------------------------------------------------

TEST_F(ObjectTest, BoneSlotsRefuseIndicesFromTheCountOn) {
    zObject object(&engine);
    // Three bones, so the valid slots are 0, 1 and 2.
    object.SetGeometry(SkinnedGeometry(3, {{Point(0, 0, 0), 0, 1.0f}}).Get(), true);
    ASSERT_EQ(object.GetBoneCount(), 3u);
    zItem bone;
    // Index 3 equals the count: refused, and the item is not flagged as a bone.
    EXPECT_FALSE(object.SetBone(3, &bone));
    EXPECT_EQ(bone.GetFlags() & ItemIsBone, 0u);
    EXPECT_TRUE(object.SetBone(2, &bone));
    EXPECT_EQ(bone.GetFlags() & ItemIsBone, u32(ItemIsBone));
    EXPECT_EQ(object.GetBone(2), &bone);
    EXPECT_EQ(object.GetBone(3), nullptr);
    // Clearing a slot with nullptr is a successful set.
    EXPECT_TRUE(object.SetBone(2, nullptr));
    EXPECT_EQ(object.GetBone(2), nullptr);
    // An out-of-range bone matrix reads as the identity.
    EXPECT_FALSE(object.GetBoneMatrix(3).DiffersFrom(zMatrix4()));
}

// The bind is a composed transform; the bone is given its exact inverse, so the skinning matrix
// for slot 0 must come out as the identity.
TEST_F(ObjectTest, ABoneAtTheInverseOfItsBindGivesTheIdentity) {
    zSharedPtr<zGeometry> geometry = SkinnedGeometry(1, {{Point(0, 0, 0), 0, 1.0f}});
    zMatrix4 bind =
        zMatrix4::Compose(Point(-1, -2, -3), zVector(0.0f, 0.5f, 0.0f, 1.0f), Point(1, 1, 1), Point(0, 0, 0));
    geometry->GetBoneBinds()[0] = bind;
    zObject object(&engine);
    object.SetGeometry(geometry.Get(), true);
    zItem bone;
    bone.SetMatrix(bind.Inverse());
    ASSERT_TRUE(object.SetBone(0, &bone));
    object.UpdateSkinning();
    EXPECT_FALSE(object.GetSkinningMatrices()[0].DiffersFrom(zMatrix4())) << "not the identity";
    // An empty slot gives the identity as well.
    object.SetBone(0, nullptr);
    // The former bone moves to (5,5,5), yet the emptied slot must still give the identity, showing
    // the matrix no longer follows that item.
    bone.SetPosition(Point(5, 5, 5));
    object.UpdateSkinning();
    EXPECT_FALSE(object.GetSkinningMatrices()[0].DiffersFrom(zMatrix4()));
}

// Worked numbers: bone 0 sits at (10,0,0), so its two vertices (2,2,2) and (3,2,2) move to x 12
// and 13, whatever their weights of 1 and 0.5. Bone 1 has no item, so (2,5,2) stays put. Neither
// the zero-weight vertex at -50 nor the bone-7 vertex at -90 reaches any box.
TEST_F(ObjectTest, SkinnedBoundsUniteOnlyTheBonesSomeVertexTouches) {
    // Bone 2 is touched by nobody (a zero weight does not count); bone 7 does
    // not exist, as in a corrupt file, and is skipped.
    zSharedPtr<zGeometry> geometry = SkinnedGeometry(3, {{Point(2, 2, 2), 0, 1.0f},
                                                         {Point(3, 2, 2), 0, 0.5f},
                                                         {Point(2, 5, 2), 1, 1.0f},
                                                         {Point(-50, -50, -50), 2, 0.0f},
                                                         {Point(-90, -90, -90), 7, 1.0f}});
    zObject object(&engine);
    object.SetGeometry(geometry.Get(), true);
    zItem bone;
    bone.SetPosition(Point(10, 0, 0));
    ASSERT_TRUE(object.SetBone(0, &bone));
    object.UpdateSkinning();
    zMinMax box;
    ASSERT_TRUE(object.GetBoneBounds(0, box));
    ExpectBox(box, Point(12, 2, 2), Point(13, 2, 2));
    ASSERT_TRUE(object.GetBoneBounds(1, box));
    ExpectBox(box, Point(2, 5, 2), Point(2, 5, 2));
    EXPECT_FALSE(object.GetBoneBounds(2, box));
    EXPECT_FALSE(object.GetBoneBounds(3, box));
    zMinMax bounds;
    object.GetBounds(bounds);
    // The whole bound unites the two bone boxes: min (2,2,2), max x 13 from bone 0 and y 5 from
    // bone 1.
    ExpectBox(bounds, Point(2, 2, 2), Point(13, 5, 2));
}

TEST_F(ObjectTest, BoundsWithoutGeometryOrSkinning) {
    zObject object(&engine);
    object.SetPosition(Point(4, 5, 6));
    // The world matrix is read before GetBounds; with no geometry the expected box collapses to
    // the world position (4,5,6).
    object.GetWorldMatrix();
    zMinMax bounds;
    object.GetBounds(bounds);
    ExpectBox(bounds, Point(4, 5, 6), Point(4, 5, 6));
    object.SetGeometry(BoxGeometry().Get(), true);
    object.GetBounds(bounds);
    // With geometry the expected box is the geometry's stored box as is, not shifted by (4,5,6).
    ExpectBox(bounds, Point(-1, -1, -1), Point(1, 1, 1));
}

TEST_F(ObjectTest, SetGeometryRebuildsSkinningOnlyWhenAsked) {
    zSharedPtr<zGeometry> skinned = SkinnedGeometry(2, {{Point(0, 0, 0), 1, 1.0f}});
    zObject object(&engine);
    // false: the geometry is set but no bone slots or skinning matrices are made until
    // BuildSkinning.
    object.SetGeometry(skinned.Get(), false);
    EXPECT_EQ(object.GetBoneCount(), 0u);
    EXPECT_EQ(object.GetSkinningMatrices(), nullptr);
    EXPECT_TRUE(object.BuildSkinning());
    EXPECT_EQ(object.GetBoneCount(), 2u);
    zItem bone;
    object.SetBone(1, &bone);
    // The same geometry again changes nothing.
    object.SetGeometry(skinned.Get(), true);
    EXPECT_EQ(object.GetBone(1), &bone);
    object.SetGeometry(BoxGeometry().Get(), true);
    EXPECT_EQ(object.GetBoneCount(), 0u);
    // After switching to the box, the local pointer holds the only reference left to the skinned
    // geometry.
    EXPECT_EQ(skinned->GetRefCount(), 1u);
    // A null geometry is accepted and leaves the object without one.
    object.SetGeometry(nullptr, true);
    EXPECT_EQ(object.GetGeometry(), nullptr);
}

// Two ways of destroying a bone, a queued deletion carried out by Update and a direct delete; both
// must leave the slot empty.
TEST_F(ObjectTest, DestroyingABoneItemClearsItsSlot) {
    zMObject* object = scene->AddObject("body", SkinnedGeometry(1, {{Point(0, 0, 0), 0, 1.0f}}).Get());
    ASSERT_TRUE(object);
    ASSERT_EQ(object->GetBoneCount(), 1u);
    TestItem* bone = Add("arm");
    ASSERT_TRUE(object->SetBone(0, bone));
    scene->QueueForDeletion(bone);
    scene->Update(UpdateAll);
    EXPECT_EQ(object->GetBone(0), nullptr);
    TestItem* other = Add("leg");
    ASSERT_TRUE(object->SetBone(0, other));
    delete other;
    EXPECT_EQ(object->GetBone(0), nullptr);
    scene->Update(UpdateAll);
}

// "first" is deleted while the object has no geometry and so no bone slot; the bone taken later
// must still be cleared when it is deleted.
TEST_F(ObjectTest, ABoneTakenAfterTheObjectWasSeenWithoutOneIsStillCleared) {
    // The object had no bone slot when the first deletion looked at it.
    zMObject* object = scene->AddObject("body", nullptr);
    ASSERT_TRUE(object);
    delete Add("first");
    zSharedPtr<zGeometry> geometry = SkinnedGeometry(1, {{Point(0, 0, 0), 0, 1.0f}});
    object->SetGeometry(geometry.Get(), true);
    TestItem* bone = Add("arm");
    ASSERT_TRUE(object->SetBone(0, bone));
    delete bone;
    EXPECT_EQ(object->GetBone(0), nullptr);
    scene->Update(UpdateAll);
}

// ---- Drawing entries --------------------------------------------------------

class DrawingTest : public ObjectTest {
  public:
    // The object carries the box geometry; the camera sits at z = -5 with aspect 1, and the tests'
    // positions show it looks toward +z.
    void SetUp() override {
        ObjectTest::SetUp();
        geometry = BoxGeometry();
        object.SetGeometry(geometry.Get(), true);
        camera.SetAspect(1.0f);
        camera.SetPosition(Point(0, 0, -5));
        camera.UpdateFrustum(nullptr, -1.0f, -1.0f);
    }
    // Entries are deleted before the base fixture tears down the engine.
    void TearDown() override {
        Clear();
        ObjectTest::TearDown();
    }
    // Takes each node off the list and deletes it; the test owns every appended entry.
    void Clear() {
        while (auto* node = entries.GetHead())
            delete entries.Take(node);
    }
    // The payloads of the entries for the object at position.
    std::vector<void*> Draw(zVector position, u32 pass = RenderPassNormal) {
        Clear();
        object.SetPosition(position);
        object.AppendPrimitives(&camera, entries, pass);
        std::vector<void*> payloads;
        for (auto* node = entries.GetHead(); node; node = node->next)
            payloads.push_back(node->value->payload);
        return payloads;
    }

    zSharedPtr<zGeometry> geometry;
    zObject object{&engine};
    zCamera camera;
    zList<zRenderablePrimitive*> entries;
};

// Camera at z = -5 and object at (3,0,10): the key is 15, the difference in z, while the straight
// distance would be about 15.30.
TEST_F(DrawingTest, OneEntryWithTheDepthAlongTheViewAxis) {
    ASSERT_EQ(Draw(Point(3, 0, 10)), std::vector<void*>{geometry.Get()});
    const zRenderablePrimitive* entry = entries.GetHead()->value;
    EXPECT_EQ(entry->kind, PrimitiveObjectPart);
    EXPECT_EQ(entry->renderable, &object);
    // Along the view's Z axis, not the straight distance.
    EXPECT_FLOAT_EQ(entry->sortKey, 15.0f);
}

// Renderers draw the entry at the object's place, and read where it stood
// the frame before for motion blur.
TEST_F(DrawingTest, EntryCarriesTheWorldMatrixAndThePreviousOne) {
    // The world matrix at x = 1 becomes the previous matrix; Draw then moves the object to x = 3.
    object.SetPosition(Point(1, 0, 10));
    const zMatrix4 before = *object.GetWorldMatrix();
    object.SetPreviousMatrix(before.e);
    ASSERT_EQ(Draw(Point(3, 0, 10)).size(), 1u);
    const auto* mesh = dynamic_cast<const zMeshPrimitive*>(entries.GetHead()->value);
    ASSERT_NE(mesh, nullptr);
    // Translation is read from elements 3 and 11, so x is e[3] and z is e[11].
    EXPECT_EQ(mesh->world.e[3], 3.0f);
    EXPECT_EQ(mesh->world.e[11], 10.0f);
    EXPECT_EQ(mesh->previousWorld.e[3], 1.0f);
}

// A skinned object's entry carries its skinning matrices, one per bone, for
// the renderer to pose the mesh; a proxy drawn instead keeps its bind pose.
TEST_F(DrawingTest, SkinnedEntryCarriesTheSkinningMatricesOfItsOwnGeometryOnly) {
    // Three vertices, one per bone; bone 1 is bound to an item at (0,2,0) and the matrices are
    // updated before drawing.
    zSharedPtr<zGeometry> skinned =
        SkinnedGeometry(3, {{Point(0, 0, 0), 0, 1.0f}, {Point(1, 0, 0), 1, 1.0f}, {Point(0, 1, 0), 2, 1.0f}});
    zSharedPtr<zGeometry> coarse = BoxGeometry("coarse");
    skinned->SetLodDistance(20.0f);
    skinned->SetLodProxy(coarse.Get());
    object.SetGeometry(skinned.Get(), true);
    ASSERT_EQ(object.GetBoneCount(), 3u);
    zItem bone;
    bone.SetPosition(Point(0, 2, 0));
    ASSERT_TRUE(object.SetBone(1, &bone));
    object.UpdateSkinning();
    const struct {
        const char* name;
        zVector position;
        zGeometry* drawn;
        bool posed;
    } cases[] = {{"near: its own geometry", Point(0, 0, 10), skinned.Get(), true},
                 {"far: the proxy", Point(0, 0, 30), coarse.Get(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Draw(c.position), std::vector<void*>{c.drawn});
        const auto* mesh = dynamic_cast<const zMeshPrimitive*>(entries.GetHead()->value);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->skinning, c.posed ? object.GetSkinningMatrices() : nullptr);
        EXPECT_EQ(mesh->boneCount, c.posed ? 3u : 0u);
    }
    // The fixture's object still holds the skinned geometry, so the local bone and proxy are
    // unhooked before they go out of scope.
    object.SetBone(1, nullptr);
    skinned->SetLodProxy(nullptr);
}

// An optimised geometry is drawn as the leaves in view, never as itself.
TEST_F(DrawingTest, OptimisedGeometryGivesOneEntryPerLeafInView) {
    LogCapture quiet;
    // A long strip along x that Optimize splits into four leaf geometries.
    zSharedPtr<zGeometry> strip = TriangleStrip(&engine, 4096); // x 0 .. 2048: four leaves of 512
    ASSERT_TRUE(strip->Optimize(512));
    std::vector<zGeometry*> leaves;
    strip->GetOctree()->GetLeafGeometries(leaves);
    ASSERT_EQ(leaves.size(), 4u);
    object.SetGeometry(strip.Get(), true);
    const struct {
        const char* name;
        zVector position;
        std::vector<void*> drawn;
    } cases[] = {
        {"near: the first leaf", Point(-10, 0, 10), {leaves[0]}},
        {"far: the three last leaves", Point(-1500, 0, 2000), {leaves[1], leaves[2], leaves[3]}},
        {"all out of view", Point(5000, 0, 10), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Draw(c.position), c.drawn);
    }
}

TEST_F(DrawingTest, NothingOutsideTheFrustumOrWithoutGeometry) {
    // z = -20 lies behind the camera at -5; x = 500 at z = 10 lies beyond the side planes.
    EXPECT_TRUE(Draw(Point(0, 0, -20)).empty());
    EXPECT_TRUE(Draw(Point(500, 0, 10)).empty());
    object.SetGeometry(nullptr, true);
    EXPECT_TRUE(Draw(Point(0, 0, 10)).empty());
}

// Level of detail works from the distance between camera and object positions, with the camera at
// z = -5.
TEST_F(DrawingTest, LevelOfDetail) {
    zSharedPtr<zGeometry> coarse = BoxGeometry("coarse");
    geometry->SetLodDistance(20.0f);
    // The distance is measured between the positions: 15 and 25 away.
    EXPECT_EQ(Draw(Point(0, 0, 10)), std::vector<void*>{geometry.Get()});
    // At 25 away the distance is passed, but with no proxy set the geometry itself is still drawn.
    EXPECT_EQ(Draw(Point(0, 0, 20)), std::vector<void*>{geometry.Get()});
    ASSERT_TRUE(geometry->SetLodProxy(coarse.Get()));
    // z = 15 gives exactly 20: the proxy is chosen at the distance itself, while 19 (z = 14) keeps
    // the full geometry.
    EXPECT_EQ(Draw(Point(0, 0, 15)), std::vector<void*>{coarse.Get()}); // exactly at the distance
    EXPECT_EQ(Draw(Point(0, 0, 14)), std::vector<void*>{geometry.Get()});
    // With this flag a geometry past the distance gives no entry at all, proxy or not; at 15 away
    // it still draws.
    geometry->SetFlags(GeometryNotDrawnBeyondLod);
    EXPECT_TRUE(Draw(Point(0, 0, 20)).empty());
    EXPECT_EQ(Draw(Point(0, 0, 10)), std::vector<void*>{geometry.Get()});
    // The shadow pass ignores the distance.
    EXPECT_EQ(Draw(Point(0, 0, 20), RenderPassShadow), std::vector<void*>{geometry.Get()});
}

TEST_F(DrawingTest, ShadowPass) {
    zSharedPtr<zGeometry> caster = BoxGeometry("caster");
    // In the shadow pass the shadow proxy replaces the geometry; the normal pass is unchanged.
    ASSERT_TRUE(geometry->SetShadowProxy(caster.Get()));
    EXPECT_EQ(Draw(Point(0, 0, 10), RenderPassShadow), std::vector<void*>{caster.Get()});
    EXPECT_EQ(Draw(Point(0, 0, 10)), std::vector<void*>{geometry.Get()});
    // GeometryNoShadow empties the shadow pass only.
    geometry->SetFlags(GeometryNoShadow);
    EXPECT_TRUE(Draw(Point(0, 0, 10), RenderPassShadow).empty());
    EXPECT_EQ(Draw(Point(0, 0, 10)), std::vector<void*>{geometry.Get()});
}

// GeometryNotDrawn empties both passes.
TEST_F(DrawingTest, AGeometryFlaggedNotDrawnGivesNothing) {
    geometry->SetFlags(GeometryNotDrawn);
    EXPECT_TRUE(Draw(Point(0, 0, 10)).empty());
    EXPECT_TRUE(Draw(Point(0, 0, 10), RenderPassShadow).empty());
}

// ---- The "Object" tag -------------------------------------------------------

TEST_F(ObjectTest, GeometryThroughOrPastTheCache) {
    WriteScript("quad.zge", QuadFile);
    ClearMissingResourceFlag();
    zMObject* first = scene->AddObject("first", nullptr);
    zMObject* second = scene->AddObject("second", nullptr);
    // CacheGeometry=False: each read loads the file anew, so two objects get two distinct
    // geometries.
    const char* const uncached = "<Object= <Geometry=\"quad.zge\"> <CacheGeometry=False> >";
    ASSERT_TRUE(ParseObject(*first, ZmlDocument(uncached).Root()));
    ASSERT_TRUE(ParseObject(*second, ZmlDocument(uncached).Root()));
    ASSERT_TRUE(first->GetGeometry() && second->GetGeometry());
    EXPECT_NE(first->GetGeometry(), second->GetGeometry());
    EXPECT_EQ(first->GetGeometry()->GetVertexCount(), 4u);
    EXPECT_FALSE(first->GetCacheGeometry());
    // The non-default cache setting is written back as a false "CacheGeometry" value.
    std::unique_ptr<zMetaTag> written(SerializeObject(*first));
    ASSERT_TRUE(written);
    bool cache = true;
    ASSERT_TRUE(written->GetTag("CacheGeometry;"));
    ASSERT_TRUE(written->GetTag("CacheGeometry;")->GetValue().GetBool(cache));
    EXPECT_FALSE(cache);

    // Without the tag the cache is used: both objects share one geometry, and serializing omits
    // the tag since caching is the default.
    const char* const cached = "<Object= <Geometry=\"quad.zge\"> >";
    ASSERT_TRUE(ParseObject(*first, ZmlDocument(cached).Root()));
    ASSERT_TRUE(ParseObject(*second, ZmlDocument(cached).Root()));
    EXPECT_EQ(first->GetGeometry(), second->GetGeometry());
    EXPECT_TRUE(first->GetCacheGeometry());
    written.reset(SerializeObject(*first));
    EXPECT_EQ(written->GetTag("CacheGeometry;"), nullptr);
    // The file exists, so no missing-resource flag was raised along the way.
    EXPECT_FALSE(IsMissingResourceFlagRaised());
}

TEST_F(ObjectTest, AMissingGeometryRaisesTheMissingResourceFlag) {
    ClearMissingResourceFlag();
    zMObject* object = scene->AddObject("ghost", nullptr);
    // The read still succeeds for a file that does not exist; the object gets a geometry named
    // after the file, and the flag is raised.
    ASSERT_TRUE(ParseObject(*object, ZmlDocument("<Object= <Geometry=\"nowhere.zge\"> >").Root()));
    EXPECT_TRUE(IsMissingResourceFlagRaised());
    ASSERT_TRUE(object->GetGeometry());
    EXPECT_EQ(object->GetGeometry()->GetName(), "nowhere.zge");
    // Lowered again so the flag does not carry into later tests.
    ClearMissingResourceFlag();
}

// The load callback is a lambda without captures, so the engine it reads and the object it saw
// pass through these globals.
zItem* g_contextSeen = nullptr;
zEngine* g_contextEngine = nullptr;

// While the tag is read the engine's load context names the object, seen from inside the
// geometry-loaded callback; afterwards the context index is back where it started.
TEST_F(ObjectTest, TheObjectIsTheLoadContextWhileItsTagIsRead) {
    WriteScript("quad.zge", QuadFile);
    g_contextEngine = &engine;
    engine.geometryLoadedCallback = [](zGeometry*) {
        g_contextSeen = g_contextEngine->GetLoadContext().object;
    };
    zMObject* object = scene->AddObject("body", nullptr);
    const i32 depth = engine.GetLoadContextIndex();
    ASSERT_TRUE(ParseObject(
        *object, ZmlDocument("<Object= <Geometry=\"quad.zge\"> <Occluder=\"quad.zge\"> >").Root()));
    engine.geometryLoadedCallback = nullptr;
    EXPECT_EQ(g_contextSeen, static_cast<zItem*>(object));
    EXPECT_EQ(engine.GetLoadContextIndex(), depth);
    // The occluder names the same file and, through the cache, resolves to the object's own
    // geometry; serializing writes it back as the file name.
    EXPECT_EQ(object->GetOccluder(), object->GetGeometry());
    std::unique_ptr<zMetaTag> written(SerializeObject(*object));
    const char* text = nullptr;
    ASSERT_TRUE(written->GetTag("Occluder;")->GetValue().GetString(text));
    EXPECT_STREQ(text, "quad.zge");
    object->SetOccluder(nullptr);
    EXPECT_EQ(object->GetOccluder(), nullptr);
}

TEST_F(ObjectTest, ObjectTagErrors) {
    zObject object(&engine);
    // A wrong root fails and logs a "[!]" line.
    EXPECT_FALSE(ParseObject(object, ZmlDocument("<Mesh>").Root()));
    // An unknown child and a bad value only log "[*]" warnings; the read still succeeds.
    EXPECT_TRUE(ParseObject(object, ZmlDocument("<Object= <Shape=1> <Geometry=3> >").Root()));
    EXPECT_EQ(log.Text(), "[!] Could not parse object. Root tag id is incorrect (Mesh).\n"
                          "[*] Unknown tag 'Shape' in <Object>.\n"
                          "[*] Invalid value of 'Geometry' in <Object>.\n");
    std::unique_ptr<zMetaTag> written(SerializeObject(object));
    ASSERT_TRUE(written);
    // Only the item part: no geometry, occluder or cache flag to write.
    zLinkedListIterator iterator{};
    const zMetaTag* first = written->GetNextChild(iterator);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), "Item");
    EXPECT_EQ(written->GetNextChild(iterator), nullptr);
}

// ---- "MObject" and the add operation ----------------------------------------

TEST_F(ObjectTest, AddObjectTellsListenersAndBuildsTheSkinning) {
    // AddObject sends the adding and added events in that order, files the object under its kind
    // and builds the skinning, giving bone count 2.
    ListenerLog listener;
    scene->GetListeners().Add(&listener);
    zMObject* object = scene->AddObject("body", SkinnedGeometry(2, {{Point(0, 0, 0), 1, 1.0f}}).Get());
    scene->GetListeners().Remove(&listener);
    ASSERT_TRUE(object);
    EXPECT_EQ(listener.events, (std::vector<u32>{SceneEventItemAdding, SceneEventItemAdded}));
    EXPECT_EQ(object->GetName(), "body");
    EXPECT_EQ(object->GetKind(), ManagedKindObject);
    EXPECT_TRUE(scene->GetKindList(ManagedKindObject).Find(object));
    // Uids are handed out in order of adding: the object gets 0 and the trigger after it 1.
    EXPECT_EQ(object->GetUid(), 0);
    EXPECT_EQ(object->GetBoneCount(), 2u);
    EXPECT_EQ(object->GetRenderable(), static_cast<zRenderable*>(object));
    zMItem* found = nullptr;
    EXPECT_EQ(scene->FindManagedItemOfItem(object, &found), ManagedKindObject);
    EXPECT_EQ(found, object);
    zTrigger* trigger = scene->AddTrigger("door");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->GetUid(), 1);
    EXPECT_EQ(scene->FindByName(ManagedKindTrigger, "door"), trigger);
}

// A light, a trigger and the object itself are reparented; each SetParent gives the same pair of
// events, 13 then 14.
TEST_F(ObjectTest, ReparentingAManagedKindTellsListeners) {
    ListenerLog listener;
    zMObject* object = scene->AddObject("body", nullptr);
    zMLight* light = scene->AddLight("lamp", LightTypePoint, 1.0f);
    zTrigger* trigger = scene->AddTrigger("door");
    scene->GetListeners().Add(&listener);
    light->SetParent(object);
    trigger->SetParent(object);
    object->SetParent(nullptr);
    scene->GetListeners().Remove(&listener);
    EXPECT_EQ(listener.events, (std::vector<u32>{13, 14, 13, 14, 13, 14}));
    EXPECT_EQ(light->GetParentItem(), object);
    EXPECT_EQ(trigger->GetParentItem(), object);
}

// An empty table refuses every index. Allocate(n) gives n null entries; SetEntry refuses any index
// at or past the count, including 0xFFFFFFFF, and refused indices read back as null.
TEST(ObjectReferenceTable, AllocateGivesEmptyEntriesAndSetEntryStopsAtTheCount) {
    zObjectReferenceTable table;
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.SetEntry(0, nullptr));
    zItem first;
    zItem second;
    ASSERT_TRUE(table.Allocate(3));
    EXPECT_EQ(table.GetCount(), 3u);
    for (u32 index = 0; index < 3; ++index)
        EXPECT_EQ(table.GetEntry(index), nullptr) << index;
    struct Case {
        u32 index;
        zItem* value;
        bool stored;
    } const cases[] = {
        {0, &first, true}, {2, &second, true}, {3, &first, false}, {0xFFFFFFFFu, &first, false}};
    for (const Case& entry : cases) {
        EXPECT_EQ(table.SetEntry(entry.index, entry.value), entry.stored) << entry.index;
        EXPECT_EQ(table.GetEntry(entry.index), entry.stored ? entry.value : nullptr) << entry.index;
    }
    EXPECT_EQ(table.GetEntry(1), nullptr);
    EXPECT_TRUE(table.SetEntry(2, nullptr));
    EXPECT_EQ(table.GetEntry(2), nullptr);
    // A new allocation starts empty again.
    ASSERT_TRUE(table.Allocate(2));
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.GetEntry(0), nullptr);
    EXPECT_FALSE(table.SetEntry(2, &first));
    EXPECT_TRUE(table.Allocate(0));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.SetEntry(0, &first));
}

// Reparenting a constraint gives the 13, 14 pair whether it goes through the managed item or
// through the zItem base.
TEST_F(ObjectTest, ReparentingAConstraintTellsListeners) {
    ListenerLog listener;
    zMObject* object = scene->AddObject("body", nullptr);
    zMConstraint* constraint = scene->AddPointConstraint("joint");
    ASSERT_TRUE(constraint);
    scene->GetListeners().Add(&listener);
    constraint->SetParent(object);
    EXPECT_EQ(listener.events, (std::vector<u32>{13, 14}));
    EXPECT_EQ(constraint->GetParentItem(), object);
    // Through the node's own interface as well, as groups and the scene file
    // re-link items.
    static_cast<zItem*>(constraint)->SetParent(nullptr);
    scene->GetListeners().Remove(&listener);
    EXPECT_EQ(listener.events, (std::vector<u32>{13, 14, 13, 14}));
    EXPECT_EQ(constraint->GetParentItem(), nullptr);
}

// OnDelete still sees the whole item: its name and world matrix.
class WholeOnDelete : public zItemScriptEventDispatcher {
  public:
    void OnDelete(zScriptUnitList&) override {
        names.push_back(item->GetName().CStr());
        positions.push_back(item->GetItem()->GetWorldMatrix()->e[3]);
    }
    zMItem* item = nullptr;
    std::vector<std::string> names;
    std::vector<f32> positions;
};

// Items of four kinds sit at x 1, 2, 3 and 4; each OnDelete must still read the right name and
// position during deletion.
TEST_F(ObjectTest, OnDeleteSeesTheWholeItemOfEveryKind) {
    WholeOnDelete seen;
    std::vector<zMItem*> items = {scene->AddObject("body", BoxGeometry().Get()),
                                  scene->AddLight("lamp", LightTypeSpot, 1.0f), scene->AddTrigger("door"),
                                  scene->AddCamera("eye")};
    f32 x = 1.0f;
    for (zMItem* item : items) {
        ASSERT_TRUE(item);
        item->SetDispatcher(&seen);
        item->GetItem()->SetPosition(Point(x, 0, 0));
        x += 1.0f;
    }
    for (zMItem* item : items) {
        seen.item = item;
        delete item;
    }
    EXPECT_EQ(seen.names, (std::vector<std::string>{"body", "lamp", "door", "eye"}));
    EXPECT_EQ(seen.positions, (std::vector<f32>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(ObjectTest, ManagedTagsRoundTripAndRefuseWrongRoots) {
    WriteScript("quad.zge", QuadFile);
    zMObject* object = scene->AddObject("body", nullptr);
    // The object loads quad.zge and is then serialized; "copy" reads that tag and takes the name
    // "body" and the cached geometry from it.
    ASSERT_TRUE(ParseObject(*object, ZmlDocument("<Object= <Geometry=\"quad.zge\"> >").Root()));
    object->zItem::SetPosition(Point(1, 2, 3));
    object->SetBehaviour(BehaviourStatic);
    std::unique_ptr<zMetaTag> tag(object->SerializeTag());
    ASSERT_TRUE(tag);
    zMObject* copy = scene->AddObject("copy", nullptr);
    ASSERT_TRUE(copy->ParseTag(nullptr, tag.get()));
    EXPECT_EQ(copy->GetName(), "body");
    EXPECT_EQ(copy->GetGeometry(), object->GetGeometry());
    std::unique_ptr<zMetaTag> again(copy->SerializeTag());
    // Serializing the copy again must give the same dump as the first tag.
    EXPECT_EQ(DumpOne(again.get()), DumpOne(tag.get()));

    zMCamera* camera = scene->AddCamera("eye");
    camera->SetZoom(2.0f);
    tag.reset(camera->SerializeTag());
    ASSERT_TRUE(tag);
    zMCamera* cameraCopy = scene->AddCamera("copy");
    ASSERT_TRUE(cameraCopy->ParseTag(nullptr, tag.get()));
    EXPECT_EQ(cameraCopy->GetZoom(), 2.0f);
    again.reset(cameraCopy->SerializeTag());
    EXPECT_EQ(DumpOne(again.get()), DumpOne(tag.get()));

    struct Case {
        const char* text;
        const char* logLine;
    } const cases[] = {
        {"<Object>", "[!] Could not parse managed object. Root tag id is incorrect (Object).\n"},
        {"<MObject= <MItem= <UId=2> > <Light> >", "[*] Unknown tag 'Light' in <MObject>.\n"},
    };
    for (const Case& entry : cases) {
        log.Reset();
        copy->ParseTag(nullptr, ZmlDocument(entry.text).Root());
        EXPECT_EQ(log.Text(), entry.logLine) << entry.text;
    }
    log.Reset();
    // For the camera a wrong root fails, while an unknown "Zoom" child only warns and the read
    // succeeds.
    EXPECT_FALSE(cameraCopy->ParseTag(nullptr, ZmlDocument("<Camera>").Root()));
    EXPECT_TRUE(cameraCopy->ParseTag(nullptr, ZmlDocument("<MCamera= <MItem= <UId=7> > <Zoom> >").Root()));
    EXPECT_EQ(log.Text(), "[!] Could not parse managed camera. Root tag id is incorrect (Camera).\n"
                          "[*] Unknown tag 'Zoom' in <MCamera>.\n");
}

// A read that fails gives the item its uid back: never -1, never the file's
// unmapped value.
// Only a wrong root fails: an "MItem" without a valid uid is read on and
// leaves that uid, which the scene file reader reports as a corrupt item.
TEST_F(ObjectTest, AnInvalidUidIsReadOnAndOnlyAWrongRootFails) {
    // Each kind is read with three "MItem" forms: no UId leaves -1, -5 and 42 are kept as given,
    // and each read returns true.
    zMObject* object = scene->AddObject("body", nullptr);
    zMLight* light = scene->AddLight("lamp", LightTypePoint, 1.0f);
    zTrigger* trigger = scene->AddTrigger("door");
    zMCamera* camera = scene->AddCamera("eye");
    using Read = std::function<bool(const zMetaTag*)>;
    struct Case {
        zMItem* item;
        Read read;
        const char* root;
    } const cases[] = {
        {object, [&](const zMetaTag* tag) { return object->ParseTag(nullptr, tag); }, "MObject"},
        {light, [&](const zMetaTag* tag) { return light->ParseTag(nullptr, tag); }, "MLight"},
        {trigger, [&](const zMetaTag* tag) { return trigger->ParseTag(nullptr, tag); }, "Trigger"},
        {camera, [&](const zMetaTag* tag) { return camera->ParseTag(nullptr, tag); }, "MCamera"},
    };
    const struct {
        const char* mitem;
        i32 uid;
    } uids[] = {{"<MItem= <Id=\"x\"> >", -1}, {"<MItem= <UId=-5> >", -5}, {"<MItem= <UId=42> >", 42}};
    for (const Case& entry : cases) {
        for (const auto& row : uids) {
            const std::string text = std::string("<") + entry.root + "= " + row.mitem + " >";
            EXPECT_TRUE(entry.read(ZmlDocument(text).Root())) << text;
            EXPECT_EQ(entry.item->GetUid(), row.uid) << text;
        }
        const i32 uid = entry.item->GetUid();
        // A root of the wrong name fails, and the uid from the last read is unchanged.
        EXPECT_FALSE(entry.read(ZmlDocument("<Thing= <MItem= <UId=7> > >").Root())) << entry.root;
        EXPECT_EQ(entry.item->GetUid(), uid) << entry.root;
    }
}

} // namespace

namespace {

// Of an object, a light, a trigger and a camera, only the object is queued for rendering. The
// scene's bounds are the box -1..1 moved to x = 10, giving 9..11 in x.
TEST_F(ObjectTest, TheSceneQueuesObjectsAndBoundsTheirGeometry) {
    zMObject* object = scene->AddObject("body", BoxGeometry().Get());
    ASSERT_TRUE(object);
    object->zItem::SetPosition(Point(10, 0, 0));
    scene->AddLight("lamp", LightTypePoint, 1.0f);
    scene->AddTrigger("door");
    scene->AddCamera("eye");
    zRenderer* renderer = engine.GetRenderer();
    ASSERT_TRUE(renderer);
    renderer->ResetRenderQueue();
    scene->RenderToQueue(0);
    ASSERT_EQ(renderer->GetRenderQueue().size(), 1u);
    EXPECT_EQ(renderer->GetRenderQueue().front(), static_cast<zRenderable*>(object));
    renderer->ResetRenderQueue();
    zMinMax bounds;
    scene->GetBounds(bounds);
    ExpectBox(bounds, Point(9, -1, -1), Point(11, 1, 1));
}

} // namespace

// ---- Settled objects --------------------------------------------------------

// A still object leaves the update's walks; every change that moves it, or
// writes its previous matrix, brings it back: after the next update the
// previous matrix is the new world matrix again.
TEST_F(ObjectTest, EveryChangeToASettledObjectReachesItsPreviousMatrix) {
    // Filler values that must not survive as the previous matrix once the update has run.
    const f32 garbage[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    struct Case {
        const char* name;
        std::function<void(zMObject&, TestItem&)> change;
    } const cases[] = {
        {"position", [](zMObject& object, TestItem&) { object.zItem::SetPosition(Point(1, 2, 3)); }},
        {"parent", [](zMObject&, TestItem& parent) { parent.zItem::SetPosition(Point(4, 0, 0)); }},
        {"matrix", [](zMObject& object, TestItem&) { object.SetMatrix(zMatrix4::Translation(Point(0, 5, 0))); }},
        {"previous", [&](zMObject& object, TestItem&) { object.SetPreviousMatrix(garbage); }},
        {"flags",
         [](zMObject& object, TestItem&) {
             // The part written behind the setters' back: only the dirty bits tell.
             *const_cast<zVector*>(object.zItem::GetPosition()) = Point(0, 0, 6);
             object.SetFlags(object.GetFlags() | ItemLocalDirty | ItemWorldDirty);
         }},
    };
    for (const Case& entry : cases) {
        // Each case builds a fresh parent and child; two updates settle the child before the
        // change is made.
        TestItem* parent = Add("parent");
        zMObject* object = scene->AddObject("o", nullptr);
        object->zItem::SetParent(parent);
        scene->Update(UpdateAll);
        scene->Update(UpdateAll);
        ASSERT_TRUE(object->IsSettled()) << entry.name;
        ASSERT_FALSE(object->IsInSceneList(zMItem::SceneListMoved)) << entry.name;
        entry.change(*object, *parent);
        scene->Update(UpdateAll);
        const zMatrix4 world = *object->GetWorldMatrix();
        // After one more update the previous matrix must equal the world matrix; only the
        // "previous" case may leave the world matrix at the identity, since nothing moved.
        EXPECT_FALSE(object->GetPreviousWorldPosition()->DiffersFrom(world)) << entry.name;
        EXPECT_TRUE(world.DiffersFrom(zMatrix4()) || entry.name == std::string("previous")) << entry.name;
        // The scene is emptied so the next case starts from scratch.
        scene->DeleteContent(false);
    }
}

// An object given a skinned geometry after the update dropped it from the
// skinning walk is skinned again.
TEST_F(ObjectTest, AnObjectThatGainsBonesIsSkinnedByTheUpdate) {
    // With no geometry the update leaves the object out of the skinning walk.
    zMObject* object = scene->AddObject("o", nullptr);
    TestItem* bone = Add("bone");
    bone->zItem::SetPosition(Point(7, 0, 0));
    scene->Update(UpdateAll);
    ASSERT_FALSE(object->IsInSceneList(zMItem::SceneListSkinned));
    zSharedPtr<zGeometry> geometry = SkinnedGeometry(1, {{Point(0, 0, 0), 0, 1.0f}});
    // Gaining a skinned geometry and a bone at (7,0,0) must bring it back: after the update the
    // skinning matrix carries the x translation of 7.
    object->SetGeometry(geometry.Get(), true);
    ASSERT_TRUE(object->SetBone(0, bone));
    scene->Update(UpdateAll);
    ASSERT_TRUE(object->GetSkinningMatrices());
    EXPECT_EQ(object->GetSkinningMatrices()[0].GetRow(3, true).x, 7.0f);
    // Dropping the geometry takes the object out of the skinning walk again.
    object->SetGeometry(nullptr, true);
    scene->Update(UpdateAll);
    EXPECT_FALSE(object->IsInSceneList(zMItem::SceneListSkinned));
}
