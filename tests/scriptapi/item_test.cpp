// The Item group over a small scene with a physics world: an object with a
// dynamic box body, a camera, a light and a trigger; and an object of a scene
// without a physics world, so without a body. Scripts get "item" (the box),
// "camItem" (the camera as an item), "cam" (the camera under its own kind),
// "light", "gate", "ghost" (the bodiless object) and "empty" (an Item handle
// holding nothing).
//
// Vectors are made and shown by two natives of the test, Vec(x, y, z) and
// Show(v) ("x,y,z,w"); Row3(m) shows the translation row of a Matrix4. The
// test's MinMax holds its corners in tables, so bounds read back as numbers.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "core/matrix.h"
#include "physics/physic_item.h"
#include "render/geometry.h"
#include "scene/managed_camera.h"
#include "scene/managed_item.h"
#include "scene/managed_object.h"
#include "scene/motion.h"
#include "scene/scene.h"
#include "scene/trigger.h"
#include "script/script_api.h"
#include "script/value_classes.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

// Squirrel passes the environment at stack index 1, so the three coordinates are at 2 to 4. The
// ".nnn" mask given at registration accepts integers or floats there, which is why scripts can
// write Vec(1, 2, 3). w is always 1. Returning 1 hands back the pushed vector; -1 raises a script
// error.
SQInteger Vec(HSQUIRRELVM vm) {
    SQFloat x = 0, y = 0, z = 0;
    sq_getfloat(vm, 2, &x);
    sq_getfloat(vm, 3, &y);
    sq_getfloat(vm, 4, &z);
    return PushVectorInstance(vm, x, y, z, 1.0f) ? 1 : -1;
}

// Joins the values with commas, each written with %g so whole numbers lose their decimals: {1, 2,
// 3, 1} gives "1,2,3,1" and {0, -4.9, 0, 1} gives "0,-4.9,0,1". The string is pushed as the
// native's single return value.
SQInteger ShowFloats(HSQUIRRELVM vm, const float* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char number[32];
        // Adding 0.0f turns a negative zero into a positive one, which matters for results such as
        // the inverse matrix row or a zeroed velocity.
        snprintf(number, sizeof(number), "%g", values[i] + 0.0f); // no "-0"
        // A comma goes only before the second and later values, so there is no leading or trailing
        // separator.
        text += (i ? "," : "") + std::string(number);
    }
    // A length of -1 makes Squirrel measure the string up to its terminator.
    sq_pushstring(vm, text.c_str(), -1);
    return 1;
}

SQInteger Show(HSQUIRRELVM vm) {
    float values[4];
    // If the argument is not a vector instance, nothing is pushed and the script gets an error.
    if (!GetVectorArgument(vm, 2, values)) return -1;
    return ShowFloats(vm, values, 4);
}

// Row 3 is the translation row. After ItemSetPosition(item, Vec(4, 5, 6)) it prints "4,5,6,1" for
// the item's matrix and "-4,-5,-6,1" for its inverse.
SQInteger Row3(HSQUIRRELVM vm) {
    zMatrix4 matrix;
    if (!GetMatrix4Argument(vm, 2, matrix)) return -1;
    const zVector row = matrix.GetRow(3, false);
    const float values[4] = {row.x, row.y, row.z, row.w};
    return ShowFloats(vm, values, 4);
}

// Rebuilds the whole scene before every test, so no state is carried from one test to the next.
// Within a test, though, every script row and Printed call runs against the same items in order.
class ItemApi : public ScriptApiFixture {
  public:
    void SetUp() override {
        ScriptApiFixture::SetUp();
        // In these masks '.' accepts the environment, 'n' accepts an integer or float, and 'x'
        // accepts a class instance.
        ASSERT_TRUE(RegisterScriptFunction(V(), Vec, "Vec", ".nnn"));
        ASSERT_TRUE(RegisterScriptFunction(V(), Show, "Show", ".x"));
        ASSERT_TRUE(RegisterScriptFunction(V(), Row3, "Row3", ".x"));
        // The "::" slot and the top-level function both land in the root table, so every later
        // script in the test can use MinMax and ShowBounds. ShowBounds writes "min.x,min.y,min.z
        // max.x,max.y,max.z", for example "1,2,3 1,2,3".
        ASSERT_TRUE(Run("::MinMax <- class { min = null; max = null;\n"
                        "  constructor() { min = {x = 0.0, y = 0.0, z = 0.0}; max = {x = 0.0, y = 0.0, z = 0.0}; } }\n"
                        "function ShowBounds(b) {\n"
                        "  return b.min.x + \",\" + b.min.y + \",\" + b.min.z + \" \" + b.max.x + \",\" + b.max.y + \",\" "
                        "+ b.max.z; }\n",
                        "helpers.nut"));

        // Only this scene gets a world; plainScene never does, which is what leaves ghost without
        // a body.
        ASSERT_TRUE(scene->CreatePhysicWorld());
        camera = scene->AddCamera("eye");
        ASSERT_TRUE(camera);
        // The ghost lives in plainScene, so the physics natives report "Item has no physics
        // component." for it.
        ghost = plainScene->AddObject("ghost", nullptr);
        ASSERT_TRUE(ghost);
        crate = scene->AddObject("crate", nullptr);
        ASSERT_TRUE(crate);
        // GetPhysicItem is dereferenced without a check. This relies on the crate being added to a
        // scene that already has its physics world.
        zPhysicShape* shape = crate->GetPhysicItem()->AddCollisionShape();
        // A unit box of mass 1; AGivenInertiaTensorSlowsTheSpin relies on these sizes for its
        // moment of 1/6. The script reads the mass back as 1 and the dynamic mode as 3.
        shape->SetPrimitive(PhysicShapeBox, zVector(1.0f, 1.0f, 1.0f, 1.0f));
        shape->mass = 1.0f;
        crate->GetPhysicItem()->SetMode(PhysicModeDynamic);
        crate->Setup();
        sun = scene->AddLight("sun", 1, 0.5f);
        ASSERT_TRUE(sun);
        // The factory is called by AddItem to build the trigger for this scene. It captures the
        // fixture by reference, so it may only run while SetUp is running.
        gate = scene->AddItem("gate", "[!] trigger\n", [&] { return new zTrigger(scene.Get()); });
        ASSERT_TRUE(gate);

        // static_cast selects the zMItem base of each object, and that base pointer is what the
        // handle stores. PrintLogsTheWholeAddress computes the same cast to know which address
        // ItemPrint logs.
        SetHandle("item", static_cast<zMItem*>(crate), ScriptKindItem);
        SetHandle("camItem", static_cast<zMItem*>(camera), ScriptKindItem);
        // The same camera is bound a second time under its own kind, so Item natives reject "cam"
        // until ItemDerivedCastToItem converts it.
        SetHandle("cam", static_cast<zMItem*>(camera), 25);
        SetHandle("light", static_cast<zMItem*>(sun), ScriptKindItem);
        SetHandle("gate", static_cast<zMItem*>(gate), ScriptKindItem);
        // A handle of the item kind holding null; natives called on it fail with "CObject is
        // null".
        SetHandle("empty", nullptr, ScriptKindItem);
        SetHandle("ghost", static_cast<zMItem*>(ghost), ScriptKindItem);
        // Clears whatever setup logged, so tests that search the log see only messages from their
        // own scripts.
        log.Reset();
    }

