/*
 * Tests for scene lights at three levels. The first level is the plain zLight: its defaults, spot
 * projection, frustum and world matrix. The second is the "Light" tag writer and reader, checked
 * by child order, round trips and log lines. The third is the managed zMLight inside a
 * SceneFixture scene, where AddLight, Setup and Update drive priority order, activity, frustum
 * rebuilds and the renderer's light callbacks. LightRenderer records those callbacks by owner
 * name, so their order can be compared as a list of strings. The collect and sort cases build
 * lights, call UpdateMatrices and then ask the scene which lights reach a view.
 */
#include "scene/light.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "markup/meta_tag.h"
#include "render/texture.h"
#include "scene/camera.h"
#include "scene/managed_object.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/recording_renderer.h"

namespace {

using LightTest = SceneFixture;

// The order of the renderer's light calls.
struct LightRenderer : RecordingRenderer {
    using RecordingRenderer::RecordingRenderer;
    // Every light reaching this renderer is a scene light.
    static zLight* AsLight(zRenderLight* light) { return static_cast<zLight*>(light); }
    // Each callback appends one line to calls, so a test can compare the whole sequence of set-up,
    // update and free calls at once.
    bool SetupLight(zRenderLight* light) override {
        calls.push_back("SetupLight " + Name(light));
        return true;
    }
    void UpdateLight(zRenderLight* light) override { calls.push_back("UpdateLight " + Name(light)); }
    void FreeLight(zRenderLight* light) override {
        calls.push_back("FreeLight " + Name(light));
        // The freed pointer is kept as well, because by the time FreeLight runs the owner is gone
        // and the recorded name reads "bare".
        freed.push_back(AsLight(light));
    }
    // A null light or a light with a null owner yields "bare" instead of a name, which is what the
    // FreeLight after deleting a managed light records.
    static std::string Name(zRenderLight* base) {
        zLight* light = AsLight(base);
        return light && light->owner ? light->owner->GetName().CStr() : "bare";
    }
    std::vector<std::string> calls;
    std::vector<zLight*> freed;
};

// Collects a tag's direct child names in iteration order; the zero-initialised iterator starts at
// the first child, and the loop ends when GetNextChild returns null.
std::vector<std::string> ChildNames(const zMetaTag* tag) {
    std::vector<std::string> names;
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator))
        names.push_back(child->GetName().CStr());
    return names;
}

TEST(Light, DefaultsAndSetDefaults) {
    zLight light;
    EXPECT_EQ(light.type, LightTypePoint);
    // A fresh light is a point light with near plane 0.02 and volume range 500; the spot
    // projection checks below are built on these two values.
    EXPECT_EQ(light.zNear, 0.02f);
    EXPECT_EQ(light.volumeRange, 500.0f);
    EXPECT_EQ(light.coneAngle, 0.5235988f);
    EXPECT_EQ(light.specularIntensity, 0.0f);
    light.type = LightTypeSpot;
    light.shaderName.Set("glow");
    light.diffuse = zVector(0.5f, 0.5f, 0.5f, 1.0f);
    light.range = 20.0f;
    // SetDefaults undoes each change made above: the type goes back to point, the shader name is
    // emptied, diffuse x returns to 1 and range to 0.
    light.SetDefaults();
    EXPECT_EQ(light.type, LightTypePoint);
    EXPECT_TRUE(light.shaderName.IsEmpty());
    EXPECT_EQ(light.diffuse.x, 1.0f);
    EXPECT_EQ(light.range, 0.0f);
}

