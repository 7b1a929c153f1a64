// CObject records and their registry: counts, invalidation, owned objects and
// their destruction, copies, rebinding; SquirrelObject and zScriptStack.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "core/work_count.h"
#include "engine/engine.h"
#include "markup/metafile.h"
#include "picture/picture.h"
#include "render/geometry.h"
#include "script/script_kind.h"
#include "script/script_object.h"
#include "script/squirrel_object.h"
#include "tests/script/script_fixture.h"

namespace {

class ScriptObjects : public ScriptFixture {
  public:
    void TearDown() override {
        ScriptFixture::TearDown();
        // The destroyers below are for the kinds of the tests only.
        SetScriptObjectDestroyer(ScriptKindScene, nullptr);
        SetScriptObjectDestroyer(ScriptKindRaytracer, nullptr);
    }
};

int g_destroyed = 0;
void CountDestroy(void* object) {
    ++g_destroyed;
    *static_cast<int*>(object) = -1;
}

// Each push of the same pointer makes its own record, so the registry count rises by two.
// InvalidateScriptObjects returns how many records it marked, not how many objects, which is why a
// second call on the same pointer finds none left.
TEST_F(ScriptObjects, TwoPushesOfOneObjectAreTwoRecords) {
    u32 before = GetScriptObjectCount();
    int object = 7;
    ASSERT_TRUE(PushScriptObject(V(), &object, ScriptKindItem, false));
    SetRoot("a");
    ASSERT_TRUE(PushScriptObject(V(), &object, ScriptKindItem, false));
    SetRoot("b");
    EXPECT_EQ(GetScriptObjectCount(), before + 2);
    EXPECT_EQ(vm.InvalidateScriptObjects(&object), 2u);
    EXPECT_EQ(vm.InvalidateScriptObjects(&object), 0u);
    // Invalidated handles report type 1, the Deleted kind (objectTypeDeleted), and isNull()
    // becomes true even though the script never touched them.
    ASSERT_TRUE(Run("print(a.type() + \" \" + b.type() + \" \" + a.isNull());"));
    EXPECT_EQ(log.Text(), "[S] 1 1 true\n");
    // Invalidated records keep counting until their handles are released; dropping both root slots
    // is what brings the registry count back to its starting value.
    DropRoot("a");
    DropRoot("b");
    EXPECT_EQ(GetScriptObjectCount(), before);
    // A closed VM has no records left to invalidate, so the call finds nothing even for an object
    // it once held.
    vm.Close();
    EXPECT_EQ(vm.InvalidateScriptObjects(&object), 0u);
}

TEST_F(ScriptObjects, ASetOfObjectsIsInvalidatedInOneCall) {
    int first = 1, second = 2, kept = 3;
    ASSERT_TRUE(PushScriptObject(V(), &first, ScriptKindPicture, false));
    SetRoot("a");
    ASSERT_TRUE(PushScriptObject(V(), &second, ScriptKindSound, false));
    SetRoot("b");
    ASSERT_TRUE(PushScriptObject(V(), &kept, ScriptKindPicture, false));
    SetRoot("c");
    // Only records whose object is in the set are marked, so the untouched handle keeps its
    // Picture kind, which the script below reads as 22. An empty set marks nothing and returns 0.
    EXPECT_EQ(InvalidateScriptRecords(std::unordered_set<const void*>{&first, &second}), 2u);
    EXPECT_EQ(InvalidateScriptRecords(std::unordered_set<const void*>{}), 0u);
    ASSERT_TRUE(Run("print(a.type() + \" \" + b.type() + \" \" + c.type());"));
    EXPECT_EQ(log.Text(), "[S] 1 1 22\n");
    DropRoot("a");
    DropRoot("b");
    DropRoot("c");
}

TEST_F(ScriptObjects, OwnedObjectsWithoutDestroyerAreKeptWithALogLine) {
    int item = 7;
    // By the time the handle is released, the refusal has been logged and the int still holds 7,
    // so no destroyer ran for an owned Item.
    ASSERT_TRUE(PushScriptObject(V(), &item, ScriptKindItem, true));
    sq_pop(V(), 1);
    EXPECT_EQ(log.Text(), "[!] Type Item lifetime should not be managed by the VM.\n");
    EXPECT_EQ(item, 7);
    log.Reset();
    // An owned null object writes no log line, so the refusal only applies when there is an object
    // to manage.
    ASSERT_TRUE(PushScriptObject(V(), nullptr, ScriptKindItem, true));
    sq_pop(V(), 1);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ScriptObjects, OwnedPicturesAndMetafilesAreDestroyedWithTheirHandle) {
    // Pictures and metafiles need no test destroyer: releasing their owned handles destroys them
    // without any log line.
    ASSERT_TRUE(PushScriptObject(V(), new zPicture(), ScriptKindPicture, true));
    ASSERT_TRUE(PushScriptObject(V(), new zMetafile(), ScriptKindMetafile, true));
    sq_pop(V(), 2);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ScriptObjects, ResourceHandlesHoldAReference) {
    zEngine engine;
    zSharedPtr<zGeometry> geometry(new zGeometry(&engine));
    // A geometry handle holds a reference while it lives. The count goes from the test's single
    // reference to 2, and popping the handle brings it back to 1.
    ASSERT_TRUE(PushScriptObject(V(), geometry.Get(), ScriptKindGeometry, false));
    EXPECT_EQ(geometry->GetRefCount(), 2u);
    sq_pop(V(), 1);
    EXPECT_EQ(geometry->GetRefCount(), 1u);
}

TEST_F(ScriptObjects, CopyOfAnOwnedHandleNeverOwns) {
    g_destroyed = 0;
    // CountDestroy sees only the owning original. A copy that also owned the object would make
    // g_destroyed reach 2.
    SetScriptObjectDestroyer(ScriptKindScene, CountDestroy);
    int scene = 1;
    ASSERT_TRUE(PushScriptObject(V(), &scene, ScriptKindScene, true));
    // The instance's user pointer is the zCObject record itself, which is what
    // PushScriptObjectCopy takes.
    SQUserPointer record = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(V(), -1, &record, nullptr)));
    ASSERT_TRUE(PushScriptObjectCopy(V(), static_cast<zCObject*>(record)));
    SQUserPointer copy = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(V(), -1, &copy, nullptr)));
    // The copy points at the same object but has owned set to 0, so releasing it never runs the
    // destroyer.
    EXPECT_EQ(static_cast<zCObject*>(copy)->owned, 0);
    EXPECT_EQ(static_cast<zCObject*>(copy)->object, &scene);
    {
        // MakeScriptObjectCopy hands the copy back as a held SquirrelObject instead of leaving it
        // on the stack. It is released when this block ends, before the other two handles.
        SquirrelObject held = MakeScriptObjectCopy(V(), static_cast<zCObject*>(record));
        EXPECT_EQ(held.GetType(), OT_INSTANCE);
    }
    // Popping the copy and the original runs the destroyer exactly once, for the original that
    // owned the scene.
    sq_pop(V(), 2);
    EXPECT_EQ(g_destroyed, 1);
}