    // Both scenes are released before the base TearDown runs. The engine and VM they were built
    // with are then still in the state SetUp left them.
    void TearDown() override {
        scene = static_cast<zScene*>(nullptr);
        plainScene = static_cast<zScene*>(nullptr);
        ScriptApiFixture::TearDown();
    }

    // A motion of that name given to the item's player.
    static void GiveMotion(zMItem* item, const char* name) {
        // A failing ASSERT here returns only from GiveMotion, not from the test, so the calling
        // test keeps running.
        ASSERT_TRUE(item->AddMotion(std::make_unique<zMotion>(name)));
    }

    // Built when the fixture is constructed, before SetUp, from the engine and VM the base fixture
    // provides. It is shared-owned so that TearDown can drop it by assigning null.
    zSharedPtr<zScene> scene{new zScene(&engine, &vm)};
    // A scene without a physics world: its items have no body.
    zSharedPtr<zScene> plainScene{new zScene(&engine, &vm)};
    // These pointers are owned by the scenes, not by the fixture. They dangle once TearDown
    // releases the scenes.
    zMCamera* camera = nullptr;
    zMObject* ghost = nullptr;
    zMObject* crate = nullptr;
    zMLight* sun = nullptr;
    zTrigger* gate = nullptr;
};

TEST_F(ItemApi, HandlesAreCheckedForTheirKind) {
    // Both camera handles point at one camera: a position set through the cast of "cam" reads back
    // through "camItem". A bad vector argument and a bad matrix argument fail with different
    // messages, "invalid type tag" and "Invalid instance type".
    const ScriptRow rows[] = {
        {"ItemGetName(g_engine)", "error: Expected 'Item' got 'Engine'"},
        {"ItemGetName(empty)", "error: CObject is null"},
        {"ItemGetName(item, 1)", "error: wrong number of parameters"},
        // A camera handle must be turned into an item handle first.
        {"ItemSetPosition(cam, Vec(1, 2, 3))", "error: Expected 'Item' got 'Camera'"},
        {"ItemSetPosition(ItemDerivedCastToItem(cam), Vec(1, 2, 3)); print(Show(ItemGetPosition(camItem)))",
         "1,2,3,1"},
        // Other kinds give an item handle holding nothing.
        {"print(ObjectIsValid(ItemDerivedCastToItem(g_engine)))", "false"},
        {"ItemGetName(ItemDerivedCastToItem(g_engine))", "error: CObject is null"},
        // A vector argument of another class.
        {"ItemSetPosition(item, g_engine)", "error: invalid type tag"},
        {"ItemSetMatrix(item, Vec(1, 2, 3))", "error: Invalid instance type"},
    };
    // The rows share state, so a row may build on what an earlier row set.
    ExpectScripts(rows);
}

TEST_F(ItemApi, CastsFollowTheItemType) {
    // ItemCompare is true for two different handles to the crate and false for the crate against
    // the camera. ItemGetGeometry fails on the camera, but for an object without a geometry it
    // returns an invalid handle rather than an error.
    const ScriptRow rows[] = {
        {"print(ItemGetType(item) + \" \" + ItemGetType(camItem) + \" \" + ItemGetType(light) + \" \" + "
         "ItemGetType(gate))",
         "2 1 3 4"},
        // The cast gives a trigger handle of the same item.
        {"ItemGetName(ItemCastToTrigger(gate))", "error: Expected 'Item' got 'Trigger'"},
        {"print(ItemGetName(ItemDerivedCastToItem(ItemCastToTrigger(gate))))", "gate"},
        {"print(ItemGetName(ItemDerivedCastToItem(ItemCastToLight(light))))", "sun"},
        {"ItemCastToTrigger(item)", "error: Cannot cast item to trigger"},
        {"ItemCastToLight(gate)", "error: Cannot cast item to light"},
        {"ItemCastToInstance(item)", "error: Cannot cast item to instance"},
        {"ItemCastToEmitter(item)", "error: Cannot cast item to emitter"},
        {"print(ItemCompare(item, ItemDerivedCastToItem(item)) + \" \" + ItemCompare(item, camItem))",
         "true false"},
        {"ItemGetGeometry(camItem)", "error: Item is not an object, cannot get geometry"},
        {"print(ObjectIsValid(ItemGetGeometry(item)))", "false"},
    };
    ExpectScripts(rows);
}

