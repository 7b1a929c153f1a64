// Object: the geometry an object item shows, the bone items that skin it and
// the skin motion the script selects.
#include "render/geometry.h"
#include "scene/item.h"
#include "scene/object.h"
#include "scriptapi/item_handles.h"
#include "scriptapi/script_api_groups.h"

namespace {

// Every Object native reads its handle at position 1 through this helper, as the object part of an
// item handle of kind ScriptKindObject.
zObject* ObjectArgument(ScriptArgs& args) {
    return ItemPartArgument<zObject>(args, 1, ScriptKindObject);
}

// An item that is not an object gives an empty Object handle and a notice,
// not an error.
SQInteger ItemCastToObject(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zMItem* item = args.Object<zMItem>(1, ScriptKindItem);
    if (!args) return args.Fail();
    // A match returns the same item under the Object kind, so the new handle refers to that item
    // rather than to a copy.
    if (item->GetKind() == ManagedKindObject) return args.ReturnObject(item, ScriptKindObject);
    GetLog() << "[!] Incorrect cast, item is not an object.\n";
    return args.ReturnObject(nullptr, ScriptKindObject);
}

SQInteger ObjectSetGeometry(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    zGeometry* geometry = args.Object<zGeometry>(2, ScriptKindGeometry);
    if (!args) return args.Fail();
    // The geometry is set up before the object takes it, so the object never holds geometry that
    // has not been set up.
    geometry->Setup();
    object->SetGeometry(geometry, true);
    return args.None();
}

SQInteger ObjectGetGeometry(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    // Only the object argument is read here, so a null object is the failure case checked.
    if (!object) return args.Fail();
    return args.ReturnObject(object->GetGeometry(), ScriptKindGeometry);
}

SQInteger ObjectSkinGetItemCount(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    if (!object) return args.Fail();
    return args.Return(object->GetBoneCount());
}

// An empty slot, or an index past the bones, gives an empty Item handle.
SQInteger ObjectSkinGetItem(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    const SQInteger index = args.Integer(2);
    if (!args) return args.Fail();
    // A negative index is turned into a null bone before the u32 cast, because -1 would otherwise
    // become 4294967295; GetBone then never sees it.
    zItem* bone = index >= 0 ? object->GetBone(u32(index)) : nullptr;
    return args.ReturnObject(zItem::GetManagedItem(bone), ScriptKindItem);
}

SQInteger ObjectSkinSetItem(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    const SQInteger index = args.Integer(2);
    zMItem* bone = args.Object<zMItem>(3, ScriptKindItem);
    if (!args) return args.Fail();
    // A negative index and a false SetBone both give the same script error; the bone slot receives
    // the handle's underlying zItem, not the managed wrapper.
    if (index < 0 || !object->SetBone(u32(index), bone->GetItem())) return args.Error("Bone index out of range");
    return args.None();
}

SQInteger ObjectSetSkinMotion(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    const char* name = args.String(2);
    if (!args) return args.Fail();
    object->SetSkinMotion(name);
    return args.None();
}

SQInteger ObjectSetSkinMotionClockScale(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    const f32 scale = args.Number(2);
    if (!args) return args.Fail();
    // The scale is not clamped here, so zero or negative values reach SetSkinClockScale unchanged.
    object->SetSkinClockScale(scale);
    return args.None();
}

SQInteger ObjectStopAllSkinMotion(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zObject* object = ObjectArgument(args);
    if (!args) return args.Fail();
    object->StopAllSkinMotion();
    return args.None();
}

// Each entry binds a script name to a native and its Squirrel type mask, which is checked before
// the native runs: '.' accepts any first parameter, 'x' an instance, 'i' an integer, 's' a string
// and 'f' a float; ObjectGetItem uses the shared ItemPartGetItem template.
const ScriptNative g_objectNatives[] = {
    {"ObjectGetItem", ".x", ItemPartGetItem<ScriptKindObject>},
    {"ItemCastToObject", ".x", ItemCastToObject},
    {"ObjectSetGeometry", ".xx", ObjectSetGeometry},
    {"ObjectGetGeometry", ".x", ObjectGetGeometry},
    {"ObjectSkinGetItemCount", ".x", ObjectSkinGetItemCount},
    {"ObjectSkinGetItem", ".xi", ObjectSkinGetItem},
    {"ObjectSkinSetItem", ".xix", ObjectSkinSetItem},
    {"ObjectSetSkinMotion", ".xs", ObjectSetSkinMotion},
    {"ObjectSetSkinMotionClockScale", ".xf", ObjectSetSkinMotionClockScale},
    {"ObjectStopAllSkinMotion", ".x", ObjectStopAllSkinMotion},
};

} // namespace

// The result is whatever RegisterScriptNatives reports for the table.
bool RegisterObjectScriptApi(HSQUIRRELVM vm) {
    return RegisterScriptNatives(vm, g_objectNatives);
}