// Records of one object dropped from the front, the middle and the end of
// its chain leave the others to be invalidated; other objects keep theirs.
TEST_F(ScriptObjects, DroppedRecordsLeaveTheRestOfTheirObjectsHandles) {
    int object = 1, other = 2;
    const u32 before = GetScriptObjectCount();
    std::vector<std::unique_ptr<zCObject>> records;
    // Records built directly register themselves without any VM. Six records share one object, so
    // the drops below can hit the first, a middle and the last position.
    for (int i = 0; i < 6; ++i)
        records.emplace_back(new zCObject(ScriptKindItem, &object, false));
    zCObject kept(ScriptKindItem, &other, false);
    for (int dropped : {0, 2, 5})
        records[size_t(dropped)].reset();
    // The six records, minus three dropped, plus kept, give four more than before.
    EXPECT_EQ(GetScriptObjectCount(), before + 4);
    // Only the three surviving records of object are marked; each becomes ScriptKindDeleted with a
    // null object.
    EXPECT_EQ(InvalidateScriptRecords(&object), 3u);
    for (int left : {1, 3, 4}) {
        EXPECT_EQ(records[size_t(left)]->kind, ScriptKindDeleted);
        EXPECT_EQ(records[size_t(left)]->object, nullptr);
    }
    EXPECT_EQ(kept.object, &other);
    // Invalidated records go on counting until they die.
    records.clear();
    // Destroying the three invalidated records leaves only kept counted, which gives before + 1.
    EXPECT_EQ(GetScriptObjectCount(), before + 1);
    EXPECT_EQ(InvalidateScriptRecords(&other), 1u);
}