TEST_F(ItemApi, NamesRegistryAndFlags) {
    // Worked flags example: setting 7 turns on bits 0 to 2, and clearing 6 turns bits 1 and 2 off
    // again, leaving 1. Strings, floats, integers and bools keep their types in the registry. An
    // array is stored as an empty value and reads back as null, the same as a key that was never
    // set.
    const ScriptRow rows[] = {
        {"ItemSetName(item, \"box\"); print(ItemGetName(item))", "box"},
        {"ItemRegistrySetKey(item, \"Game:Text\", \"hi\"); local v = ItemRegistryGetKey(item, \"Game:Text\");"
         "print(typeof v + \" \" + v)",
         "string hi"},
        {"ItemRegistrySetKey(item, \"Score\", 2.5); local v = ItemRegistryGetKey(item, \"Score\");"
         "print(typeof v + \" \" + v)",
         "float 2.5"},
        {"ItemRegistrySetKey(item, \"Lives\", 3); local v = ItemRegistryGetKey(item, \"Lives\");"
         "print(typeof v + \" \" + v)",
         "integer 3"},
        {"ItemRegistrySetKey(item, \"On\", true); local v = ItemRegistryGetKey(item, \"On\");"
         "print(typeof v + \" \" + v)",
         "bool true"},
        // Another value type stores an empty value.
        {"ItemRegistrySetKey(item, \"List\", [1]); print(ItemRegistryGetKey(item, \"List\") == null)", "true"},
        {"print(ItemRegistryGetKey(item, \"Missing\") == null)", "true"},
        // Registries are per item.
        {"ItemRegistrySetKey(item, \"Mine\", 1); print(ItemRegistryGetKey(light, \"Mine\") == null)", "true"},
        {"ItemSetFlags(item, 7, true); ItemSetFlags(item, 6, false); print(ItemGetFlags(item))", "1"},
        {"ItemSetAlpha(item, 0.25); print(ItemGetOpacity(item) + \" \" + ItemGetAlpha(item))", "0.25 0.25"},
        {"ItemSetOpacity(item, 1); print(ItemGetAlpha(item))", "1"},
        {"ItemSetPriority(light, 0.75); ItemSetScriptLogicFrequency(item, 30);"
         "print(ItemGetScriptLogicFrequency(item, 0))",
         "30"},
        {"print(ObjectIsSame(ItemGetEngine(item), g_engine) + \" \" + ObjectIsValid(ItemGetScene(item)))",
         "true true"},
    };
    ExpectScripts(rows);
    // Reads the "Score" written by a script straight from the crate's own registry, showing the
    // value lands on the item itself. The 0.0f default would hide a missing key, so the expected
    // 2.5f is what proves the write.
    EXPECT_EQ(crate->zItem::GetRegistry().GetFloat("Score", 0.0f), 2.5f);
}

TEST_F(ItemApi, AnUnknownRegistryValueTypeWarns) {
    // The table argument prints nothing and raises no script error; the only trace is the log line
    // checked below. Printing the log on failure shows what was logged instead.
    EXPECT_EQ(Printed("ItemRegistrySetKey(item, \"List\", {})"), "");
    EXPECT_NE(log.Text().find("[*] Incorrect binding argument count.\n"), std::string::npos) << log.Text();
}

