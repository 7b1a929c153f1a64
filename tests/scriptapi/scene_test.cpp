// The Scene group: scripts load a small scene file into a scene the test
// owns ("s"; "ns" is a Scene handle holding nothing), find, add and delete
// items, cast rays onto a box and read and write the scene's look.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "physics/physic_item.h"
#include "physics/physic_world.h"
#include "render/geometry.h"
#include "render/material.h"
#include "scene/managed_object.h"
#include "scene/scene.h"
#include "script/script_api.h"
#include "script/script_args.h"
#include "script/script_unit.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

// A static 2 m box at the origin with a child "lid" above it, a lamp, and a
// group of box and lid.
const char* const BoxScene = "<ZML=1.0>\n<Scene=<Items=\n"
                             "<MLight=<MItem=<Id=\"lamp\"><UId=0><Active>>"
                             "<Light=<Item=<Position=<X=0.0><Y=5.0><Z=0.0>>><Type=\"Point\">>>\n"
                             "<MObject=<MItem=<Id=\"box\"><UId=1><Active>\n"
                             "  <PhysicItem=<Mode=\"Static\"><Shapes=<PhysicShape=<Type=\"Box\">"
                             "<Dimensions=<X=2.0><Y=2.0><Z=2.0>><Mass=0.0>>>>>\n"
                             "  <Object=<Item=<Position=<X=0.0><Y=0.0><Z=0.0>>>>>\n"
                             "<MObject=<MItem=<Id=\"lid\"><UId=2><Active>>"
                             "<Object=<Item=<Position=<X=0.0><Y=1.0><Z=0.0>>>>>\n"
                             ">\n"
                             "<Links=<Link=<Item=2><Link=1>>>\n"
                             "<Groups=<Group=<Id=\"parts\"><Item=1><Item=2>>>\n"
                             ">\n";

// Test helpers while the Vector class has no script methods of its own:
// TestVector(x, y, z, w) makes one, TestVectorText(v) gives "x,y,z,w".
SQInteger TestVector(HSQUIRRELVM vm) {
    // Each Number call records a failure in args rather than stopping. All four are read first,
    // and the check after the constructor chooses between Fail and returning the vector.
    ScriptArgs args(vm);
    const zVector value(args.Number(1), args.Number(2), args.Number(3), args.Number(4));
    if (!args) return args.Fail();
    return args.ReturnVector(value);
}

// Formats the four components with %g, so TestVector(0.25, 0.5, 0.75, 1.0) prints as
// "0.25,0.5,0.75,1".
SQInteger TestVectorText(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    const zVector value = args.Vector(1);
    if (!args) return args.Fail();
    zString text;
    text.Format("%g,%g,%g,%g", double(value.x), double(value.y), double(value.z), double(value.w));
    return args.Return(text);
}

// Gives scripts a scene s owned by the fixture, an empty Scene handle ns, the box scene file and
// the two vector helpers.
class SceneApi : public ScriptApiFixture {
  public:
    void SetUp() override {
        ScriptApiFixture::SetUp();
        // In Squirrel's typemask, ".nnnn" takes any self and four numbers, and ".x" takes one
        // instance. A helper called with other types fails in the VM before the C function runs.
        ASSERT_TRUE(RegisterScriptFunction(V(), TestVector, "TestVector", ".nnnn"));
        ASSERT_TRUE(RegisterScriptFunction(V(), TestVectorText, "TestVectorText", ".x"));
        // s points at the scene owned here, under the Scene kind that the Scene natives check.
        scene = std::make_unique<zScene>(&engine, &vm);
        SetHandle("s", scene.get(), ScriptKindScene);
        SetHandle("ns", nullptr, ScriptKindScene);
        WriteFile("box.zms", BoxScene);
    }

    void TearDown() override {
        // other goes before scene, and both before the base teardown, since each scene was built
        // on the fixture's engine and VM.
        other.reset();
        scene.reset();
        ScriptApiFixture::TearDown();
    }

    // The box scene loaded into s with a physics world, and set up.
    void LoadBoxWithPhysics() {
        // The physics world is created before the file is loaded and SceneSetup runs;
        // SceneFromFile must print true.
        ASSERT_TRUE(scene->CreatePhysicWorld());
        EXPECT_EQ(Printed("print(SceneFromFile(s, \"box.zms\")); SceneSetup(s);"), "true");
    }

    std::unique_ptr<zScene> scene;
    std::unique_ptr<zScene> other;
};