// Invalidating an object costs its own handles, not every live handle.
TEST_F(ScriptObjects, InvalidationCostDoesNotGrowWithOtherHandles) {
    constexpr int Objects = 20000;
    std::vector<int> objects(Objects), others(100000);
    // Records are created and destroyed within one call of the lambda, so the two runs never
    // overlap. It returns the WorkScriptHandles visits counted during the invalidation loop alone.
    auto invalidateAll = [&](size_t otherCount) {
        std::vector<std::unique_ptr<zCObject>> background, records;
        for (size_t i = 0; i < otherCount; ++i)
            background.emplace_back(new zCObject(ScriptKindItem, &others[i], false));
        for (int& object : objects)
            records.emplace_back(new zCObject(ScriptKindItem, &object, false));
        // Creating the records happens before this snapshot, so only invalidation work enters the
        // difference.
        const u64 before = GetWorkCount(WorkScriptHandles);
        u32 count = 0;
        for (int& object : objects)
            count += InvalidateScriptRecords(&object);
        EXPECT_EQ(count, u32(Objects));
        return GetWorkCount(WorkScriptHandles) - before;
    };
    // Each call visits its object's one handle, however many others live.
    EXPECT_EQ(invalidateAll(0), u64(Objects));
    // With 100000 unrelated records alive the count is still 20000. A scan over every live record
    // would give a far larger number here.
    EXPECT_EQ(invalidateAll(others.size()), u64(Objects));
}

// The destroyer of an owned object may run script callbacks that use the
// registry; another thread must be able to take the registry meanwhile.
TEST_F(ScriptObjects, OwnedDestructionRunsOutsideTheRegistryLock) {
    // Static so the captureless lambda passed as the destroyer can set it.
    static bool otherThreadGotIn = false;
    otherThreadGotIn = false;
    SetScriptObjectDestroyer(ScriptKindRaytracer, [](void*) {
        // The count is read on another thread. If the registry lock were held while the destroyer
        // runs, this wait would time out after 60 seconds and the flag would stay false.
        auto count = std::async(std::launch::async, [] { return GetScriptObjectCount(); });
        otherThreadGotIn = count.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        int other = 0;
        // Calling back into the registry from the destroyer's own thread must also get through
        // while the destruction is in progress.
        InvalidateScriptRecords(&other);
    });
    int raytracer = 0;
    ASSERT_TRUE(PushScriptObject(V(), &raytracer, ScriptKindRaytracer, true));
    // Releasing the owned raytracer handle is what runs the destroyer above.
    sq_pop(V(), 1);
    EXPECT_TRUE(otherThreadGotIn);
}

// Native installed below as CObject.rebind. It binds a fresh Item record, for a static int, to the
// calling instance through BindScriptObject.
SQInteger Rebind(HSQUIRRELVM vm) {
    static int target = 5;
    return BindScriptObject(vm, new zCObject(ScriptKindItem, &target, false));
}

TEST_F(ScriptObjects, RebindingFreesThePreviousRecord) {
    // Fetches the CObject class from the root table, adds rebind as a new slot on it, then pops
    // both the class and the root.
    sq_pushroottable(V());
    sq_pushstring(V(), "CObject", -1);
    sq_get(V(), -2);
    sq_pushstring(V(), "rebind", -1);
    sq_newclosure(V(), Rebind, 0);
    sq_newslot(V(), -3, SQFalse);
    sq_pop(V(), 2);
    u32 before = GetScriptObjectCount();
    // A bare CObject() reports type 0. After two rebinds it is an Item (24) and isValid() is true.
    ASSERT_TRUE(Run(
        "h <- CObject(); print(h.type()); h.rebind(); h.rebind(); print(h.type() + \" \" + h.isValid());"));
    EXPECT_EQ(log.Text(), "[S] 0\n[S] 24 true\n");
    // Only one record is live for h, so each rebind freed the record it replaced rather than
    // adding to the count.
    EXPECT_EQ(GetScriptObjectCount(), before + 1);
    DropRoot("h");
    // Dropping h releases its last record, bringing the count back to where it started.
    EXPECT_EQ(GetScriptObjectCount(), before);
}