TEST(Light, SpotFrustumAndProjection) {
    zLight light;
    light.type = LightTypeSpot;
    light.UpdateMatrices();
    // The spot field of view is 2.0943952 radians, which is 120 degrees, so the half-angle is 60
    // degrees; the frustum check further down relies on that.
    EXPECT_FLOAT_EQ(light.GetSpotFov(), 2.0943952f);
    const zMatrix4 projection = light.GetProjectionMatrix();
    // Rows 0 and 1 hold 1/tan(60°) = 0.57735. Row 2 holds 500/(500-0.02) = 1.00004 and
    // -0.02*500/499.98 = -0.0200008. Row 3 copies z into w.
    const f32 expected[16] = {0.57735f, 0, 0, 0, 0, 0.57735f, 0, 0, 0, 0, 1.00004f, -0.0200008f, 0, 0, 1, 0};
    for (int index = 0; index < 16; ++index)
        EXPECT_NEAR(projection.e[index], expected[index], 1e-5f) << index;
    // Row 2 of TransformArray: a point at the volume range lands on depth 1.
    zVector far(0.0f, 0.0f, 500.0f, 1.0f);
    projection.TransformArray(&far, &far, 1);
    // Traced: z' = 1.00004*500 - 0.0200008 ≈ 500 and w' = 500, so the divided depth is 1.
    EXPECT_FLOAT_EQ(far.z / far.w, 1.0f);
    // The frustum opens 60 degrees to each side: a point at 59 degrees off
    // the axis is inside, one at 61 outside.
    const auto inside = [&](f32 degrees) {
        const f32 angle = degrees * 3.1415927f / 180.0f;
        // The point stays 10 units from the light in the x-z plane, well inside the 0.02 to 500
        // depth range, so only the side planes decide.
        const zVector point(std::sin(angle) * 10.0f, 0.0f, std::cos(angle) * 10.0f, 1.0f);
        // Any classification other than outside counts as inside, so a point lying on a plane
        // would pass.
        return light.frustum.ClassifyPoints(1, &point, 0.0f) != ClassifyOutside;
    };
    EXPECT_TRUE(inside(59.0f));
    EXPECT_FALSE(inside(61.0f));
}

TEST(Light, OtherTypesProjectThroughTheIdentity) {
    for (u32 type : {LightTypeNone, LightTypePoint, LightTypeParallel, LightTypeArea}) {
        zLight light;
        light.type = type;
        // Only a spot light gets a perspective matrix; each of these other types, None included,
        // returns the identity.
        EXPECT_FALSE(light.GetProjectionMatrix().DiffersFrom(zMatrix4())) << type;
    }
}

TEST(Light, AScaledLightKeepsUnitAxes) {
    zLight light;
    // The scale is set before the position, yet the world matrix still has unit-length rows: the
    // light's matrix carries place and orientation but no scale.
    light.SetScale(zVector(3.0f, 3.0f, 3.0f, 1.0f));
    light.SetPosition(zVector(1.0f, 2.0f, 3.0f, 1.0f));
    const zMatrix4 world = *light.GetWorldMatrix();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(world.GetRow(axis, false).Length(), 1.0f) << axis;
        EXPECT_EQ(world.GetRow(axis, false).w, 0.0f) << axis;
    }
    // The translation sits in the last column: e[3] holds x = 1 and e[11] holds z = 3.
    EXPECT_EQ(world.e[3], 1.0f);
    EXPECT_EQ(world.e[11], 3.0f);
    // The inverse takes the light's place back to the origin, w kept.
    zVector place(1.0f, 2.0f, 3.0f, 1.0f);
    world.Inverse().TransformArray(&place, &place, 1);
    EXPECT_NEAR(place.x, 0.0f, 1e-6f);
    EXPECT_NEAR(place.y, 0.0f, 1e-6f);
    EXPECT_NEAR(place.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(place.w, 1.0f);
}

TEST_F(LightTest, BothIntensitiesAtTheThresholdMakeALightInactive) {
    zMLight* light = scene->AddLight("lamp", LightTypePoint, 1.0f);
    ASSERT_TRUE(light);
    struct Case {
        f32 diffuse, specular;
        bool active;
    } const cases[] = {{1.0f, 0.0f, true},
                       {0.001f, 0.001f, false},
                       {0.0f, 0.0f, false},
                       {0.0011f, 0.0f, true},
                       {0.0f, 0.002f, true}};
    // The threshold is inclusive: 0.001 on both intensities is inactive, while 0.0011 diffuse or
    // 0.002 specular alone keeps the light active.
    for (const Case& entry : cases) {
        light->diffuseIntensity = entry.diffuse;
        light->specularIntensity = entry.specular;
        EXPECT_EQ(light->IsActive(), entry.active) << entry.diffuse << " " << entry.specular;
    }
    light->diffuseIntensity = 1.0f;
    // The active byte overrides the intensities: with it cleared, the light is inactive even at
    // full diffuse.
    light->SetActiveByte(0);
    EXPECT_FALSE(light->IsActive());
}