TEST_F(SceneApi, AFileLoadsAndItsItemsAndGroupsAreFound) {
    // The file holds three items; the fourth is the Default camera, and index 1 of the list is
    // box. box has lid as its one child, lamp has none, and the group parts is found by name.
    const ScriptRow rows[] = {
        {"print(SceneFromFile(s, \"box.zms\"))", "true"},
        {"print(SceneGetName(s) == SceneGetPath(s))", "true"},
        // The loader adds a camera named "Default" to a file without one.
        {"print(SceneGetItemList(s).len())", "4"},
        {"print(ObjectIsSame(SceneGetItemList(s)[1], SceneFindItem(s, \"box\")))", "true"},
        {"print(ObjectIsValid(SceneFindItem(s, \"nothing\")))", "false"},
        {"local c = SceneGetItemChildrenList(s, SceneFindItem(s, \"box\"));\n"
         "print(c.len() + \" \" + ObjectIsSame(c[0], SceneFindItem(s, \"lid\")))",
         "1 true"},
        {"print(ObjectIsValid(SceneFindItemChild(s, SceneFindItem(s, \"box\"), \"lid\")))", "true"},
        {"print(ObjectIsValid(SceneFindItemChild(s, SceneFindItem(s, \"lamp\"), \"lid\")))", "false"},
        {"print(ObjectIsValid(SceneFindGroup(s, \"parts\")) + \" \" + ObjectIsValid(SceneFindGroup(s, "
         "\"none\")))",
         "true false"},
        {"print(SceneFromFile(s, \"missing.zms\"))", "false"},
        {"print(ScenePreloadResources(s, \"box.zms\"))", "true"},
    };
    // A missing file returns false rather than raising an error, and preloading the same file
    // succeeds.
    ExpectScripts(rows);
}

TEST_F(SceneApi, AFileLoadedIntoAGroupGivesThatGroup) {
    // A first load with FlagLoadObject leaves 3 items, and a second with FlagLoadAll brings the
    // list to 6. Each call returns a valid group, and the log counts 3 items in the group named
    // after the file.
    const ScriptRow rows[] = {
        {"local g = SceneFromFileStoreGroup(s, \"box.zms\", FlagLoadObject);\n"
         "print(ObjectIsValid(g) + \" \" + SceneGetItemList(s).len())",
         "true 3"},
        {"print(ObjectIsValid(SceneFromZMLStoreGroup(s, \"box.zms\", FlagLoadAll)) + \" \" + "
         "SceneGetItemList(s).len())",
         "true 6"},
    };
    ExpectScripts(rows);
    EXPECT_NE(log.Text().find("Group 'box.zms': 3 item(s)."), std::string::npos) << log.Text();
}

// An instance stands for the scene its template loads into its group.
TEST_F(SceneApi, AnInstanceIsSearchedThroughItsGroup) {
    // host.zms holds one Instance, inst, whose template is box.zms.
    WriteFile("host.zms", "<ZML=1.0>\n<Scene=<Items=<Instance=<MItem=<Id=\"inst\"><UId=0><Active>>"
                          "<Template=\"box.zms\">>>>\n");
    // Inside an instance, "box" is found through its group, and from the scene the same item is
    // "inst/box". The group parts is found both ways, but lid is not found as box's child through
    // the instance.
    const ScriptRow rows[] = {
        {"SceneFromFile(s, \"host.zms\"); SceneSetup(s); ::inst <- SceneFindItem(s, \"inst\");\n"
         "print(ObjectIsSame(SceneFindItem(inst, \"box\"), SceneFindItem(s, \"inst/box\")))",
         "true"},
        {"print(ObjectIsValid(SceneFindItem(inst, \"nothing\")))", "false"},
        {"print(ObjectIsValid(SceneFindGroup(inst, \"parts\")) + \" \" + ObjectIsValid(SceneFindGroup(s, "
         "\"parts\")))",
         "true true"},
        {"print(ObjectIsValid(SceneFindItemChild(inst, SceneFindItem(inst, \"box\"), \"lid\")))", "false"},
    };
    ExpectScripts(rows);
}

TEST_F(SceneApi, ARayHitsTheBoxAndMissesBesideIt) {
    LoadBoxWithPhysics();
    // From (0, 10, 0) straight down, the ray meets the top of the 2 m box at y = 1, so d = 10 - 1
    // = 9 and p = (0, 1, 0). The normal points up, the shape is the box's first, and there is no
    // material.
    const ScriptRow rows[] = {
        // The direction points down; the float bounds the ray's length.
        {"local r = SceneCollisionRaytrace(s, TestVector(0.0, 10.0, 0.0, 0.0), TestVector(0.0, -1.0, 0.0, "
         "0.0), "
         "-1, 0, 20.0);\n"
         "print(r.hit + \" \" + ObjectIsSame(r.item, SceneFindItem(s, \"box\")) + \" \" + r.d);\n"
         "print(TestVectorText(r.p) + \" \" + TestVectorText(r.n));\n"
         "print(ObjectIsSame(r.shape, SceneFindItem(s, \"box\").collisionShape(0)) + \" \" + "
         "ObjectIsValid(r.material))",
         "true true 9\n0,1,0,1 0,1,0,1\ntrue false"},
        {"local r = SceneCollisionRaytrace(s, TestVector(5.0, 10.0, 5.0, 1.0), TestVector(0.0, -1.0, 0.0, "
         "0.0), "
         "-1, 0, 20.0);\n"
         "foreach (key, value in r) print(key + \"=\" + value)",
         "hit=false"},
        {"local r = SceneCollisionRaytrace(s, TestVector(0.0, 10.0, 0.0, 0.0), TestVector(0.0, -1.0, 0.0, "
         "0.0), "
         "-1, 0, 5.0);\n"
         "print(r.hit)",
         "false"},
        {"SceneCollisionRaytrace(s, g_engine, TestVector(0.0, 1.0, 0.0, 0.0), -1, 0, 1.0)",
         "error: Invalid instance type"},
    };
    // The miss from (5, 10, 5) gives a table holding only hit. A ray of length 5 stops at y = 5,
    // four units above the box top, and also misses. A non-Vector instance as the start is
    // refused.
    ExpectScripts(rows);
}