// The constructor reached through call() with another class's instance (or
// no instance) as this: the instance kept its block, and the new record leaked.
TEST_F(ScriptObjects, ConstructorCalledOnAnotherInstanceBindsNothing) {
    u32 before = GetScriptObjectCount();
    ASSERT_TRUE(
        Run("class Other { n = 1; }\n"
            "local o = Other();\n"
            "foreach (target in [o, 5, null]) {\n"
            "    try { CObject.constructor.call(target); print(\"bound\"); } catch (e) { print(e); }\n"
            "}\n"
            "print(o.n);"));
    // Each of the three targets, the instance of another class, an integer and null, is refused
    // with the same error, and o keeps its member n.
    EXPECT_EQ(log.Text(),
              "[S] Invalid instance type\n[S] Invalid instance type\n[S] Invalid instance type\n[S] 1\n");
    // The refused constructor calls leave no extra record in the registry.
    EXPECT_EQ(GetScriptObjectCount(), before);
}

TEST_F(ScriptObjects, InstanceUserPointerNeedsTheRightTag) {
    int object = 0;
    ASSERT_TRUE(PushScriptObject(V(), &object, ScriptKindItem, false));
    // The holder keeps the instance alive after its stack slot is popped.
    SquirrelObject handle(V());
    handle.SetFromStack(-1);
    sq_pop(V(), 1);
    // The CObject class descriptor serves as the instance's type tag, so it unlocks the record.
    auto* tag = const_cast<ScriptClassDescriptor*>(&g_CObjectClass);
    auto* record = static_cast<zCObject*>(handle.GetInstanceUserPointer(tag));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object, &object);
    // A null tag skips the tag check and returns the same record, while any other tag yields null.
    EXPECT_EQ(handle.GetInstanceUserPointer(nullptr), record);
    int otherTag = 0;
    EXPECT_EQ(handle.GetInstanceUserPointer(&otherTag), nullptr);
    int replacement = 0;
    // SetInstanceUserPointer swaps the pointer without a tag check. The record is put back
    // afterwards so the handle's release sees its own record again.
    EXPECT_TRUE(handle.SetInstanceUserPointer(&replacement));
    EXPECT_EQ(handle.GetInstanceUserPointer(tag), &replacement);
    EXPECT_TRUE(handle.SetInstanceUserPointer(record));
    SquirrelObject number(V());
    number = (SQInteger)3;
    // A non-instance value refuses the set and returns null on the get.
    EXPECT_FALSE(number.SetInstanceUserPointer(&replacement));
    EXPECT_EQ(number.GetInstanceUserPointer(nullptr), nullptr);
}