TEST_F(LightTest, AddLightSetsTypePriorityAndTheSceneSortsByPriority) {
    zMLight* high = scene->AddLight("high", LightTypeSpot, 2.0f);
    zMLight* low = scene->AddLight("low", LightTypeParallel, 0.5f);
    zMLight* plain = scene->AddLight("plain", LightTypePoint, zMLight::DefaultPriority);
    ASSERT_TRUE(high && low && plain);
    EXPECT_EQ(high->type, LightTypeSpot);
    EXPECT_EQ(low->GetPriority(), 0.5f);
    // AddLight makes the managed light its own owner.
    EXPECT_EQ(low->owner, low);
    // Setup sorts the light kind list by ascending priority (0.5, then the default, then 2),
    // whatever order the lights were added in.
    scene->Setup(false, 0);
    const zList<zMItem*>& lights = scene->GetKindList(ManagedKindLight);
    EXPECT_EQ(lights.GetAt(0), low);
    EXPECT_EQ(lights.GetAt(1), plain);
    EXPECT_EQ(lights.GetAt(2), high);
    // A new light starts at priority 1, not the managed item's 0.5.
    zMLight bare(nullptr);
    EXPECT_EQ(bare.GetPriority(), 1.0f);
}

TEST_F(LightTest, TheRendererSetsUpRefreshesAndFreesTheLight) {
    LightRenderer renderer(&engine, true);
    zMLight* light = scene->AddLight("lamp", LightTypeSpot, 1.0f);
    ASSERT_TRUE(light);
    // The expected calls are two set-up/update pairs spread across Setup, Update and
    // SetupRenderData, then one FreeLight from the delete.
    scene->Setup(false, 0);
    scene->Update(UpdateAll);
    light->SetupRenderData();
    // The base pointer is taken before the delete because freed stores zLight pointers, and the
    // zLight part of a zMLight need not share its address.
    zLight* lightPart = light;
    delete light;
    // The managed part is gone when the light part is freed.
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"SetupLight lamp", "UpdateLight lamp", "SetupLight lamp",
                                        "UpdateLight lamp", "FreeLight bare"}));
    // Only addresses are compared; nothing in freed is dereferenced after the delete.
    EXPECT_EQ(renderer.freed, std::vector<zLight*>{lightPart});
}

TEST_F(LightTest, UpdateRebuildsTheSpotFrustum) {
    zMLight* light = scene->AddLight("spot", LightTypeSpot, 1.0f);
    ASSERT_TRUE(light);
    // Only the position changes and no UpdateMatrices call is made, so the scene's Update has to
    // rebuild the frustum itself.
    light->zItem::SetPosition(zVector(0.0f, 0.0f, 100.0f, 1.0f));
    scene->Update(UpdateAll);
    const zVector ahead(0.0f, 0.0f, 110.0f, 1.0f), behind(0.0f, 0.0f, 90.0f, 1.0f);
    // With the default orientation the spot looks along +z: z = 110, 10 units ahead, is inside,
    // and z = 90, 10 units behind, is outside.
    EXPECT_NE(light->frustum.ClassifyPoints(1, &ahead, 0.0f), ClassifyOutside);
    EXPECT_EQ(light->frustum.ClassifyPoints(1, &behind, 0.0f), ClassifyOutside);
}