TEST_F(ItemApi, TransformationRoundTrips) {
    // Rows that change rotation, scale or pivot reset them at their end. Later rows then see a
    // pure translation, which is why the inverse row is simply "-4,-5,-6,1". Pivot example:
    // position (4,5,6) plus pivot (1,0,0) gives a world position of (5,5,6). Rotation order 2 is
    // accepted and 7 is rejected.
    const ScriptRow rows[] = {
        {"ItemSetPosition(item, Vec(1, 2, 3)); print(Show(ItemGetPosition(item)))", "1,2,3,1"},
        {"ItemSetRotation(item, Vec(0.5, 0, 0)); print(Show(ItemGetRotation(item)))", "0.5,0,0,1"},
        {"ItemSetRotationQuaternion(item, Vec(0, 0.25, 0)); print(Show(ItemGetRotation(item)));"
         "ItemSetRotation(item, Vec(0, 0, 0))",
         "0,0.25,0,1"},
        {"ItemSetScale(item, Vec(2, 2, 2)); print(Show(ItemGetScale(item))); ItemSetScale(item, Vec(1, 1, 1))",
         "2,2,2,1"},
        // The pivot moves the item's frame.
        {"ItemSetPosition(item, Vec(4, 5, 6)); ItemSetPivot(item, Vec(1, 0, 0));"
         "print(Show(ItemGetPivot(item)) + \" \" + Show(ItemGetWorldPosition(item))); ItemSetPivot(item, Vec(0, 0, 0))",
         "1,0,0,1 5,5,6,1"},
        {"ItemSetPosition(item, Vec(4, 5, 6)); print(Show(ItemGetWorldPosition(item)))", "4,5,6,1"},
        {"ItemSetPosition(item, Vec(4, 5, 6)); print(Row3(ItemGetMatrix(item)))", "4,5,6,1"},
        {"ItemSetPosition(item, Vec(4, 5, 6)); print(Row3(ItemGetLocalMatrix(item)))", "4,5,6,1"},
        {"ItemSetPosition(item, Vec(4, 5, 6)); print(Row3(ItemGetInverseMatrix(item)))", "-4,-5,-6,1"},
        {"ItemSetPosition(camItem, Vec(7, 8, 9)); ItemSetMatrix(item, ItemGetMatrix(camItem));"
         "print(Show(ItemGetPosition(item)))",
         "7,8,9,1"},
        {"ItemSetPosition(camItem, Vec(1, 1, 1)); ItemSnapshotMatrix(item, ItemGetMatrix(camItem));"
         "print(Show(ItemGetWorldPosition(item)))",
         "1,1,1,1"},
        {"ItemSetRotation(camItem, Vec(0, 0.5, 0)); ItemSetRotationMatrix(item, ItemGetRotationMatrix(camItem));"
         "local r = ItemGetRotation(item); print(Show(r))",
         "0,0.5,0,1"},
        {"ItemSetRotationOrder(item, 2); print(ItemGetRotationOrder(item))", "2"},
        {"ItemSetRotationOrder(item, 7)", "error: Invalid rotation order"},
        {"print(ItemHasTarget(item)); ItemSetTarget(item, Vec(0, 0, 5)); print(ItemHasTarget(item));"
         "print(Show(ItemGetTarget(item))); ItemSetNoTarget(item); print(ItemHasTarget(item))",
         "false\ntrue\n0,0,5,1\nfalse"},
        {"ItemSetOrientationMethod(item, 3); ItemComputeMatrix(item); ItemComputeLocalMatrix(item);"
         "ItemComputeMinMax(item); print(\"ok\")",
         "ok"},
        // Bounds: the item's box is its world translation; an object without
        // a geometry has an empty box.
        {"ItemSetPosition(item, Vec(1, 2, 3)); ItemComputeMatrix(item); print(ShowBounds(ItemGetMinMax(item)))",
         "1,2,3 1,2,3"},
        {"ItemSetPosition(item, Vec(1, 2, 3)); print(ShowBounds(ItemGetLocalMinMax(item)))", "0,0,0 0,0,0"},
        {"ItemSetPosition(item, Vec(1, 2, 3)); print(ShowBounds(ItemGetWorldMinMax(item)))", "1,2,3 1,2,3"},
    };
    // Without a geometry, the crate's world box collapses to its translation (1,2,3) and its local
    // box stays at zero.
    ExpectScripts(rows);
}

// An object's own bounds are its geometry's, moved by the world translation
// only (its rotation and scale do not reach them).
TEST_F(ItemApi, AnObjectsBoundsComeFromItsGeometry) {
    // Worked example: local box (-1,-2,-3) to (1,2,3) with the item at (10,0,0) and scale 2
    // becomes (9,-2,-3) to (11,2,3). The box is only shifted by 10 in x, not doubled.
    zSharedPtr<zGeometry> geometry(new zGeometry(&engine));
    geometry->SetBounds(zMinMax{zVector(-1.0f, -2.0f, -3.0f, 1.0f), zVector(1.0f, 2.0f, 3.0f, 1.0f)});
    crate->SetGeometry(geometry.Get(), false);
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(ItemGetGeometry(item)))", "true"},
        {"ItemSetPosition(item, Vec(10, 0, 0)); ItemSetScale(item, Vec(2, 2, 2));"
         "print(ShowBounds(ItemGetLocalMinMax(item)) + \" / \" + ShowBounds(ItemGetWorldMinMax(item)))",
         "-1,-2,-3 1,2,3 / 9,-2,-3 11,2,3"},
        // Other items have none.
        {"print(ShowBounds(ItemGetLocalMinMax(light)))", "0,0,0 0,0,0"},
    };
    ExpectScripts(rows);
}

TEST_F(ItemApi, ThePreviousWorldPositionIsTheOneTheItemKept) {
    // The 3, 2 and 1 at indices 3, 7 and 11 are what the native returns as the position "3,2,1,1".
    // The rest of the array is an identity.
    f32 previous[16] = {1, 0, 0, 3, 0, 1, 0, 2, 0, 0, 1, 1, 0, 0, 0, 1};
    crate->zItem::SetPreviousMatrix(previous);
    EXPECT_EQ(Printed("print(Show(ItemGetPreviousWorldPosition(item)))"), "3,2,1,1");
}

TEST_F(ItemApi, HierarchyLinksAndVisibility) {
    // Worked example: the camera at (10,0,0) as parent and the crate at local (1,2,3) puts the
    // crate at (11,2,3) in the world. Children are listed in the order they were linked, crate
    // then sun. Unlinking both through "empty" leaves the camera with no children.
    // ItemActivateHierarchy then reaches the re-linked light but not the crate, which is no longer
    // a child.
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(ItemGetParent(item)) + \" \" + ItemGetChildList(camItem).len())", "false 0"},
        {"ItemSetPosition(camItem, Vec(10, 0, 0)); ItemSetPosition(item, Vec(1, 2, 3));"
         "ItemSetParent(item, camItem);"
         "print(ItemGetName(ItemGetParent(item)) + \" \" + Show(ItemGetWorldPosition(item)))",
         "eye 11,2,3,1"},
        {"ItemSetLink(light, camItem); local names = [];"
         "foreach (child in ItemGetChildList(camItem)) names.append(ItemGetName(child));"
         "print(names.len() + \" \" + names[0] + \" \" + names[1])",
         "2 crate sun"},
        // Visibility reaches the whole hierarchy, nothing else.
        {"ItemHierarchySetInvisible(camItem, true);"
         "print(ItemIsInvisible(camItem) + \" \" + ItemIsInvisible(item) + \" \" + ItemIsInvisible(light) + \" \" + "
         "ItemIsInvisible(gate))",
         "true true true false"},
        {"ItemHierarchySetInvisible(camItem, false); ItemSetInvisible(item, true);"
         "print(ItemIsInvisible(camItem) + \" \" + ItemIsInvisible(item))",
         "false true"},
        // A handle holding nothing unlinks.
        {"ItemSetParent(item, empty); ItemSetParent(light, empty);"
         "print(ObjectIsValid(ItemGetParent(item)) + \" \" + ItemGetChildList(camItem).len())",
         "false 0"},
        {"ItemActivate(item, false); print(ItemIsActive(item)); ItemActivate(item, true); print(ItemIsActive(item))",
         "false\ntrue"},
        {"ItemSetParent(light, camItem); ItemActivateHierarchy(camItem, false);"
         "print(ItemIsActive(camItem) + \" \" + ItemIsActive(light) + \" \" + ItemIsActive(item))",
         "false false true"},
    };
    ExpectScripts(rows);
}