TEST_F(SceneApi, WithoutAPhysicsWorldTheRayAndSettersDoNothing) {
    // With no world the raytrace returns null, the frequency stays 0 after being set to 30, and
    // gravity is taken without effect or error.
    const ScriptRow rows[] = {
        {"print(SceneCollisionRaytrace(s, TestVector(0.0, 1.0, 0.0, 1.0), TestVector(0.0, -1.0, 0.0, 0.0), "
         "-1, 0, "
         "1.0) == null)",
         "true"},
        {"SceneSetPhysicFrequency(s, 30.0); print(SceneGetPhysicFrequency(s))", "0"},
        {"SceneSetGravity(s, TestVector(0.0, 1.0, 0.0, 0.0)); print(\"set\")", "set"},
    };
    ExpectScripts(rows);
}

TEST_F(SceneApi, PhysicsFrequencyAndGravityReachTheWorld) {
    ASSERT_TRUE(scene->CreatePhysicWorld());
    // 60 is read back as given.
    const ScriptRow rows[] = {
        {"SceneSetPhysicFrequency(s, 60); print(SceneGetPhysicFrequency(s))", "60"},
        // No finite positive step: the world keeps its own.
        {"SceneSetPhysicFrequency(s, 0); print(SceneGetPhysicFrequency(s))", "60"},
        {"SceneSetGravity(s, TestVector(0.0, -2.0, 0.5, 7.0))", ""},
        {"SceneSetGravity(s, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
        {"SceneSetGravity(s, g_engine)", "error: Invalid instance type"},
    };
    ExpectScripts(rows);
    // The given gravity's x, y and z arrive in the world, while w reads 1 rather than the 7
    // passed.
    const zVector& gravity = scene->GetPhysicWorld()->GetGravity();
    EXPECT_EQ(gravity.x, 0.0f);
    EXPECT_EQ(gravity.y, -2.0f);
    EXPECT_EQ(gravity.z, 0.5f);
    EXPECT_EQ(gravity.w, 1.0f);
}

// A deleted item's handle dies with it, whichever way the queue is flushed.
TEST_F(SceneApi, AnItemDeletedThroughTheQueueLeavesADeadHandle) {
    // SceneDeleteItem only queues the item: the handle stays valid until the flush, then becomes a
    // Deleted native. The list keeps lamp, lid and the camera, 3 items.
    const ScriptRow rows[] = {
        {"SceneFromFile(s, \"box.zms\"); ::h <- SceneFindItem(s, \"box\"); SceneDeleteItem(s, h);\n"
         "print(ObjectIsValid(h))",
         "true"},
        {"SceneFlushDeletionQueue(s); print(ObjectIsValid(h))", "false"},
        {"SceneDuplicateItem(s, h)", "error: Expected 'Item' got 'Deleted native'"},
        {"print(ObjectIsValid(SceneFindItem(s, \"box\")) + \" \" + SceneGetItemList(s).len())", "false 3"},
        // With the queue enabled the update leaves it to the script's flush.
        {"SceneEnableItemDeletionQueue(s, true); ::h <- SceneFindItem(s, \"lid\"); SceneDeleteItem(s, h);\n"
         "SceneUpdate(s); print(ObjectIsValid(h))",
         "true"},
        {"SceneFlushDeletionQueue(s); print(ObjectIsValid(h))", "false"},
        {"SceneEnableItemDeletionQueue(s, false); ::h <- SceneFindItem(s, \"lamp\"); SceneDeleteItem(s, h);\n"
         "SceneUpdate(s); print(ObjectIsValid(h))",
         "false"},
    };
    // With the queue enabled, the lid handle survives SceneUpdate; with it disabled, the lamp
    // handle dies within the update.
    ExpectScripts(rows);
}

// The warning names both scenes; the item leaves its own scene only, and
// only when that scene flushes.
TEST_F(SceneApi, AnItemDeletedThroughAnotherSceneWarnsAndLeavesItsOwner) {
    // A second scene named "elsewhere", with no items, is given to scripts as o.
    other = std::make_unique<zScene>(&engine, &vm);
    other->SetName("elsewhere");
    SetHandle("o", other.get(), ScriptKindScene);
    // Deleting s's lid through o logs the warning, and flushing o leaves the lid alive.
    EXPECT_EQ(
        Printed("SceneFromFile(s, \"box.zms\"); ::h <- SceneFindItem(s, \"lid\"); SceneDeleteItem(o, h);\n"
                "SceneFlushDeletionQueue(o); print(ObjectIsValid(h))"),
        "true");
    EXPECT_NE(log.Text().find("[*] Deleting item 'lid' (uid=2) using the wrong owner scene 'elsewhere' "
                              "(current owner is scene 'box.zms')."),
              std::string::npos)
        << log.Text();
    // Only s's own flush deletes the lid, leaving 3 items in s and none in o.
    EXPECT_EQ(
        Printed("SceneFlushDeletionQueue(s); print(ObjectIsValid(h) + \" \" + SceneGetItemList(s).len())"),
        "false 3");
    EXPECT_EQ(other->GetAllItems().GetCount(), 0u);
}

TEST_F(SceneApi, GroupsAreDeletedWithTheirItemsAndTheirHandlesDie) {
    // Deleting parts and flushing removes box and lid with it, and the group is no longer found.
    // But g stays valid until SceneDeleteContent clears the scene.
    const ScriptRow rows[] = {
        {"SceneFromFile(s, \"box.zms\"); ::g <- SceneFindGroup(s, \"parts\"); ::h <- SceneFindItem(s, "
         "\"lid\");\n"
         "SceneDeleteGroup(s, g); SceneFlushDeletionQueue(s);\n"
         "print(ObjectIsValid(h) + \" \" + ObjectIsValid(SceneFindGroup(s, \"parts\")) + \" \" + "
         "ObjectIsValid(g))",
         "false false true"},
        {"SceneDeleteContent(s); print(ObjectIsValid(g))", "false"},
        {"SceneDeleteGroup(s, g)", "error: Expected 'Scene Group' got 'Deleted native'"},
        {"SceneDeleteGroup(ns, NullItem)", "error: Expected 'Scene Group' got 'Item'"},
    };
    // NullItem is an Item handle, so it is refused as a Scene Group.
    ExpectScripts(rows);
}

TEST_F(SceneApi, CamerasLightsAndObjectsAreAddedAndQueued) {
    // A new camera becomes current and reads back as the same handle. The same camera looked up by
    // name comes back as an Item and is refused as a Camera.
    const ScriptRow rows[] = {
        {"local c = SceneAddCamera(s, \"cam\"); SceneSetCurrentCamera(s, c);\n"
         "print(ObjectIsSame(SceneGetCurrentCamera(s), c))",
         "true"},
        {"SceneSetCurrentCamera(s, SceneFindItem(s, \"cam\"))", "error: Expected 'Camera' got 'Item'"},
        {"SceneAddLight(s, \"a\"); SceneAddLight(s, \"b\"); SceneAddLight(s, \"c\"); "
         "SceneDeleteAllLights(s);\n"
         "SceneDeleteLight(s, \"a\"); SceneDeleteLight(s, \"none\")",
         ""},
    };
    ExpectScripts(rows);
    // SceneDeleteAllLights queues the three lights. Deleting "a" again and "none" adds nothing and
    // prints nothing, so the queue holds 3.
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 3u);
    // After the flush only cam is left, and o is added, queued and flushed, so the list reads 1
    // and o is dead.
    const ScriptRow more[] = {
        {"SceneFlushDeletionQueue(s); local o = SceneAddObject(s, \"o\"); SceneDeleteObject(s, o);\n"
         "SceneFlushDeletionQueue(s); print(ObjectIsValid(o) + \" \" + SceneGetItemList(s).len())",
         "false 1"},
        {"SceneDeleteObject(s, SceneFindItem(s, \"cam\"))", "error: Expected 'Object' got 'Item'"},
        {"local d = SceneDuplicateItem(s, SceneFindItem(s, \"cam\"));\n"
         "print(ObjectIsValid(d) + \" \" + SceneGetItemList(s).len())",
         "true 2"},
        // Once the camera goes, the scene has none.
        {"SceneDeleteItem(s, SceneGetCurrentCamera(s)); SceneFlushDeletionQueue(s);\n"
         "print(ObjectIsValid(SceneGetCurrentCamera(s)))",
         "false"},
        {"SceneAddCamera(ns, \"c\")", "error: CObject is null"},
        {"SceneDeleteAllLights(s); print(\"none\")", "none"},
    };
    // Duplicating cam brings the list to 2, the empty handle is refused, and SceneDeleteAllLights
    // with no lights left raises no error.
    ExpectScripts(more);
}