TEST(Light, CameraSetsUpFromASpotLight) {
    zLight light;
    light.type = LightTypeSpot;
    light.zNear = 0.5f;
    light.volumeRange = 80.0f;
    light.SetPosition(zVector(4.0f, 5.0f, 6.0f, 1.0f));
    zCamera camera;
    // The camera takes its near and far planes from zNear and volumeRange, a square aspect, and a
    // zoom of 0.57735, the same 1/tan(60°) as the spot projection.
    camera.SetupFromSpotLight(light);
    EXPECT_EQ(camera.GetZNear(), 0.5f);
    EXPECT_EQ(camera.GetZFar(), 80.0f);
    EXPECT_EQ(camera.GetAspect(), 1.0f);
    EXPECT_NEAR(camera.GetZoom(), 0.57735f, 1e-5f);
    // e[7] is the y translation, so the camera stands where the light does.
    EXPECT_EQ(camera.GetWorldMatrix()->e[7], 5.0f);
}

// ---- The "Light" tag --------------------------------------------------------

TEST(LightTag, ADefaultLightWritesOnlyItemAndTheVolumetricValues) {
    zLight light;
    // Fields left at their defaults are skipped, but the three volumetric values are written even
    // then, right after Item.
    std::unique_ptr<zMetaTag> tag(SerializeLight(light));
    ASSERT_TRUE(tag);
    EXPECT_EQ(ChildNames(tag.get()), (std::vector<std::string>{"Item", "VolumetricSampleStep",
                                                               "VolumetricThick", "VolumetricRange"}));
}

TEST(LightTag, EveryFieldChangedRoundTripsInOrder) {
    zLight light;
    light.type = LightTypeSpot;
    light.shadowMode = LightShadowMap;
    light.shadowRange = 50.0f;
    light.shadowBias = 0.02f;
    light.shadowDistribution = 0.5f;
    light.shadowColor = zVector(0.1f, 0.2f, 0.3f, 0.5f);
    light.volumetric = 1;
    light.volumetricSampleStep = 0.25f;
    light.volumetricThickness = 2.0f;
    light.volumetricRange = 16.0f;
    light.zNear = 0.5f;
    light.falloff = LightFalloffInvDist2;
    light.range = 40.0f;
    light.volumeRange = 250.0f;
    light.clipDistance = 150.0f;
    light.diffuse = zVector(1.0f, 0.5f, 0.25f, 1.0f);
    light.specular = zVector(0.5f, 0.5f, 0.5f, 0.75f);
    light.diffuseIntensity = 2.0f;
    light.specularIntensity = 0.5f;
    light.coneAngle = 0.25f;
    light.edgeAngle = 0.125f;
    light.shaderName.Set("lights/soft");
    light.SetPosition(zVector(1.0f, 2.0f, 3.0f, 1.0f));
    std::unique_ptr<zMetaTag> tag(SerializeLight(light));
    ASSERT_TRUE(tag);
    // The writer emits children in a fixed order, Item first and Shader last; every field here
    // differs from its default, so every child appears.
    EXPECT_EQ(ChildNames(tag.get()), (std::vector<std::string>{"Item",
                                                               "Type",
                                                               "Shadow",
                                                               "ShadowRange",
                                                               "ShadowBias",
                                                               "ShadowDistribution",
                                                               "ShadowColor",
                                                               "Volumetric",
                                                               "VolumetricSampleStep",
                                                               "VolumetricThick",
                                                               "VolumetricRange",
                                                               "ZNear",
                                                               "Falloff",
                                                               "Range",
                                                               "VolumeRange",
                                                               "ClipDistance",
                                                               "Diffuse",
                                                               "Specular",
                                                               "DiffuseIntensity",
                                                               "SpecularIntensity",
                                                               "ConeAngle",
                                                               "EdgeAngle",
                                                               "Shader"}));
    // The tag goes to text and back; writing the reparsed copy must give the same dump, so no
    // field is lost or reordered on the way.
    auto text = ThroughText(tag.release());
    zLight copy;
    ASSERT_TRUE(ParseLight(copy, text->Root()));
    std::unique_ptr<zMetaTag> again(SerializeLight(copy));
    EXPECT_EQ(DumpOne(again.get()), DumpOne(text->Root()));
    EXPECT_EQ(copy.falloff, LightFalloffInvDist2);
    EXPECT_EQ(copy.shadowColor.w, 0.5f);
    EXPECT_EQ(copy.volumetricThickness, 2.0f);
}