// The item's world rotation, copied onto the light, shows whether the parent's
// rotation reached it.
TEST_F(ItemApi, LinkInheritsPositionOnly) {
    // The crate is parented at the camera's origin, so the parent's rotation cannot move its world
    // position, which stays (10,0,0). Only the rotation copied onto the light shows whether the
    // 0.5 about y was inherited. Each Printed call builds on the parent link set by the first.
    const std::string probe = "ItemSetRotationMatrix(light, ItemGetRotationMatrix(item));"
                              "print(Show(ItemGetWorldPosition(item)) + \" \" + Show(ItemGetRotation(light)))";
    EXPECT_EQ(Printed("ItemSetPosition(camItem, Vec(10, 0, 0)); ItemSetRotation(camItem, Vec(0, 0.5, 0));"
                      "ItemSetParent(item, camItem);" +
                      probe),
              "10,0,0,1 0,0.5,0,1");
    // With position-only inheritance the copied rotation is zero. Switching the flag off on the
    // next line brings the parent's 0.5 back without relinking.
    EXPECT_EQ(Printed("ItemSetLinkInheritsPositionOnly(item, true);" + probe), "10,0,0,1 0,0,0,1");
    EXPECT_EQ(Printed("ItemSetLinkInheritsPositionOnly(item, false);" + probe), "10,0,0,1 0,0.5,0,1");
}

TEST_F(ItemApi, FixedAnswers) {
    // In these rows the paused flag reads false even right after it is set, while
    // ThePlayerClockScalesAndPauses shows the pause stopping the clock.
    const ScriptRow rows[] = {
        {"print(ItemCollided(item) + \" \" + ItemMotionGetPaused(item))", "false false"},
        {"ItemMotionSetPaused(item, true); print(ItemMotionGetPaused(item))", "false"},
        {"print(Show(ItemGetLinearAcceleration(item)) + \" \" + Show(ItemGetPhysicPreviousPosition(camItem)))",
         "0,0,0,1 0,0,0,1"},
    };
    ExpectScripts(rows);
}

TEST_F(ItemApi, PhysicsBody) {
    // The crate's mass is 1, so a velocity of (3,4,0) has speed 5, and an impulse of (0,2,0)
    // changes the velocity by exactly (0,2,0). Setting physic flag 6 and then 1 reads back 1, so a
    // set replaces the value rather than combining bits. Gravity scale 0.5 reads back as -4.9,
    // half of 9.8 downward, so it replaces the (0,-1,0) set just before. With the body at the
    // origin and spin (0,0,2), the point (1,0,0) moves at (0,0,2) × (1,0,0) = (0,2,0). The
    // centre-of-mass offset (1,0,0) added to the body at (0,2,0) gives (1,2,0).
    const ScriptRow rows[] = {
        {"print(ItemGetMass(item) + \" \" + ItemGetPhysicMode(item))", "1 3"},
        {"ItemGetMass(ghost)", "error: Item has no physics component."},
        {"ItemApplyImpulse(ghost, Vec(0, 1, 0), Vec(0, 0, 0))", "error: Item has no physics component."},
        {"ItemSetLinearVelocity(item, Vec(3, 4, 0)); print(ItemGetSpeed(item))", "5"},
        {"ItemSetLinearVelocity(item, Vec(3, 4, 0));"
         "print(Show(ItemGetLinearVelocity(item)) + \" \" + Show(ItemGetPreviousLinearVelocity(item)))",
         "3,4,0,1 3,4,0,1"},
        // An impulse is the body's velocity change.
        {"ItemSetLinearVelocity(item, Vec(0, 0, 0)); ItemApplyLinearImpulse(item, Vec(0, 2, 0));"
         "print(Show(ItemGetLinearVelocity(item)))",
         "0,2,0,1"},
        {"ItemSetAngularVelocity(item, Vec(0, 1, 0)); print(Show(ItemGetAngularVelocity(item)))", "0,1,0,1"},
        {"ItemSetPhysicPosition(item, Vec(1, 2, 3)); print(Show(ItemGetPhysicPosition(item)))", "1,2,3,1"},
        {"ItemPhysicResetTransformation(item, Vec(4, 5, 6), Vec(0, 0.5, 0));"
         "print(Show(ItemGetPhysicPosition(item)) + \" \" + Show(ItemGetPhysicRotation(item)))",
         "4,5,6,1 0,0.5,0,1"},
        {"ItemSetPhysicPosition(item, Vec(1, 2, 3)); ItemSetPhysicRotation(item, Vec(0.25, 0, 0));"
         "print(Show(ItemGetPhysicPosition(item)) + \" \" + Show(ItemGetPhysicRotation(item)))",
         "1,2,3,1 0.25,0,0,1"},
        {"ItemPhysicResetTransformation(item, Vec(0, 7, 0), Vec(0, 0, 0)); print(Show(ItemGetCenterOfMass(item)))",
         "0,7,0,1"},
        {"ItemPhysicSetFlag(item, 6); print(ItemPhysicGetFlag(item)); ItemPhysicSetFlag(item, 1);"
         "print(ItemPhysicGetFlag(item))",
         "6\n1"},
        {"ItemSetGravity(item, Vec(0, -1, 0)); print(Show(ItemGetGravity(item)))", "0,-1,0,1"},
        {"ItemSetGravityScale(item, 0.5); print(Show(ItemGetGravity(item)))", "0,-4.9,0,1"},
        {"ItemSleep(item); print(ItemIsSleeping(item)); ItemWake(item); print(ItemIsSleeping(item))",
         "true\nfalse"},
        {"ItemPhysicResetTransformation(item, Vec(0, 0, 0), Vec(0, 0, 0)); ItemSetLinearVelocity(item, Vec(0, 0, 0));"
         "ItemSetAngularVelocity(item, Vec(0, 0, 2));"
         "print(Show(ItemPointVelocity(item, Vec(1, 0, 0))) + \" \" + Show(ItemWorldPointVelocity(item, Vec(1, 0, 0))))",
         "0,2,0,1 0,2,0,1"},
        {"ItemSetPhysicMode(item, 2); print(ItemGetPhysicMode(item))", "2"},
        {"ItemPhysicResetTransformation(item, Vec(0, 2, 0), Vec(0, 0, 0));"
         "ItemSetInertiaTensorAndCom(item, Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), Vec(1, 0, 0));"
         "print(Show(ItemGetCenterOfMass(item)))",
         "1,2,0,1"},
        {"ItemSetInertiaTensorAndCom(item, Vec(1, 1, 1), Vec(0, 0, 0))", "error: Invalid instance type"},
        {"ItemSetInertiaTensorAndCom(ghost, Matrix3(), Vec(0, 0, 0))", "error: Item has no physics component."},
    };
    ExpectScripts(rows);
}