TEST_F(SceneApi, FogAmbientAndBackgroundRoundTrip) {
    // While fog is off, near and far read 0 even though 10 and 100 were passed; once it is turned
    // on they read back.
    const ScriptRow rows[] = {
        {"SceneSetFog(s, false, TestVector(1.0, 0.5, 0.25, 1.0), 10.0, 100.0);\n"
         "print(SceneGetFogNear(s) + \" \" + SceneGetFogFar(s))",
         "0 0"},
        {"SceneSetFog(s, true, TestVector(1.0, 0.5, 0.25, 1.0), 10.0, 100.0);\n"
         "print(SceneGetFogNear(s) + \" \" + SceneGetFogFar(s))",
         "10 100"},
        {"print(SceneGetFogColor(s) instanceof Vector)", "true"},
        {"SceneSetAmbientIntensity(s, 0.5); print(SceneGetAmbientIntensity(s))", "0.5"},
        {"SceneSetAmbientColor(s, TestVector(0.25, 0.5, 0.75, 1.0));\n"
         "print(TestVectorText(SceneGetAmbientColor(s)))",
         "0.25,0.5,0.75,1"},
        {"SceneSetBackgroundColor(s, TestVector(0.1, 0.2, 0.3, 0.4));\n"
         "print(TestVectorText(SceneGetBackgroundColor(s)))",
         "0.1,0.2,0.3,0.4"},
        {"SceneSetAmbientColor(s, g_engine)", "error: invalid type tag"},
    };
    // The fog colour comes back as a Vector. Ambient and background colours round-trip all four
    // components, and a non-Vector instance is refused by its type tag.
    ExpectScripts(rows);
    // The fog colour given, (1, 0.5, 0.25), is in the scene's fields.
    EXPECT_EQ(scene->fogColor[0], 1.0f);
    EXPECT_EQ(scene->fogColor[1], 0.5f);
    EXPECT_EQ(scene->fogColor[2], 0.25f);
}