TEST(LightTag, ReaderRulesAndWarnings) {
    struct Case {
        const char* children;
        const char* logLine;
        u32 type;
        f32 zNear;
        f32 volumeRange;
    } const cases[] = {
        {"<ZNear=0.05>", "", LightTypePoint, 0.1f, 500.0f},
        {"<ZNear=0.3>", "", LightTypePoint, 0.3f, 500.0f},
        {"<VolumeRange=0.0>", "", LightTypePoint, 0.02f, 500.0f},
        {"<VolumeRange=-3.0>", "", LightTypePoint, 0.02f, 500.0f},
        {"<VolumeRange=0.0> <Range=20.0>", "", LightTypePoint, 0.02f, 500.0f},
        {"<VolumeRange=70.0>", "", LightTypePoint, 0.02f, 70.0f},
        {"<Type=\"Spot\">", "", LightTypeSpot, 0.02f, 500.0f},
        {"<Type=\"None\">", "", LightTypeNone, 0.02f, 500.0f},
        {"<Type=\"Laser\">", "[*] Bogus light type 'Laser'.\n", LightTypePoint, 0.02f, 500.0f},
        {"<Type=\"Area\"> <Type=\"Laser\">", "[*] Bogus light type 'Laser'.\n", LightTypeArea, 0.02f, 500.0f},
        {"<Shadow=\"Soft\">", "[*] Bogus light shadow 'Soft'.\n", LightTypePoint, 0.02f, 500.0f},
        {"<Falloff=\"Cubic\">", "[*] Bogus light falloff 'Cubic'.\n", LightTypePoint, 0.02f, 500.0f},
        {"<Glow=1.0>", "[*] Unknown tag 'Glow' in <Light>.\n", LightTypePoint, 0.02f, 500.0f},
        {"<ZNear=\"near\">", "[*] Invalid value of 'ZNear' in <Light>.\n", LightTypePoint, 0.02f, 500.0f},
    };
    // Each row parses one <Light> with the given children into a light first set to parallel, then
    // checks the log text and three fields.
    for (const Case& entry : cases) {
        LogCapture log;
        zLight light;
        light.type = LightTypeParallel; // the reset puts it back
        // The read resets to point, ZNear 0.02 and VolumeRange 500. A ZNear below 0.1 is raised to
        // 0.1, and a VolumeRange of 0 or less is ignored, with Range not standing in for it. After
        // Area, a bogus Laser leaves Area in place.
        ASSERT_TRUE(ParseLight(light, ZmlDocument(std::string("<Light= ") + entry.children + " >").Root()));
        // Unknown tags, bad enumerated words and unreadable values only produce a [*] warning;
        // ParseLight still returns true.
        EXPECT_EQ(log.Text(), entry.logLine) << entry.children;
        EXPECT_EQ(light.type, entry.type) << entry.children;
        EXPECT_EQ(light.zNear, entry.zNear) << entry.children;
        EXPECT_EQ(light.volumeRange, entry.volumeRange) << entry.children;
    }
}

TEST(LightTag, EnumeratedCodesOutsideTheirWordsAreWrittenAsTheFirstWord) {
    zLight light;
    // These codes lie outside the known words: 9 for type, 7 for shadow and 5 for falloff.
    light.type = 9;
    light.shadowMode = 7;
    light.falloff = 5;
    std::unique_ptr<zMetaTag> tag(SerializeLight(light));
    ASSERT_TRUE(tag);
    const char* text = nullptr;
    ASSERT_TRUE(tag->GetTag("Type;")->GetValue().GetString(text));
    EXPECT_STREQ(text, "None");
    ASSERT_TRUE(tag->GetTag("Shadow;")->GetValue().GetString(text));
    EXPECT_STREQ(text, "None");
    ASSERT_TRUE(tag->GetTag("Falloff;")->GetValue().GetString(text));
    EXPECT_STREQ(text, "Linear");
}