TEST_F(ItemApi, ForcesTorquesAndFactorsReachTheBody) {
    zPhysicItem* body = crate->GetPhysicItem();
    // An empty result means none of these calls printed anything or raised an error. Their effects
    // are checked on the body afterwards.
    EXPECT_EQ(Printed("ItemSetLinearDamping(item, 0.5); ItemSetAngularDamping(item, 0.25);"
                      "ItemPhysicSetLinearFactor(item, Vec(1, 0, 1)); ItemPhysicSetAngularFactor(item, Vec(0, 1, 0));"
                      "ItemApplyLinearForce(item, Vec(0, 1, 0)); ItemApplyForce(item, Vec(0, 1, 0), Vec(1, 0, 0));"
                      "ItemApplyTorque(item, Vec(0, 1, 0)); ItemUpdateInertiaTensorFromCollision(item)"),
              "");
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.5f);
    EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.25f);
    // The linear factor keeps y still: an upward impulse moves nothing.
    EXPECT_EQ(Printed("ItemSetLinearVelocity(item, Vec(0, 0, 0)); ItemApplyLinearImpulse(item, Vec(0, 2, 0));"
                      "print(Show(ItemGetLinearVelocity(item)))"),
              "0,0,0,1");
}

// The same torque for one step spins a unit cube of mass 1 (I = 1/6) six
// times faster than the cube given a moment of 1.
TEST_F(ItemApi, AGivenInertiaTensorSlowsTheSpin) {
    // Gravity and both velocities are zeroed before each torque, so after one fixed step the z
    // spin comes only from the torque. Worked example: Δω = τ·dt / I, and a unit cube of mass 1
    // has I = (1 + 1) / 12 = 1/6, so its spin is 6 times that of I = 1. Checking that given > 0
    // keeps the ratio from dividing by zero.
    zPhysicWorld* world = scene->GetPhysicWorld();
    const char* const spin = "ItemSetGravity(item, Vec(0, 0, 0)); ItemSetLinearVelocity(item, Vec(0, 0, 0));"
                             "ItemSetAngularVelocity(item, Vec(0, 0, 0)); ItemApplyTorque(item, Vec(0, 0, 1))";
    EXPECT_EQ(Printed(spin), "");
    world->Step(world->GetFixedTimeStep());
    const f32 plain = crate->GetPhysicItem()->GetAngularVelocity().z;
    EXPECT_EQ(Printed("ItemSetInertiaTensorAndCom(item, Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), Vec(0, 0, 0))"), "");
    EXPECT_EQ(Printed(spin), "");
    world->Step(world->GetFixedTimeStep());
    const f32 given = crate->GetPhysicItem()->GetAngularVelocity().z;
    EXPECT_GT(given, 0.0f);
    EXPECT_NEAR(plain / given, 6.0f, 0.01f);
}

TEST_F(ItemApi, ObsoleteNativesOnlyLog) {
    // Each of the two natives is expected to log its own line.
    EXPECT_EQ(Printed("ItemPhysicSynchronizeCollision(item); ItemSetPhysicPreviousPosition(item, Vec(1, 2, 3))"), "");
    const std::string text = log.Text();
    const size_t first = text.find("[!] OBSOLETE\n");
    ASSERT_NE(first, std::string::npos) << text;
    // The search restarts just past the first match, so this passes only if the message appears at
    // least twice.
    EXPECT_NE(text.find("[!] OBSOLETE\n", first + 1), std::string::npos) << text;
}

