// The Group and Instance groups over a small scene with a physics world: the
// group "parts" holds "a" (a dynamic box) and "b"; "lamp" and "pivot" are
// outside it, and "stranger" lives in another scene. Scripts get "g" (the
// group), "ng" (a group handle holding nothing) and a handle per item.
// Vectors and matrices are made and shown by the value probe.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "physics/physic_item.h"
#include "physics/physic_world.h"
#include "scene/group.h"
#include "scene/managed_camera.h"
#include "scene/managed_item.h"
#include "scene/managed_object.h"
#include "scene/motion.h"
#include "scene/scene.h"
#include "tests/scriptapi/api_fixture.h"
#include "tests/scriptapi/value_probe.h"

namespace {

// Test fixture for the group script API. Two scenes, "scene" and "far", let a test hand the group
// an item from a scene it does not belong to.
class GroupApi : public ScriptApiFixture {
  public:
    void SetUp() override {
        ScriptApiFixture::SetUp();
        // Registers the value probe, whose TestVector, TestTranslation and TestShow the rows use
        // to build and print vectors and matrices.
        value_probe::Register(V());
        // The physics world is created before "a" gets its collision shape and dynamic mode.
        // GroupReset is then expected to zero the velocity it was given in
        // SetupAndResetReachTheMembers.
        ASSERT_TRUE(scene->CreatePhysicWorld());
        a = scene->AddObject("a", nullptr);
        b = scene->AddObject("b", nullptr);
        pivot = scene->AddObject("pivot", nullptr);
        lamp = scene->AddLight("lamp", 1, 0.5f);
        stranger = far->AddObject("stranger", nullptr);
        ASSERT_TRUE(a && b && pivot && lamp && stranger);
        // Only "a" becomes a dynamic box of mass 1, and Setup runs after its mode is set. Of the
        // members, only "a" has a body whose velocity a test sets and reads back.
        zPhysicShape* shape = a->GetPhysicItem()->AddCollisionShape();
        shape->SetPrimitive(PhysicShapeBox, zVector(1.0f, 1.0f, 1.0f, 1.0f));
        shape->mass = 1.0f;
        a->GetPhysicItem()->SetMode(PhysicModeDynamic);
        a->Setup();
        // These positions give the offset test its numbers. "a" stays at the origin, "b" sits at x
        // = 5, and "pivot" sits at y = 10.
        b->GetItem()->SetPosition(zVector(5.0f, 0.0f, 0.0f, 1.0f));
        pivot->GetItem()->SetPosition(zVector(0.0f, 10.0f, 0.0f, 1.0f));
        // Only "a" holds a "spin" motion, so GroupSetMotion plays it on "a" and not on "b".
        ASSERT_TRUE(a->AddMotion(std::make_unique<zMotion>("spin")));
        group = scene->AddGroup("parts");
        // "a" is added before "b", which is the order GroupGetItemList reports ("2 a b").
        ASSERT_TRUE(group && group->AddItem(a, true) && group->AddItem(b, true));

        SetHandle("g", group, ScriptKindGroup);
        // A group handle over nullptr, so calls made on it fail with "CObject is null".
        SetHandle("ng", nullptr, ScriptKindGroup);
        SetHandle("s", scene.Get(), ScriptKindScene);
        // Items are cast to zMItem* and tagged ScriptKindItem, so scripts see them as 'Item'.
        // "lamp" is tagged as a Light, which the argument checks use to provoke "got 'Light'".
        SetHandle("a", static_cast<zMItem*>(a), ScriptKindItem);
        SetHandle("b", static_cast<zMItem*>(b), ScriptKindItem);
        SetHandle("pivot", static_cast<zMItem*>(pivot), ScriptKindItem);
        SetHandle("lamp", static_cast<zMItem*>(lamp), ScriptKindLight);
        SetHandle("stranger", static_cast<zMItem*>(stranger), ScriptKindItem);
        // Drops setup's log lines, so that a find in log.Text() only sees what the test itself
        // caused.
        log.Reset();
    }

