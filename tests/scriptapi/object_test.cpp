// Object natives: casts, the geometry and the bone items of a skinned object.
#include <gtest/gtest.h>

#include <string>

#include "tests/scriptapi/item_parts_fixture.h"

namespace {

// Adds a geometry with vertices and a skin to the ItemPartsApi handles. Scripts see it as
// g_skinned, so the tests can hand the box object a geometry that has bones.
class ObjectApi : public ItemPartsApi {
  public:
    void SetUp() override {
        // The base set-up runs first, so the engine that the geometry is built on already exists.
        ItemPartsApi::SetUp();
        skinned = zSharedPtr<zGeometry>(new zGeometry(&engine));
        ASSERT_TRUE(skinned->AllocateVertices(2));
        ASSERT_TRUE(skinned->AllocateSkin(2));
        // Each of the two skin weight entries binds one bone index, 0 or 1, at full weight. An
        // object given this geometry then reports two bone items, which is the "true 2" the
        // geometry test reads.
        for (u16 bone = 0; bone < 2; ++bone) {
            skinned->GetSkinWeights()[bone].bones[0] = bone;
            skinned->GetSkinWeights()[bone].weights[0] = 1.0f;
        }
        SetHandle("g_skinned", skinned.Get(), ScriptKindGeometry);
        // The log is cleared last so that Logged sees only what the test itself produces.
        log.Reset();
    }

    // A plain substring search over the whole log, so a line given with its prefix and newline
    // must match them exactly.
    bool Logged(const std::string& line) const { return log.Text().find(line) != std::string::npos; }

    // Held by the fixture so the geometry outlives the scripts and the box that point at it.
    zSharedPtr<zGeometry> skinned;
};

TEST_F(ObjectApi, CastsBetweenItemAndObject) {
    // Each row pairs a script with the text or error it must print. An Item handle is refused
    // where an Object is wanted, and a Light where an Item is wanted.
    const ScriptRow rows[] = {
        {"print(ObjectIsSame(ObjectGetItem(g_object), g_boxItem))", "true"},
        {"local o = ItemCastToObject(g_boxItem);"
         "print(ObjectIsSame(o, g_object) + \" \" + ObjectSkinGetItemCount(o))",
         "true 0"},
        {"ObjectSkinGetItemCount(ObjectGetItem(g_object))", "error: Expected 'Object' got 'Item'"},
        {"ItemCastToObject(g_light)", "error: Expected 'Item' got 'Light'"},
        {"ObjectGetGeometry(g_camera)", "error: Expected 'Object' got 'Camera'"},
        {"ObjectGetGeometry(g_noObject)", "error: CObject is null"},
    };
    ExpectScripts(rows);
}

// Not an object: a notice and an empty handle, no error.
TEST_F(ObjectApi, ALightCastToAnObjectGivesAnEmptyHandle) {
    EXPECT_EQ(Printed("local o = ItemCastToObject(g_lampItem); print(ObjectIsValid(o));"
                      "ObjectGetGeometry(o)"),
              "false\nerror: CObject is null");
    EXPECT_TRUE(Logged("[!] Incorrect cast, item is not an object.\n")) << log.Text();
}

TEST_F(ObjectApi, TheGeometryIsGivenAndReadBack) {
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(ObjectGetGeometry(g_object)))", "true"},
        {"ObjectSetGeometry(g_object, g_skinned);"
         "print(ObjectIsSame(ObjectGetGeometry(g_object), g_skinned) + \" \" + ObjectSkinGetItemCount(g_object))",
         "true 2"},
        {"ObjectSetGeometry(g_object, g_object)", "error: Expected 'Geometry' got 'Object'"},
    };
    ExpectScripts(rows);
    // The script call reaches the C++ object: the box holds the skinned geometry, and it has
    // skinning matrices once it has that geometry.
    EXPECT_EQ(box->GetGeometry(), skinned.Get());
    ASSERT_NE(box->GetSkinningMatrices(), nullptr);
}

TEST_F(ObjectApi, BoneItemsAreSetAndRead) {
    box->SetGeometry(skinned.Get(), true);
    // A slot never set reads as an empty handle, not an error.
    const ScriptRow rows[] = {
        {"print(ObjectIsValid(ObjectSkinGetItem(g_object, 0)))", "false"},
        {"ObjectSkinSetItem(g_object, 1, g_lampItem);"
         "print(ObjectIsSame(ObjectSkinGetItem(g_object, 1), g_lampItem))",
         "true"},
        // Past the bones, or below them: an empty handle.
        {"print(ObjectIsValid(ObjectSkinGetItem(g_object, 2)) + \" \" + "
         "ObjectIsValid(ObjectSkinGetItem(g_object, -1)))",
         "false false"},
        {"ObjectSkinSetItem(g_object, 2, g_lampItem)", "error: Bone index out of range"},
        {"ObjectSkinSetItem(g_object, -1, g_lampItem)", "error: Bone index out of range"},
        {"ObjectSkinSetItem(g_object, 0, g_light)", "error: Expected 'Item' got 'Light'"},
    };
    ExpectScripts(rows);
    // The lamp is compared as a zItem pointer, since the slots store items; the untouched slot 0
    // stays null.
    EXPECT_EQ(box->GetBone(1), static_cast<zItem*>(lamp));
    EXPECT_EQ(box->GetBone(0), nullptr);
}

// The object clears the slot of a bone item that goes; the script sees an
// empty slot, never the freed item.
TEST_F(ObjectApi, ADeletedBoneLeavesAnEmptySlot) {
    box->SetGeometry(skinned.Get(), true);
    EXPECT_EQ(Printed("ObjectSkinSetItem(g_object, 0, g_eyeItem)"), "");
    delete eye;
    // The fixture's pointer is cleared so nothing else goes through it after the delete.
    eye = nullptr;
    EXPECT_EQ(Printed("print(ObjectIsValid(ObjectSkinGetItem(g_object, 0)))"), "false");
}

TEST_F(ObjectApi, TheSkinMotionIsSelectedScaledAndStopped) {
    // Parameter types are checked strictly: an integer is refused where a float or a string is
    // expected, with no conversion.
    const ScriptRow rows[] = {
        {"ObjectSetSkinMotionClockScale(g_object, 1)",
         "error: parameter 2 has an invalid type 'integer' ; expected: 'float'"},
        {"ObjectSetSkinMotion(g_object, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'string'"},
        {"ObjectStopAllSkinMotion(g_light)", "error: Expected 'Object' got 'Light'"},
        {"ObjectSetSkinMotion(g_noObject, \"walk\")", "error: CObject is null"},
        {"ObjectSetSkinMotion(g_object, \"walk\"); ObjectSetSkinMotionClockScale(g_object, 0.5)", ""},
    };
    ExpectScripts(rows);
    EXPECT_STREQ(box->GetSkinMotion().CStr(), "walk");
    EXPECT_EQ(box->GetSkinClockScale(), 0.5f);
    // Stopping clears the motion name but leaves the clock scale at 0.5.
    EXPECT_EQ(Printed("ObjectStopAllSkinMotion(g_object)"), "");
    EXPECT_TRUE(box->GetSkinMotion().IsEmpty());
    EXPECT_EQ(box->GetSkinClockScale(), 0.5f);
    // None of these natives falls back to a "not supported" notice.
    EXPECT_EQ(log.Text().find("not supported"), std::string::npos) << log.Text();
}

} // namespace