TEST_F(ItemApi, MotionSlots) {
    // The camera is given only "walk", not "run".
    GiveMotion(crate, "walk");
    GiveMotion(crate, "run");
    GiveMotion(camera, "walk");
    // A fresh player plays nothing and counts as done, including slot 0. In ItemMotionSlotSet, the
    // start time 1.5 and the last argument 2 read back as the slot's time and clock scale.
    // Stopping a slot moves the later slots down one place. Slot 4 and slot -1 are empty and both
    // raise the error. Propagation takes bools only, so passing 1 fails. When the crate's player
    // is replicated, the camera plays its own "walk" at 2.5, and its slot 1 does not play, since
    // the camera holds no "run".
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(ItemGetMotion(item, \"walk\")) + \" \" + ObjectIsValid(ItemGetMotion(item, \"fly\")))",
         "true false"},
        {"print(ItemIsMotionPlaying(item) + \" \" + ItemIsMotionDone(item) + \" \" + ItemMotionSlotIsDone(item, 0))",
         "false true true"},
        {"ItemMotionSlotSet(item, 0, ItemGetMotion(item, \"walk\"), 1.5, 0, 1, 2);"
         "print(ItemMotionSlotIsPlaying(item, 0) + \" \" + ItemMotionSlotIsPlaying(item, 1) + \" \" + "
         "ItemIsMotionPlaying(item));"
         "print(ItemMotionSlotGetTime(item, 0) + \" \" + ItemMotionSlotGetClockScale(item, 0));"
         "print(ObjectIsSame(ItemMotionSlotGet(item, 0), ItemGetMotion(item, \"walk\")));"
         "print(ObjectIsSame(ItemGetMotionFromIndex(item, 0), ItemGetMotion(item, \"walk\")))",
         "true false true\n1.5 2\ntrue\ntrue"},
        // A new motion joins the end whatever the slot; the others fade out
        // (without a fade time, they go at the next update).
        {"ItemStopMotion(item); ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1);"
         "ItemSetMotion(item, 0, ItemGetMotion(item, \"run\"), 0, 0, 1, 1);"
         "ItemSetMotion(item, 5, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1);"
         "print(ObjectIsSame(ItemMotionSlotGet(item, 1), ItemGetMotion(item, \"run\")) + \" \" + "
         "ObjectIsSame(ItemMotionSlotGet(item, 2), ItemGetMotion(item, \"walk\")) + \" \" + "
         "ObjectIsValid(ItemMotionSlotGet(item, 3)))",
         "true true false"},
        {"ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1);"
         "ItemMotionSlotSetTime(item, 0, 3); ItemMotionSlotSetClockScale(item, 0, 0.5);"
         "print(ItemMotionSlotGetTime(item, 0) + \" \" + ItemMotionSlotGetClockScale(item, 0))",
         "3 0.5"},
        // The slots after a stopped one move down.
        {"ItemStopMotion(item); ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1);"
         "ItemSetMotion(item, 1, ItemGetMotion(item, \"run\"), 0, 0, 1, 1); ItemMotionSlotStop(item, 0);"
         "print(ObjectIsSame(ItemMotionSlotGet(item, 0), ItemGetMotion(item, \"run\")) + \" \" + "
         "ItemMotionSlotIsPlaying(item, 1))",
         "true false"},
        {"ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1); ItemStopMotion(item);"
         "print(ItemIsMotionPlaying(item))",
         "false"},
        {"ItemMotionSlotGetTime(item, 4)", "error: Motion slot 4 is empty"},
        {"ItemMotionSlotSetClockScale(item, -1, 1.0)", "error: Motion slot -1 is empty"},
        {"print(ObjectIsValid(ItemMotionSlotGet(item, 3)))", "false"},
        // Another item's motion plays as well as the item's own.
        {"ItemStopMotion(item); ItemMotionSlotSet(item, 0, ItemGetMotion(camItem, \"walk\"), 0, 0, 1, 1);"
         "print(ObjectIsSame(ItemMotionSlotGet(item, 0), ItemGetMotion(camItem, \"walk\")))",
         "true"},
        {"ItemMotionSlotSet(item, -1, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1)",
         "error: Motion slot index is negative"},
        {"ItemMotionSlotSet(item, 0, item, 0, 0, 1, 1)", "error: Expected 'Motion' got 'Item'"},
        {"ItemMotionSetClockScale(item, 0.5); print(ItemMotionGetClockScale(item))", "0.5"},
        {"ItemMotionSetPropagation(item, true, false)", ""},
        {"ItemMotionSetPropagation(item, 1, false)",
         "error: parameter 2 has an invalid type 'integer' ; expected: 'bool'"},
        // The camera plays its own "walk" from where the crate's is.
        {"ItemStopMotion(item); ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 2.5, 0, 1, 1);"
         "ItemSetMotion(item, 1, ItemGetMotion(item, \"run\"), 1, 0, 1, 1);"
         "ItemReplicateItemMotion(camItem, item);"
         "print(ItemMotionSlotGetTime(camItem, 0) + \" \" + ItemMotionSlotIsPlaying(camItem, 1) + \" \" + "
         "ObjectIsSame(ItemMotionSlotGet(camItem, 0), ItemGetMotion(camItem, \"walk\")))",
         "2.5 false true"},
    };
    ExpectScripts(rows);
}

// The switches land in the item's own player, and a second call replaces both.
TEST_F(ItemApi, PropagationSwitchesAreStoredInThePlayer) {
    EXPECT_EQ(Printed("ItemMotionSetPropagation(item, true, false)"), "");
    // The two bools land in switches 0 and 1 of the crate's player. The camera's player stays
    // untouched.
    EXPECT_TRUE(crate->GetPropagation(0));
    EXPECT_FALSE(crate->GetPropagation(1));
    EXPECT_EQ(Printed("ItemMotionSetPropagation(item, false, true)"), "");
    EXPECT_FALSE(crate->GetPropagation(0));
    EXPECT_TRUE(crate->GetPropagation(1));
    EXPECT_FALSE(camera->GetPropagation(1));
}