TEST_F(SceneApi, FlagsAndDrawingReachTheScene) {
    // SceneSetRenderless and SceneEnd each set their own flag, and the flag word holds both.
    EXPECT_EQ(Printed("SceneSetRenderless(s, true); SceneEnd(s)"), "");
    EXPECT_EQ(scene->GetFlags(), u32(SceneEndRequested | SceneRenderless));
    // Clearing renderless leaves the end request.
    EXPECT_EQ(Printed("SceneSetRenderless(s, false)"), "");
    EXPECT_EQ(scene->GetFlags(), u32(SceneEndRequested));
    // The draw and debug natives run on an empty scene without raising an error.
    EXPECT_EQ(
        Printed("SceneRender(s, SceneRenderFlagDefault); SceneRenderToQueue(s); SceneRenderUI(s);\n"
                "SceneDebug(s); SceneDebugPath(s); SceneDebugCollisionSystem(s); SceneDebugPhysicSystem(s);\n"
                "SceneRenderSetup(s, SceneRenderFlagNone); print(\"drawn\")"),
        "drawn");
    // After them the scene's renderer is the engine's.
    EXPECT_EQ(scene->GetRenderer(), engine.GetRenderer());
    EXPECT_EQ(Printed("SceneSetGlobal(s); print(ObjectIsSame(g_scene, s))"), "true");
    // After box.zms loads, ScenePrintItemList writes a "[|]   - box" line, and a profiler with a
    // missing font does not stop the script.
    EXPECT_EQ(
        Printed(
            "SceneFromFile(s, \"box.zms\"); SceneAudit(s); SceneRecordLocation(s); ScenePrintItemList(s);\n"
            "SceneCreateProfiler(s, \"fonts/none.zml\", \"none\"); SceneUpdateProfiler(s); print(\"ran\")"),
        "ran");
    EXPECT_NE(log.Text().find("[|]   - box"), std::string::npos) << log.Text();
    // A Renderer handle is accepted and an Engine handle is refused.
    EXPECT_EQ(Printed("SceneRegisterAsPropertyCallback(s, g_render)"), "");
    EXPECT_EQ(Printed("SceneRegisterAsPropertyCallback(s, g_engine)"),
              "error: Expected 'Renderer' got 'Engine'");
}

TEST_F(SceneApi, ScriptUnitsAreSetFoundAndSuspended) {
    WriteFile("u.nut", "class U { tag = \"unit\"; }");
    // Before SceneSetScript there is no unit. After SceneSetScript and SceneSetup the instance is
    // a U, found by class as well. The float 25000.9 is taken as 25000 updates.
    const ScriptRow rows[] = {
        {"SceneGetScriptInstance(s)", "error: No script unit"},
        {"SceneSetScript(s, \"u.nut\", \"U\"); SceneSetup(s); print(SceneGetScriptInstance(s).tag)", "unit"},
        {"print(SceneGetScriptInstanceFromClass(s, \"U\").tag)", "unit"},
        {"SceneGetScriptInstanceFromClass(s, \"V\")", "error: Script unit not found"},
        {"SceneSuspendScriptUpdate(s, 25000.9)", ""},
    };
    ExpectScripts(rows);
    auto* unit = dynamic_cast<zSceneScriptUnit*>(scene->GetScriptUnits().GetHead()->value.get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetSuspendedUpdates(), 25000);
    // The delay stays 0, so only the update count holds the suspension.
    EXPECT_EQ(unit->GetDelay(), 0);
    // A unit named but never set up has no instance.
    scene->GetScriptUnits().GetHead()->value->Unload();
    EXPECT_EQ(Printed("SceneGetScriptInstance(s)"), "error: Script unit is not open");
}