TEST_F(ScriptObjects, SquirrelObjectConversionsAndCopies) {
    ASSERT_TRUE(
        Run("i <- 7; f <- 2.75; s <- \"text\"; b <- false; t <- { x = 1, y = 2.5, on = true, name = \"n\" }; "
            "arr <- [\"zero\", 1.5, true]; k <- \"name\";"));
    SquirrelObject root(V());
    sq_pushroottable(V());
    root.SetFromStack(-1);
    sq_pop(V(), 1);
    SquirrelObject i = root.GetValue("i"), f = root.GetValue("f"), s = root.GetValue("s"),
                   b = root.GetValue("b");
    EXPECT_TRUE(i.IsNumeric() && f.IsNumeric());
    EXPECT_FALSE(s.IsNumeric());
    // 2.75 is truncated to 2.
    EXPECT_EQ(f.ToInteger(), 2);
    // Floats that do not fit an integer saturate; NaN gives 0.
    ASSERT_TRUE(Run("huge <- -1e30; nan <- 1e39 - 1e39;"));
    // -1e30 is far below the 32-bit range, so it clamps to INT32_MIN.
    EXPECT_EQ(root.GetValue("huge").ToInteger(), INT32_MIN);
    EXPECT_EQ(root.GetValue("nan").ToInteger(), 0);
    EXPECT_EQ(i.ToFloat(), 7.0f);
    // A string reads as integer 0, and an integer has no string form, so ToString returns null.
    EXPECT_EQ(s.ToInteger(), 0);
    EXPECT_STREQ(s.ToString(), "text");
    EXPECT_EQ(i.ToString(), nullptr);
    EXPECT_TRUE(i.ToBool());
    EXPECT_FALSE(b.ToBool());
    // GetSize gives the string length for strings and 0 for integers.
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(i.GetSize(), 0);
    // A missing root key gives a null holder rather than a failure.
    EXPECT_TRUE(root.GetValue("missing").IsNull());

    SquirrelObject t = root.GetValue("t");
    EXPECT_EQ(t.GetInt("x"), 1);
    EXPECT_EQ(t.GetFloat("y"), 2.5f);
    EXPECT_TRUE(t.GetBool("on"));
    EXPECT_STREQ(t.GetString("name"), "n");
    // A missing key reads as 0 through the typed getters.
    EXPECT_EQ(t.GetFloat("missing"), 0.0f);
    SquirrelObject arr = root.GetValue("arr");
    // Integer keys index arrays with the same typed getters used on tables.
    EXPECT_STREQ(arr.GetString((SQInteger)0), "zero");
    EXPECT_EQ(arr.GetFloat((SQInteger)1), 1.5f);
    EXPECT_TRUE(arr.GetBool((SQInteger)2));
    EXPECT_TRUE(arr.Exists((SQInteger)2));
    EXPECT_FALSE(arr.Exists((SQInteger)3));
    // Existing array slots accept values of another type.
    EXPECT_TRUE(arr.SetValue((SQInteger)1, (SQFloat)4.5f));
    EXPECT_TRUE(arr.SetValue((SQInteger)2, false));
    // A set never creates a slot.
    EXPECT_FALSE(t.SetValue(root.GetValue("s"), i));
    EXPECT_FALSE(t.Exists("text"));
    // k holds "name", an existing key, so the set succeeds and replaces the string n with 7.
    EXPECT_TRUE(t.SetValue(root.GetValue("k"), i));
    EXPECT_EQ(t.GetInt("name"), 7);
    EXPECT_TRUE(t.SetValue("x", (SQFloat)9.5f));
    EXPECT_EQ(t.GetFloat("x"), 9.5f);

    // Copy construction, assignment and self-assignment all refer to the same table rather than
    // duplicating it.
    SquirrelObject copy(t);
    SquirrelObject assigned(V());
    assigned = t;
    SquirrelObject& same = assigned;
    assigned = same;
    EXPECT_EQ(copy.GetObjectHandle()._unVal.pTable, t.GetObjectHandle()._unVal.pTable);
    EXPECT_EQ(assigned.GetFloat("x"), 9.5f);
    // Clone makes a separate table, so changing x in the clone leaves t's x at 9.5. Cloning an
    // integer gives null.
    SquirrelObject clone = t.Clone();
    EXPECT_TRUE(clone.SetValue("x", (SQInteger)1));
    EXPECT_EQ(t.GetFloat("x"), 9.5f);
    EXPECT_TRUE(i.Clone().IsNull());
    // A holder built from a raw object handle sees the same four slots.
    SquirrelObject raw(V(), t.GetObjectHandle());
    EXPECT_EQ(raw.GetSize(), 4);

    SquirrelObject delegate = root.GetValue("arr");
    // An array is refused as a table's delegate, a table is accepted, and a null holder removes
    // the delegate.
    EXPECT_FALSE(t.SetDelegate(delegate));
    EXPECT_TRUE(t.SetDelegate(root.GetValue("t").Clone()));
    EXPECT_EQ(t.GetDelegate().GetType(), OT_TABLE);
    EXPECT_TRUE(t.SetDelegate(SquirrelObject(V())));
    EXPECT_TRUE(t.GetDelegate().IsNull());
    // Arrays take no delegate at all, not even null.
    EXPECT_FALSE(arr.SetDelegate(SquirrelObject(V())));
}