TEST_F(ItemApi, ThePlayerClockScalesAndPauses) {
    GiveMotion(crate, "walk");
    EXPECT_EQ(Printed("ItemSetMotion(item, 0, ItemGetMotion(item, \"walk\"), 0, 0, 1, 1);"
                      "ItemMotionSetClockScale(item, 0.5)"),
              "");
    // Qualifying the call with zAnimationPlayer selects that base's update. Worked example: 2
    // seconds at clock scale 0.5 advance the slot time by 1.
    crate->zAnimationPlayer::UpdateAnimation(2.0f);
    EXPECT_EQ(Printed("print(ItemMotionSlotGetTime(item, 0))"), "1");
    EXPECT_EQ(Printed("ItemMotionSetPaused(item, true)"), "");
    // While paused, another 2 seconds leave the time at 1.
    crate->zAnimationPlayer::UpdateAnimation(2.0f);
    EXPECT_EQ(Printed("print(ItemMotionSlotGetTime(item, 0))"), "1");
}

TEST_F(ItemApi, CommandLists) {
    // A crate with no command list counts as done. Setting a list makes it not done, and resetting
    // makes it done again.
    const ScriptRow rows[] = {
        {"print(ItemIsCommandListDone(item))", "true"},
        {"ItemSetCommandList(item, \"toalpha 1, 0.5;\"); print(ItemIsCommandListDone(item))", "false"},
        {"ItemSetCommandList(item, \"toalpha 1, 0.5;\"); ItemResetCommandList(item);"
         "print(ItemIsCommandListDone(item))",
         "true"},
    };
    ExpectScripts(rows);
    // The last row reset the list, so it is set again before the scene update.
    EXPECT_EQ(Printed("ItemSetCommandList(item, \"toalpha 1, 0.5;\")"), "");
    // Half of the one second toward 0.5.
    scene->UpdateUnit(*crate, 0.5f);
    // Worked example: alpha starts at 1 and moves halfway toward 0.5, giving 1 - 0.5 × (1 - 0.5) =
    // 0.75.
    EXPECT_FLOAT_EQ(crate->zItem::GetAlpha(), 0.75f);
}

TEST_F(ItemApi, ScriptUnits) {
    // OnSetup runs when ItemSetScript attaches the unit, which is why that row prints "setup
    // crate".
    WriteFile("crate.nut", "class Crate { tag = \"crate unit\";\n"
                           "  function OnSetup(item) { print(\"setup \" + ItemGetName(item)); } }\n");
    const ScriptRow rows[] = {
        {"ItemGetScriptInstance(item)", "error: Item has no script unit"},
        {"print(ItemGetScriptInstanceCount(item) + \" \" + ItemHasScript(item, \"Crate\"))", "0 false"},
        {"ItemSetScript(item, \"crate.nut\", \"Crate\")", "setup crate"},
        {"print(ItemGetScriptInstance(item).tag + \" \" + ItemGetScriptInstanceFromIndex(item, 0).tag + \" \" + "
         "ItemGetScriptInstanceFromClass(item, \"Crate\").tag)",
         "crate unit crate unit crate unit"},
        {"print(ItemGetScriptInstanceCount(item) + \" \" + ItemHasScript(item, \"Crate\") + \" \" + "
         "ItemHasScript(item, \"Other\"))",
         "1 true false"},
        {"ItemGetScriptInstanceFromClass(item, \"Other\")", "error: Script unit not found"},
        {"ItemGetScriptInstanceFromIndex(item, 1)", "error: Script unit not found"},
        {"ItemSetupScript(item); ItemReset(item); ItemSetup(item); print(\"ok\")", "ok"},
    };
    ExpectScripts(rows);
    // A unit whose class was never loaded is not open.
    crate->GetScriptUnits().GetHead()->value->Unload();
    EXPECT_EQ(Printed("ItemGetScriptInstance(item)"), "error: Script unit is not open");
}

TEST_F(ItemApi, RecordAndLogicTransformation) {
    EXPECT_EQ(Printed("ItemSetPosition(item, Vec(1, 2, 3)); ItemRecordLocation(item);"
                      "ItemSetLogicTransformation(item, ItemGetMatrix(camItem)); ItemSnapshotTransformation(item)"),
              "");
    // The position recorded at y 2 lives on in the initial matrix. The logic transformation is
    // copied from the camera, which still sits at the origin, so its y is 0. The crate's own
    // position keeps its z of 3.
    EXPECT_TRUE(crate->HasInitialMatrix());
    EXPECT_EQ(crate->GetInitialMatrix().GetRow(3, true).y, 2.0f);
    EXPECT_EQ(crate->GetLogicTransformation().GetRow(3, true).y, 0.0f);
    EXPECT_EQ(crate->zItem::GetPosition()->z, 3.0f);
}

TEST_F(ItemApi, PrintLogsTheWholeAddress) {
    EXPECT_EQ(Printed("ItemPrint(item)"), "");
    const std::string expected =
        "Item at address @" + std::to_string(reinterpret_cast<uintptr_t>(static_cast<zMItem*>(crate))) + "\n";
    EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
}

TEST_F(ItemApi, ADeletedItemLeavesADeadHandle) {
    // "kept" is a second global copy of the light handle, taken while the light is still alive.
    EXPECT_EQ(Printed("::kept <- light; print(ItemGetName(kept))"), "sun");
    ASSERT_TRUE(scene->QueueForDeletion(sun));
    scene->FlushDeletionQueue();
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(kept))", "false"},
        {"ItemGetName(kept)", "error: Expected 'Item' got 'Deleted native'"},
        {"print(ObjectIsValid(ItemDerivedCastToItem(kept)))", "false"},
    };
    ExpectScripts(rows);
}

} // namespace