// The count is of updates, whatever the frame time: with 0.02 s frames a
// suspension of 3 skips three updates.
TEST_F(SceneApi, SuspendedScriptUpdateSkipsThatManyUpdates) {
    WriteFile("c.nut", "class C { updates = 0; function OnUpdate(s) { updates++; } }");
    // Each StepClock then advances by the fixed step of 200, which the loop checks.
    engine.SetFixedStep(200);
    engine.ResetClock();
    // The unit's class counts its own OnUpdate calls.
    ASSERT_EQ(Printed("SceneSetScript(s, \"c.nut\", \"C\"); SceneSetup(s);"), "");
    // Suspend 3 skips three updates, so the counter reads 0, 0, 0, then 1, 2. Suspend 1 skips only
    // the next update, which stays at 2, before 3 to 6. 0 and -2 skip none, so every update
    // counts.
    const struct {
        const char* suspend;
        const char* updates[5];
    } rows[] = {
        {"SceneSuspendScriptUpdate(s, 3)", {"0", "0", "0", "1", "2"}},
        {"SceneSuspendScriptUpdate(s, 1)", {"2", "3", "4", "5", "6"}},
        {"SceneSuspendScriptUpdate(s, 0)", {"7", "8", "9", "10", "11"}},
        {"SceneSuspendScriptUpdate(s, -2)", {"12", "13", "14", "15", "16"}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(Printed(row.suspend), "") << row.suspend;
        for (const char* updates : row.updates) {
            engine.StepClock();
            ASSERT_EQ(engine.GetFrameTime(), 200);
            // Only script updates are requested, one per stepped frame.
            scene->Update(UpdateScripts);
            EXPECT_EQ(Printed("print(SceneGetScriptInstance(s).updates)"), updates) << row.suspend;
        }
    }
}

TEST_F(SceneApi, MotionsComeBackAsAnOwnedSourceList) {
    // Both motion natives give a valid source handle, and the log has no complaint about managed
    // lifetime.
    EXPECT_EQ(Printed("print(ObjectIsValid(SceneSetMotion(s, \"walk\", 0.5)) + \" \" + "
                      "ObjectIsValid(SceneSetMotionAdd(s, \"walk\", 0.5)))"),
              "true true");
    EXPECT_EQ(log.Text().find("lifetime should not be managed"), std::string::npos) << log.Text();
}

TEST_F(SceneApi, ConstantsHoldTheirValues) {
    // SceneRenderFlagDefault has the value of SceneRenderFlagClearViewport, and FlagLoadAll and
    // ImportFlagAll print as -1.
    const ScriptRow rows[] = {
        {"print(SceneRenderFlagNone + \" \" + SceneRenderFlagClearViewport + \" \" + "
         "SceneRenderFlagDisableScript + "
         "\" \" + SceneRenderFlagDefault)",
         "0 1 2 1"},
        {"print(FlagLoadCamera + \" \" + FlagLoadGroup + \" \" + FlagLoadSettings + \" \" + FlagLoadPath + "
         "\" \" + "
         "FlagLoadAll)",
         "1 32 128 2048 -1"},
        {"print(ImportFlagLight + \" \" + ImportFlagMotion + \" \" + ImportFlagCollision + \" \" + "
         "ImportFlagAll)",
         "2 64 512 -1"},
        {"print(ObjectIsValid(NullItem) + \" \" + ItemIsValid(NullItem))", "false false"},
        {"print(ObjectIsValid(SceneFindConstraint(g_engine, \"any\")))", "false"},
    };
    // NullItem is an invalid handle, and SceneFindConstraint given the engine returns an invalid
    // handle rather than an error.
    ExpectScripts(rows);
}

TEST_F(SceneApi, WrongAndEmptyHandlesAreRefused) {
    // A wrong kind, an empty handle and a wrong argument count each fail, while SceneReset and
    // SceneCreateProfiler on the empty handle return quietly.
    const ScriptRow rows[] = {
        {"SceneGetName(g_engine)", "error: Expected 'Scene' got 'Engine'"},
        {"SceneGetName(ns)", "error: CObject is null"},
        {"SceneGetName(s, 1)", "error: wrong number of parameters"},
        {"SceneReset(ns); SceneCreateProfiler(ns, \"a\", \"b\"); print(\"quiet\")", "quiet"},
        {"SceneFindItem(g_engine, \"x\")", "error: Expected scene or instance"},
        {"SceneFindGroup(NullItem, \"x\")", "error: Null object"},
        {"SceneFindItem(ns, \"x\")", "error: Null object"},
        {"SceneFromFile(s, \"box.zms\"); SceneFindItem(SceneFindItem(s, \"box\"), \"x\")",
         "error: Expected scene or instance"},
        {"SceneFindItemChild(s, NullItem, \"x\")", "error: CObject is null"},
        {"SceneDeleteItem(s, g_engine)", "error: Expected 'Item' got 'Engine'"},
        {"SceneMergeItems(s, SceneFindItem(s, \"box\"), SceneFindItem(s, \"lamp\"))",
         "error: Only objects can be merged."},
        {"SceneMergeItems(s, SceneFindItem(s, \"box\"), SceneFindItem(s, \"lid\"))",
         "error: Only objects with a geometry can be merged."},
        {"print(ObjectIsValid(SceneRaytraceTriggerList(ns, TestVector(0.0, 0.0, 1.0, 0.0), "
         "TestVector(0.0, 0.0, 0.0, 1.0), 1.0)))",
         "false"},
        {"ScenePhysicEnableDeactivation(s, true); SceneSetPhysicContactSolverIteration(s, 4);\n"
         "SceneSetPhysicConstraintSolverIteration(s, 4); print(\"obsolete\")",
         "obsolete"},
    };
    // SceneFindItem takes a scene or an instance only, so an item is refused. Merging needs two
    // objects with geometry: lamp is a light, and neither box nor lid has a geometry in BoxScene.
    ExpectScripts(rows);
}

// A 2 m cube around the origin with one material of that name.
std::string CubeGeometry(const char* material) {
    // Corner bits pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. So corner 5 (binary 101)
    // is (1, -1, 1).
    std::string text = std::string("<ZML=1.0>\n<Geometry=<Materials=<Material=<Id=\"") + material +
                       "\">>><AVertex=<Count=8><Data=";
    for (int corner = 0; corner < 8; ++corner) {
        text += "<V=<X=" + std::string(corner & 1 ? "1.0" : "-1.0") + "><Y=" + (corner & 2 ? "1.0" : "-1.0") +
                "><Z=" + (corner & 4 ? "1.0" : "-1.0") + ">>";
    }
    text += ">><APolygon=<Count=6><BindingCount=24><Data=";
    // Each face lists four corners sharing one coordinate; {0, 2, 3, 1} has bit 2 clear in all,
    // the z = -1 face. Six faces of four corners give the 24 bindings.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& face : faces) {
        text += "<P=<Count=4><Material=0>";
        for (int corner : face)
            text += "<Index=" + std::to_string(corner) + ">";
        text += ">";
    }
    return text + ">>>\n";
}