TEST_F(ScriptObjects, AttributesOfClassesAndMembers) {
    ASSERT_TRUE(Run("class Tagged </ kind = \"unit\" /> { </ min = 1 /> speed = 0; }"));
    SquirrelObject root(V());
    sq_pushroottable(V());
    root.SetFromStack(-1);
    sq_pop(V(), 1);
    SquirrelObject tagged = root.GetValue("Tagged");
    // A null member name returns the class's own attributes and a member name returns that
    // member's. An unknown member yields a null holder.
    EXPECT_STREQ(tagged.GetAttributes(nullptr).GetString("kind"), "unit");
    EXPECT_EQ(tagged.GetAttributes("speed").GetInt("min"), 1);
    EXPECT_TRUE(tagged.GetAttributes("nothing").IsNull());
}

// Index 1 is this, so indexes 2 to 5 hold the four script arguments. Reads convert between float
// and integer; reading an integer as a string gives null and as a bool gives false. Indexes 0, 6,
// 9 and -1 lie outside the arguments and read as type -1, 0, 0.0, null or false.
SQInteger ReadStack(HSQUIRRELVM vm) {
    zScriptStack stack(vm);
    // Arguments: this, 2.5, 7, "s", true.
    bool ok = stack.GetArgumentCount() == 5 && stack.GetFloat(2) == 2.5f && stack.GetInt(2) == 2 &&
              stack.GetInt(3) == 7 && stack.GetFloat(3) == 7.0f && std::string(stack.GetString(4)) == "s" &&
              stack.GetString(3) == nullptr && stack.GetBool(5) && !stack.GetBool(3) &&
              stack.GetType(4) == OT_STRING && stack.GetType(0) == -1 && stack.GetType(6) == -1 &&
              stack.GetInt(6) == 0 && stack.GetFloat(-1) == 0.0f && stack.GetString(9) == nullptr &&
              !stack.GetBool(0);
    // The single verdict string lets the script print one result for all the checks.
    return stack.ReturnString(ok ? "ok" : "bad");
}

// Picks a Return helper by its integer argument so one native covers integer, float, bool, null
// string and object results.
SQInteger ReturnByKind(HSQUIRRELVM vm) {
    zScriptStack stack(vm);
    switch (stack.GetInt(2)) {
    case 0:
        return stack.ReturnInt(-7);
    case 1:
        return stack.ReturnFloat(0.5f);
    case 2:
        return stack.ReturnBool(true);
    case 3:
        // A null string returns script null, which the script prints as (null : 0x(nil)).
        return stack.ReturnString(nullptr);
    default: {
        // The table is kept alive by the holder after it is popped, so ReturnObject can push it
        // back as the result.
        SquirrelObject table(vm);
        sq_newtable(vm);
        table.SetFromStack(-1);
        sq_pop(vm, 1);
        return stack.ReturnObject(table);
    }
    }
}

TEST_F(ScriptObjects, ScriptStackReturnsOneValue) {
    AddNative("ReturnByKind", ReturnByKind);
    // Only the first four entries are printed. The table returned for 4 is checked by its typeof
    // alone.
    ASSERT_TRUE(Run("local r = []; for (local i = 0; i < 5; ++i) r.append(typeof ReturnByKind(i) + \"=\" + "
                    "ReturnByKind(i)); print(r[0] + \" \" + r[1] + \" \" + r[2] + \" \" + r[3]); "
                    "print(typeof ReturnByKind(4));"));
    EXPECT_EQ(log.Text(), "[S] integer=-7 float=0.5 bool=true null=(null : 0x(nil))\n[S] table\n");
}

TEST_F(ScriptObjects, ScriptStackReadsOnlyItsArguments) {
    AddNative("ReadStack", ReadStack);
    ASSERT_TRUE(Run("print(ReadStack(2.5, 7, \"s\", true));"));
    EXPECT_EQ(log.Text(), "[S] ok\n");
}

} // namespace