TEST(LightTag, TheOldThicknessNameSetsTheVolumetricRange) {
    zLight light;
    // VolumetricThickness is read as volumetricRange, leaving volumetricThickness at its default
    // of 1, and a bare Volumetric tag sets the flag to 1.
    ASSERT_TRUE(ParseLight(light, ZmlDocument("<Light= <VolumetricThickness=12.0> <Volumetric> >").Root()));
    EXPECT_EQ(light.volumetricRange, 12.0f);
    EXPECT_EQ(light.volumetricThickness, 1.0f);
    EXPECT_EQ(light.volumetric, 1u);
}

TEST(LightTag, AWrongRootIsRefused) {
    LogCapture log;
    zLight light;
    // A root with another name, or no root at all, makes ParseLight return false with a [!] line;
    // the null root prints an empty name.
    EXPECT_FALSE(ParseLight(light, ZmlDocument("<Lamp>").Root()));
    EXPECT_FALSE(ParseLight(light, nullptr));
    EXPECT_EQ(log.Text(), "[!] Could not parse light. Root tag id is incorrect (Lamp).\n"
                          "[!] Could not parse light. Root tag id is incorrect ().\n");
}

TEST_F(LightTest, AProjectionMapLoadsThroughTheTextureCacheAndIsWrittenBack) {
    zMLight* light = scene->AddLight("lamp", LightTypeSpot, 1.0f);
    ASSERT_TRUE(light);
    ClearMissingResourceFlag();
    // ProjectionMap loads through the engine's texture cache, so the pointer equals a second
    // LoadTexture of the same name. The load raises the missing-resource flag while the parse
    // still succeeds.
    ASSERT_TRUE(ParseLight(*light, ZmlDocument("<Light= <ProjectionMap=\"gobo.tga\"> >").Root()));
    ASSERT_TRUE(light->GetProjectionTexture());
    EXPECT_EQ(light->GetProjectionTexture(), engine.LoadTexture("gobo.tga", false, false));
    EXPECT_TRUE(IsMissingResourceFlagRaised());
    ClearMissingResourceFlag();
    // The writer stores the map back by its file name.
    std::unique_ptr<zMetaTag> tag(SerializeLight(*light));
    const char* text = nullptr;
    ASSERT_TRUE(tag->GetTag("ProjectionMap;")->GetValue().GetString(text));
    EXPECT_STREQ(text, "gobo.tga");
    // SetDefaults also drops the projection texture.
    light->SetDefaults();
    EXPECT_FALSE(light->GetProjectionTexture());
}

// ---- "MLight" ---------------------------------------------------------------

TEST_F(LightTest, ManagedLightTagRoundTripAndErrors) {
    zMLight* light = scene->AddLight("lamp", LightTypeSpot, 1.0f);
    ASSERT_TRUE(light);
    light->range = 30.0f;
    std::unique_ptr<zMetaTag> tag(light->SerializeTag());
    ASSERT_TRUE(tag);
    // The managed tag holds the MItem part first, then the plain Light tag.
    EXPECT_EQ(ChildNames(tag.get()), (std::vector<std::string>{"MItem", "Light"}));
    zMLight* copy = scene->AddLight("copy", LightTypePoint, 1.0f);
    // Parsing into another light takes everything from the tag, its name included, so copy becomes
    // "lamp" and serializes back to the same dump.
    ASSERT_TRUE(copy->ParseTag(nullptr, tag.get()));
    EXPECT_EQ(copy->GetName(), "lamp");
    EXPECT_EQ(copy->type, LightTypeSpot);
    EXPECT_EQ(copy->range, 30.0f);
    std::unique_ptr<zMetaTag> again(copy->SerializeTag());
    EXPECT_EQ(DumpOne(again.get()), DumpOne(tag.get()));

    log.Reset();
    // The managed reader refuses a plain <Light> root and names the wrong root in its [!] line.
    EXPECT_FALSE(copy->ParseTag(nullptr, ZmlDocument("<Light>").Root()));
    EXPECT_EQ(log.Text(), "[!] Could not parse managed light. Root tag id is incorrect (Light).\n");
    log.Reset();
    // An unknown child is only a warning; the MItem part is still read.
    EXPECT_TRUE(copy->ParseTag(nullptr, ZmlDocument("<MLight= <MItem= <UId=4> > <Camera> >").Root()));
    EXPECT_EQ(log.Text(), "[*] Unknown tag 'Camera' in <MLight>.\n");
}