// "a": the red cube at the origin with a box shape; "b": the blue cube at
// x = 3 stretched twice along x, with a sphere, a cylinder and a mesh shape.
const char* const MergeScene =
    "<ZML=1.0>\n<Scene=<Items=\n"
    "<MObject=<MItem=<Id=\"a\"><UId=0><Active>\n"
    "  <PhysicItem=<Mode=\"Static\"><Shapes=\n"
    "    <PhysicShape=<Type=\"Box\"><Dimensions=<X=2.0><Y=2.0><Z=2.0>>>>>>\n"
    "  <Object=<Geometry=\"red.zge\">>>\n"
    "<MObject=<MItem=<Id=\"b\"><UId=1><Active>\n"
    "  <PhysicItem=<Mode=\"Static\"><Shapes=\n"
    "    <PhysicShape=<Type=\"Sphere\"><Radius=0.5><Position=<X=0.0><Y=1.0><Z=0.0>>>\n"
    "    <PhysicShape=<Type=\"Cylinder\"><Dimensions=<X=2.0><Y=3.0><Z=4.0>>>\n"
    "    <PhysicShape=<Type=\"Mesh\"><Mesh=\"blue.zge\">>>>>\n"
    "  <Object=<Item=<Position=<X=3.0><Y=0.0><Z=0.0>><Scale=<X=2.0><Y=1.0><Z=1.0>>>\n"
    "    <Geometry=\"blue.zge\">>>\n"
    ">>\n";

class SceneMerge : public SceneApi {
  public:
    // Writes both cube geometries and the merge scene, then loads it with a physics world so the
    // items get their shapes.
    void SetUp() override {
        SceneApi::SetUp();
        WriteFile("red.zge", CubeGeometry("red"));
        WriteFile("blue.zge", CubeGeometry("blue"));
        WriteFile("merge.zms", MergeScene);
        ASSERT_TRUE(scene->CreatePhysicWorld());
        ASSERT_EQ(Printed("print(SceneFromFile(s, \"merge.zms\")); SceneSetup(s)"), "true");
    }

    // Null when no object named "merged" exists.
    zMObject* Merged() { return dynamic_cast<zMObject*>(scene->FindByName(ManagedKindObject, "merged")); }
};