    void TearDown() override {
        // Both scenes are released here, before the base fixture's teardown. Each was built with
        // that fixture's engine and vm.
        scene = static_cast<zScene*>(nullptr);
        far = static_cast<zScene*>(nullptr);
        ScriptApiFixture::TearDown();
    }

    zSharedPtr<zScene> scene{new zScene(&engine, &vm)};
    zSharedPtr<zScene> far{new zScene(&engine, &vm)};
    zMObject* a = nullptr;
    zMObject* b = nullptr;
    zMObject* pivot = nullptr;
    zMLight* lamp = nullptr;
    zMObject* stranger = nullptr;
    zGroup* group = nullptr;
};

TEST_F(GroupApi, MembersAreListedFoundAndTested) {
    // The item list, GroupFindItem and GroupItemIsMember agree. "lamp" is turned into an Item
    // handle through LightGetItem before it is tested, and being outside the group it answers
    // false.
    const ScriptRow rows[] = {
        {"local l = GroupGetItemList(g); print(l.len() + \" \" + ItemGetName(l[0]) + \" \" + "
         "ItemGetName(l[1]))",
         "2 a b"},
        {"print(ObjectIsSame(GroupFindItem(g, \"b\"), b))", "true"},
        {"print(GroupItemIsMember(g, a) + \" \" + GroupItemIsMember(g, LightGetItem(lamp)))", "true false"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, AnItemTheGroupLacksIsAnEmptyHandleAndAWarning) {
    // A name the group lacks yields a handle that is invalid both to ObjectIsValid and to its own
    // isValid(). The lookup also logs a warning rather than raising.
    EXPECT_EQ(Printed("local h = GroupFindItem(g, \"lamp\"); print(ObjectIsValid(h) + \" \" + h.isValid())"),
              "false false");
    EXPECT_NE(log.Text().find("[*] No item 'lamp' in group 'parts'."), std::string::npos) << log.Text();
}

TEST_F(GroupApi, HandlesAndArgumentsAreChecked) {
    // Each row checks one rule, in order: the handle's kind, a null handle, the member kind, a
    // vector given where a matrix is expected, a parameter type, and the argument count.
    const ScriptRow rows[] = {
        {"GroupSetup(g_engine)", "error: Expected 'Scene Group' got 'Engine'"},
        {"GroupGetItemList(a)", "error: Expected 'Scene Group' got 'Item'"},
        {"GroupReset(ng)", "error: CObject is null"},
        {"GroupItemIsMember(g, g_engine)", "error: Expected 'Item' got 'Engine'"},
        // Only an Item handle, as ItemSetParent takes it.
        {"GroupItemIsMember(g, lamp)", "error: Expected 'Item' got 'Light'"},
        {"GroupSetRootItem(g, lamp)", "error: Expected 'Item' got 'Light'"},
        {"GroupItemIsMember(g, ItemCastToObject(a))", "error: Expected 'Item' got 'Object'"},
        {"GroupSetRootItem(g, ItemCastToObject(pivot))", "error: Expected 'Item' got 'Object'"},
        {"GroupItemIsMember(g, NullItem)", "error: CObject is null"},
        {"GroupOffsetMatrix(g, TestVector(1.0, 2.0, 3.0, 1.0))", "error: Invalid instance type"},
        {"GroupSetMotion(g, 1, 2.0)",
         "error: parameter 2 has an invalid type 'integer' ; expected: 'string'"},
        {"GroupActivate(g)", "error: wrong number of parameters"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, AnOffsetMovesTheMembersOnly) {
    // The translation (1, 2, 3) is added to each member only. "a" goes from the origin to 1 2 3,
    // "b" goes from 5 0 0 to 6 2 3, and "pivot", a non-member, stays at 0 10 0.
    const ScriptRow rows[] = {
        {"GroupOffsetMatrix(g, TestTranslation(1.0, 2.0, 3.0));\n"
         "print(TestShow(ItemGetPosition(a)) + \" / \" + TestShow(ItemGetPosition(b)) + \" / \" + "
         "TestShow(ItemGetPosition(pivot)))",
         "1 2 3 1 / 6 2 3 1 / 0 10 0 1"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, TheRootItemTakesTheParentlessMembers) {
    // The rows run in order on one VM and share the group's state. The third row's refusal
    // therefore leaves the root "pivot" set by the second row, and the fourth row confirms this.
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(GroupGetRootItem(g)))", "false"},
        {"GroupSetRootItem(g, pivot);\n"
         "print(ObjectIsSame(GroupGetRootItem(g), pivot) + \" \" + ObjectIsSame(ItemGetParent(a), pivot) + "
         "\" \" + "
         "ObjectIsSame(ItemGetParent(b), pivot))",
         "true true true"},
        // An item of another scene would outlive that scene's cleanup of the group.
        {"GroupSetRootItem(g, stranger)", "error: Item is not in the group's scene"},
        {"print(ObjectIsSame(GroupGetRootItem(g), pivot))", "true"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, ARootDeletedLeavesTheGroupWithoutOne) {
    // Setting the root prints nothing. An empty string means the call did not raise.
    EXPECT_EQ(Printed("GroupSetRootItem(g, pivot)"), "");
    // Deletion takes effect at the flush. After it, the group must report no root rather than keep
    // the deleted "pivot".
    ASSERT_TRUE(scene->QueueForDeletion(pivot));
    scene->FlushDeletionQueue();
    EXPECT_EQ(Printed("print(ObjectIsValid(GroupGetRootItem(g)))"), "false");
}

TEST_F(GroupApi, ActivationAndVisibilityReachEveryMember) {
    // The rows run in order. "pivot" is outside the group and keeps its own active and visible
    // state through every call.
    const ScriptRow rows[] = {
        {"GroupActivate(g, false); print(ItemIsActive(a) + \" \" + ItemIsActive(b) + \" \" + "
         "ItemIsActive(pivot))",
         "false false true"},
        {"GroupActivate(g, true); print(ItemIsActive(a) + \" \" + ItemIsActive(b))", "true true"},
        {"GroupSetInvisible(g, true); print(ItemIsInvisible(a) + \" \" + ItemIsInvisible(b) + \" \" + "
         "ItemIsInvisible(pivot))",
         "true true false"},
        {"GroupSetInvisible(g, false); print(ItemIsInvisible(b))", "false"},
    };
    ExpectScripts(rows);
}

// GroupSetupScript runs the members' OnSetup, GroupSetup their OnSetupDone;
// GroupReset resets bodies and leaves the scripts alone (a member's OnReset
// may itself reset the group).
TEST_F(GroupApi, SetupAndResetReachTheMembers) {
    // OnReset calls GroupReset again from inside a member. The third row expects only "0 0 0 1",
    // with no "reset b" line, which shows that GroupReset never runs OnReset.
    WriteFile("member.nut",
              "class Member {\n"
              "  function OnSetup(item) { print(\"setup \" + ItemGetName(item)); }\n"
              "  function OnSetupDone(item) { print(\"done \" + ItemGetName(item)); }\n"
              "  function OnReset(item) { print(\"reset \" + ItemGetName(item)); GroupReset(g); } }\n");
    // Only "b" gets the Member script, so each callback prints "b" alone even though "a" is also a
    // member.
    zScriptUnit* unit = b->NewScriptUnit();
    ASSERT_TRUE(unit);
    unit->SetScriptPath("member.nut");
    unit->SetClassName("Member");
    // The third row gives "a" an upward velocity of 5, resets the group, and reads back a zero
    // vector. This shows that GroupReset resets the physics body.
    const ScriptRow rows[] = {
        {"GroupSetupScript(g)", "setup b"},
        {"GroupSetup(g)", "done b"},
        {"ItemSetLinearVelocity(a, TestVector(0.0, 5.0, 0.0, 1.0)); GroupReset(g);\n"
         "print(TestShow(ItemGetLinearVelocity(a)))",
         "0 0 0 1"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, AMotionPlaysOnTheMembersHoldingItAsAnOwnedSourceList) {
    // "a" holds "spin" and plays it, while "b" does not. An unknown name such as "none" still
    // returns a valid handle but plays nothing.
    const ScriptRow rows[] = {
        {"local m = GroupSetMotion(g, \"spin\", 0.0);\n"
         "print(ObjectIsValid(m) + \" \" + m.type() + \" \" + ItemIsMotionPlaying(a) + \" \" + "
         "ItemIsMotionPlaying(b))",
         "true 46 true false"},
        {"local m = GroupSetMotion(g, \"none\", 0.0); print(ObjectIsValid(m) + \" \" + "
         "ItemIsMotionPlaying(b))",
         "true false"},
    };
    ExpectScripts(rows);
}

TEST_F(GroupApi, ADeletedMemberLeavesTheList) {
    // Once "b" is flushed from the scene, the list shrinks to "a" alone. The old handle "b" is
    // then rejected as a 'Deleted native'.
    ASSERT_TRUE(scene->QueueForDeletion(b));
    scene->FlushDeletionQueue();
    const ScriptRow rows[] = {
        {"local l = GroupGetItemList(g); print(l.len() + \" \" + ItemGetName(l[0]))", "1 a"},
        {"GroupItemIsMember(g, b)", "error: Expected 'Item' got 'Deleted native'"},
    };
    ExpectScripts(rows);
}

// An instance's items are the members of the group its template loaded.
TEST_F(GroupApi, AnInstanceListsTheItemsOfItsTemplate) {
    // The template scene holds two items, "wheel" and "axle". The host scene instances it as
    // "cart".
    WriteFile(
        "parts.zms",
        "<ZML=1.0>\n<Scene=<Items=\n"
        "<MObject=<MItem=<Id=\"wheel\"><UId=0><Active>><Object=<Item=<Position=<X=0.0><Y=0.0><Z=0.0>>>>>\n"
        "<MObject=<MItem=<Id=\"axle\"><UId=1><Active>><Object=<Item=<Position=<X=0.0><Y=0.0><Z=0.0>>>>>>>\n");
    WriteFile("host.zms", "<ZML=1.0>\n<Scene=<Items=<Instance=<MItem=<Id=\"cart\"><UId=0><Active>>"
                          "<Template=\"parts.zms\">>>>\n");
    // Owned by unique_ptr, so the reset below destroys the host scene while the VM still holds the
    // root "cart".
    auto host = std::make_unique<zScene>(&engine, &vm);
    SetHandle("host", host.get(), ScriptKindScene);
    // Before SceneSetup the instance lists nothing. After it, the list holds both template items
    // as CObject values, in file order. A found item must be cast with ItemCastToInstance before
    // InstanceGetItemList accepts it.
    const ScriptRow rows[] = {
        {"SceneFromFile(host, \"host.zms\"); ::cart <- ItemCastToInstance(SceneFindItem(host, \"cart\"));\n"
         "print(InstanceGetItemList(cart).len())",
         "0"},
        {"SceneSetup(host); local l = InstanceGetItemList(cart);\n"
         "print(l.len() + \" \" + ItemGetName(l[0]) + \" \" + ItemGetName(l[1]) + \" \" + typeof l[0])",
         "2 wheel axle CObject"},
        {"InstanceGetItemList(SceneFindItem(host, \"cart\"))", "error: Expected 'Instance' got 'Item'"},
        {"InstanceGetItemList(g)", "error: Expected 'Instance' got 'Scene Group'"},
    };
    ExpectScripts(rows);
    // Destroying the host scene turns the root "cart" into a dead handle, as the check below
    // shows.
    host.reset();
    EXPECT_EQ(Printed("InstanceGetItemList(cart)"), "error: Expected 'Instance' got 'Deleted native'");
}

} // namespace