// Which lights the scene hands the renderer for a view: the camera at the
// origin, the view box around it.
struct CollectCase {
    const char* name;
    u32 type;
    zVector place;
    f32 range;
    u32 falloff;
    f32 intensity;
    // The view box passed to CollectLights; the camera point is always the origin.
    zMinMax bounds;
    bool collected;
};

// NearBox is a 2-unit box around the camera; FarBox spans 50 to 60 on each axis, well away from
// it.
const zMinMax NearBox(zVector(-1.0f, -1.0f, -1.0f), zVector(1.0f, 1.0f, 1.0f));
const zMinMax FarBox(zVector(50.0f, 50.0f, 50.0f), zVector(60.0f, 60.0f, 60.0f));

// Worked reach for point lights: at x = 8 with range 10 the sphere reaches x = -2, overlapping the
// box that ends at x = 1. At x = 11 it reaches exactly x = 1, a touch, and is kept. At x = 12 it
// stops at x = 2, one unit short. A range of 0 is kept even 1000 away. The row at (0, 9, 0) shows
// that the camera being inside the range is not enough when the sphere misses the box.
const CollectCase CollectCases[] = {
    {"no range reaches everywhere", LightTypePoint, zVector(1000.0f, 0.0f, 0.0f), 0.0f, 0, 1.0f, FarBox,
     true},
    {"too far for its range", LightTypePoint, zVector(100.0f, 0.0f, 0.0f), 5.0f, 0, 1.0f, NearBox, false},
    {"within range, sphere on the box", LightTypePoint, zVector(8.0f, 0.0f, 0.0f), 10.0f, 0, 1.0f, NearBox,
     true},
    {"within range, sphere off the box", LightTypePoint, zVector(0.0f, 9.0f, 0.0f), 10.0f, 0, 1.0f, FarBox,
     false},
    // The camera stands outside the range, the sphere still reaches the view.
    {"camera beyond the range, sphere on the box", LightTypePoint, zVector(11.0f, 0.0f, 0.0f), 10.0f, 0, 1.0f,
     NearBox, true},
    {"camera far away, sphere on the far box", LightTypePoint, zVector(55.0f, 55.0f, 46.0f), 6.0f, 0, 1.0f,
     FarBox, true},
    {"sphere short of the box", LightTypePoint, zVector(12.0f, 0.0f, 0.0f), 10.0f, 2, 1.0f, NearBox, false},
    {"inactive", LightTypePoint, zVector(0.0f, 0.0f, 0.0f), 0.0f, 0, 0.0f, NearBox, false},
    {"spot aimed at the box", LightTypeSpot, zVector(0.0f, 0.0f, -20.0f), 30.0f, 0, 1.0f, NearBox, true},
    {"spot aimed away", LightTypeSpot, zVector(0.0f, 0.0f, 20.0f), 30.0f, 0, 1.0f, NearBox, false},
    {"parallel needs no shape", LightTypeParallel, zVector(0.0f, 20.0f, 0.0f), 30.0f, 0, 1.0f, FarBox, true},
};

TEST_F(LightTest, CollectLightsKeepsTheActiveLightsThatReachTheView) {
    for (const CollectCase& row : CollectCases) {
        SCOPED_TRACE(row.name);
        scene->DeleteContent(false);
        zMLight* light = scene->AddLight("lamp", row.type, 1.0f);
        ASSERT_TRUE(light);
        light->SetPosition(row.place);
        light->range = row.range;
        light->falloff = row.falloff;
        light->diffuseIntensity = row.intensity;
        // The matrices are updated by hand, since no scene update runs before CollectLights.
        light->UpdateMatrices();
        zList<zRenderLight*> out;
        out.Add(nullptr); // emptied first
        // The cap of 8 is above the single light, so only reach and activity decide.
        scene->CollectLights(zVector(0.0f, 0.0f, 0.0f), row.bounds, out, 8);
        ASSERT_EQ(out.GetCount(), row.collected ? 1u : 0u);
        if (row.collected) {
            EXPECT_EQ(out.GetAt(0), static_cast<zRenderLight*>(light));
        }
    }
}