// A new object holds both cubes in world space, their materials and their
// shapes; the two sources stay.
TEST_F(SceneMerge, TwoCubesMakeOneObjectWithBothShapes) {
    // The merge adds one item, "merged", and keeps a and b. Its bounds run from a's -1 on x to b's
    // 3 + 2 * 1 = 5, since b's cube is doubled along x and moved by 3.
    const ScriptRow rows[] = {
        {"local n = SceneGetItemList(s).len();\n"
         "local m = SceneMergeItems(s, SceneFindItem(s, \"a\"), SceneFindItem(s, \"b\"));\n"
         "print(m.type() + \" \" + ItemGetName(m) + \" \" + ObjectIsSame(m, SceneFindItem(s, \"merged\")));\n"
         "print(SceneGetItemList(s).len() - n);\n"
         "print(ObjectIsValid(SceneFindItem(s, \"a\")) + \" \" + ObjectIsValid(SceneFindItem(s, \"b\")));\n"
         "local b = ItemGetMinMax(m);\n"
         "print(b.min.x + \",\" + b.min.y + \",\" + b.min.z + \" \" + b.max.x + \",\" + b.max.y + \",\" + "
         "b.max.z)",
         "24 merged true\n1\ntrue true\n-1,-1,-1 5,1,1"},
    };
    ExpectScripts(rows);
    zMObject* merged = Merged();
    ASSERT_NE(merged, nullptr);
    const zGeometry* geometry = merged->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    // 8 + 8 vertices and 6 + 6 polygons; the materials follow the order of the sources, red then
    // blue.
    EXPECT_EQ(geometry->GetVertexCount(), 16u);
    EXPECT_EQ(geometry->GetPolygonCount(), 12u);
    ASSERT_EQ(geometry->GetMaterialCount(), 2u);
    EXPECT_EQ(geometry->GetMaterial(0)->GetName(), zString("red"));
    EXPECT_EQ(geometry->GetMaterial(1)->GetName(), zString("blue"));

    ASSERT_NE(merged->GetPhysicItem(), nullptr);
    const auto& shapes = merged->GetPhysicItem()->GetShapes();
    // a's one shape comes first, then b's three in file order.
    ASSERT_EQ(shapes.GetCount(), 4u);
    const zPhysicShape* box = shapes.GetHead()->value.get();
    const zPhysicShape* sphere = shapes.GetHead()->next->value.get();
    const zPhysicShape* cylinder = shapes.GetHead()->next->next->value.get();
    const zPhysicShape* mesh = shapes.GetHead()->next->next->next->value.get();
    // a's box keeps its dimensions and stays at the origin.
    EXPECT_EQ(box->type, u32(PhysicShapeBox));
    EXPECT_EQ(box->dimensions.x, 2.0f);
    EXPECT_EQ(box->position.x, 0.0f);
    // b's world matrix moves its shapes: 3 along x, and doubles their x scale.
    EXPECT_EQ(sphere->type, u32(PhysicShapeSphere));
    EXPECT_EQ(sphere->dimensions.x, 0.5f);
    // The sphere's local (0, 1, 0) goes through b's matrix: x = 0 * 2 + 3 = 3, y = 1.
    EXPECT_FLOAT_EQ(sphere->position.x, 3.0f);
    EXPECT_FLOAT_EQ(sphere->position.y, 1.0f);
    EXPECT_FLOAT_EQ(sphere->scale.x, 2.0f);
    // A cylinder keeps only its matrix; a mesh its geometry file.
    EXPECT_EQ(cylinder->type, u32(PhysicShapeNone));
    // The cylinder's dimensions are not carried over; y reads 1, not the 3 in the file.
    EXPECT_EQ(cylinder->dimensions.y, 1.0f);
    EXPECT_FLOAT_EQ(cylinder->position.x, 3.0f);
    EXPECT_EQ(mesh->type, u32(PhysicShapeMesh));
    EXPECT_EQ(mesh->geometryName, zString("blue.zge"));
}

// A geometry whose mesh was freed (kept only as its leaf tree) is read again
// from its file; one whose file is gone fails the merge.
TEST_F(SceneMerge, AFreedGeometryIsLoadedAgainFromItsFile) {
    // With sources not kept, Optimize(0) empties red's vertices, leaving the shared geometry with
    // no mesh to copy.
    engine.SetKeepSource(false);
    zGeometry* red = dynamic_cast<zMObject*>(scene->FindByName(ManagedKindObject, "a"))->GetGeometry();
    ASSERT_TRUE(red->Optimize(0));
    ASSERT_EQ(red->GetVertexCount(), 0u);
    // The merge still succeeds with 12 polygons, a's part read back from red.zge.
    EXPECT_EQ(Printed("print(SceneMergeItems(s, SceneFindItem(s, \"a\"), SceneFindItem(s, \"b\")).type())"),
              "24");
    ASSERT_NE(Merged(), nullptr);
    EXPECT_EQ(Merged()->GetGeometry()->GetPolygonCount(), 12u);
    EXPECT_EQ(red->GetVertexCount(), 0u); // the shared one stays as it was

    // Without red.zge, a's mesh cannot be read again.
    std::filesystem::remove(Folder() / "red.zge");
    EXPECT_EQ(Printed("SceneMergeItems(s, SceneFindItem(s, \"b\"), SceneFindItem(s, \"a\"))"),
              "error: Failed to load geometry to merge.");
}

TEST_F(SceneMerge, OnlyTwoObjectsWithGeometriesMerge) {
    // An object added with no geometry.
    zMObject* bare = scene->AddObject("bare", nullptr);
    ASSERT_NE(bare, nullptr);
    const ScriptRow rows[] = {
        {"SceneMergeItems(s, SceneFindItem(s, \"a\"), SceneFindItem(s, \"bare\"))",
         "error: Only objects with a geometry can be merged."},
        {"SceneMergeItems(s, SceneGetCurrentCamera(s), SceneFindItem(s, \"a\"))",
         "error: Only objects can be merged."},
        {"SceneMergeItems(ns, SceneFindItem(s, \"a\"), SceneFindItem(s, \"b\"))", "error: CObject is null"},
        {"SceneMergeItems(s, SceneFindItem(s, \"a\"), NullItem)", "error: CObject is null"},
        {"SceneMergeItems(s, SceneFindItem(s, \"a\"), g_engine)", "error: Expected 'Item' got 'Engine'"},
        {"print(ObjectIsValid(SceneFindItem(s, \"merged\")))", "false"},
    };
    ExpectScripts(rows);
}

TEST_F(SceneApi, ObsoleteNamesLogTheirNotice) {
    // Both obsolete calls print nothing and only log their notices.
    EXPECT_EQ(Printed("SceneSetItemDeletionDelay(s, 1.0); ScenePhysicAllocateCollisionNode(s, 1, 2)"), "");
    EXPECT_NE(log.Text().find("[|] SceneSetItemDeletionDelay() is deprecated, please use "
                              "SceneEnableItemDeletionQueue() instead."),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("ScenePhysicAllocateCollisionNode is obsolete."), std::string::npos)
        << log.Text();
}

} // namespace