TEST_F(LightTest, CollectLightsStopsAtTheCountInListOrder) {
    zMLight* lights[3];
    for (int i = 0; i < 3; ++i) {
        lights[i] = scene->AddLight("lamp", LightTypePoint, 1.0f);
        ASSERT_TRUE(lights[i]);
    }
    zList<zRenderLight*> out;
    // The three lights keep the default range 0, so each reaches the view and the cap alone cuts
    // the list to the first two in the scene's order.
    scene->CollectLights(zVector(0.0f, 0.0f, 0.0f), NearBox, out, 2);
    ASSERT_EQ(out.GetCount(), 2u);
    EXPECT_EQ(out.GetAt(0), static_cast<zRenderLight*>(lights[0]));
    EXPECT_EQ(out.GetAt(1), static_cast<zRenderLight*>(lights[1]));
    // A cap of 0 returns an empty list, clearing the two entries left by the previous call.
    scene->CollectLights(zVector(0.0f, 0.0f, 0.0f), NearBox, out, 0);
    EXPECT_EQ(out.GetCount(), 0u);
}

TEST_F(LightTest, SortLightsGivesTheActiveLightsNearestFirst) {
    const f32 distances[] = {5.0f, 1.0f, 3.0f, 2.0f};
    zMLight* lights[4];
    for (int i = 0; i < 4; ++i) {
        lights[i] = scene->AddLight("lamp", LightTypePoint, 1.0f);
        ASSERT_TRUE(lights[i]);
        // Each light sits straight above the query point (0, 0, 10) at its distance: 5, 1, 3 and
        // 2.
        lights[i]->SetPosition(zVector(0.0f, distances[i], 10.0f));
        lights[i]->UpdateMatrices();
    }
    lights[3]->diffuseIntensity = 0.0f; // inactive
    zList<zRenderLight*> out;
    // With lights[3] at distance 2 inactive, the rest sort as 1, 3, 5, that is lights 1, 2, 0.
    scene->SortLights(zVector(0.0f, 0.0f, 10.0f), out, 8);
    ASSERT_EQ(out.GetCount(), 3u);
    EXPECT_EQ(out.GetAt(0), static_cast<zRenderLight*>(lights[1]));
    EXPECT_EQ(out.GetAt(1), static_cast<zRenderLight*>(lights[2]));
    EXPECT_EQ(out.GetAt(2), static_cast<zRenderLight*>(lights[0]));
    // A cap of 1 keeps only the nearest.
    scene->SortLights(zVector(0.0f, 0.0f, 10.0f), out, 1);
    ASSERT_EQ(out.GetCount(), 1u);
    EXPECT_EQ(out.GetAt(0), static_cast<zRenderLight*>(lights[1]));
}

TEST(Light, RenderProjectionMatchesTheSpotProjectionAndRenderWorldTheItem) {
    zLight light;
    light.type = LightTypeSpot;
    light.SetPosition(zVector(1.0f, 2.0f, 3.0f));
    light.UpdateMatrices();
    // GetRenderWorld carries the light's position in the translation column.
    const zMatrix4 world = light.GetRenderWorld();
    EXPECT_EQ(world.e[3], 1.0f);
    EXPECT_EQ(world.e[7], 2.0f);
    EXPECT_EQ(world.e[11], 3.0f);
    EXPECT_NEAR(light.GetRenderProjection().e[0], 0.57735f, 1e-5f);
    light.type = LightTypePoint;
    // A point light's render projection is the identity, with 0 at e[14] where the spot matrix has
    // 1.
    EXPECT_EQ(light.GetRenderProjection().e[14], 0.0f);
}

} // namespace
