/*
 * Keeps the records behind script CObject handles and the registry that links every record of one
 * engine object into a chain, guarded by one mutex. Creating a record links it and, for texture,
 * geometry and material kinds, takes a reference on the resource. Destroying a record unlinks it,
 * drops that reference and, when owned, destroys the object with the destroyer for its kind.
 * Invalidation walks an object's chain and empties every handle at once, so scripts holding them
 * see a deleted kind with no object. The push functions wrap a new record in a CObject instance
 * whose release hook deletes it; the CObject methods read that record back.
 */
#include "script/script_object.h"

#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/log.h"
#include "core/mutex.h"
#include "core/work_count.h"
#include "markup/metafile.h"
#include "picture/picture.h"
#include "render/geometry.h"
#include "render/material.h"
#include "render/texture.h"
#include "script/script_kind.h"
#include "script/squirrel_object.h"
#include "script/squirrel_vm.h"

namespace {

zMutex& RegistryMutex() {
    // Allocated and never freed, so records released during static destruction still find a usable
    // mutex.
    static zMutex* mutex = new zMutex;
    return *mutex;
}

// The first record of each object's chain; records holding no object are
// counted only.
struct RecordRegistry {
    // Maps each object to the newest record of its chain; the rest follow through nextOfObject.
    std::unordered_map<const void*, zCObject*> firstByObject;
    u32 count = 0;
};

RecordRegistry& Registry() {
    static RecordRegistry* registry = new RecordRegistry;
    return *registry;
}

// Links a record into its object's chain; false when the index cannot grow.
bool LinkRecord(zCObject* record) {
    RecordRegistry& registry = Registry();
    if (record->object) {
        try {
            // The first record of an object is inserted as is, and any later one is prepended.
            // Example: A and then B give a map entry of B, B.next = A and A.previous = B.
            auto [first, added] = registry.firstByObject.try_emplace(record->object, record);
            if (!added) {
                record->nextOfObject = first->second;
                first->second->previousOfObject = record;
                first->second = record;
            }
        } catch (const std::bad_alloc&) {
            // A record that cannot be indexed is not counted, and registered stays false, so its
            // destructor skips the unlink.
            return false;
        }
    }
    ++registry.count;
    return true;
}

void UnlinkRecord(zCObject* record) {
    RecordRegistry& registry = Registry();
    if (record->object) {
        // Not the head: it is spliced out of the middle or tail.
        if (record->previousOfObject) {
            record->previousOfObject->nextOfObject = record->nextOfObject;
        } else if (record->nextOfObject) {
            // The head with followers passes the map entry on to its next record.
            registry.firstByObject[record->object] = record->nextOfObject;
        } else {
            // The only record of its object removes the map entry.
            registry.firstByObject.erase(record->object);
        }
        if (record->nextOfObject) record->nextOfObject->previousOfObject = record->previousOfObject;
        record->previousOfObject = nullptr;
        record->nextOfObject = nullptr;
    }
    // Every registered record is counted, including those holding no object.
    --registry.count;
}

void DestroyPicture(void* object) {
    delete static_cast<zPicture*>(object);
}
void DestroyMetafile(void* object) {
    zMetafile* document = static_cast<zMetafile*>(object);
    // Handles to the document and to each of its tags are emptied before deletion, so none keeps a
    // pointer to freed memory.
    InvalidateScriptRecords(document);
    InvalidateMetaTagScriptRecords(*document);
    delete document;
}

// Zero-initialised: a kind with nothing set has no destroyer, apart from the defaults for picture
// and metafile.
ScriptObjectDestroyer g_destroyers[ScriptKindCount] = {};

ScriptObjectDestroyer DestroyerOf(i32 kind) {
    // A destroyer set for the kind takes precedence over the built-in default.
    if (kind == ScriptKindPicture) return g_destroyers[kind] ? g_destroyers[kind] : DestroyPicture;
    if (kind == ScriptKindMetafile) return g_destroyers[kind] ? g_destroyers[kind] : DestroyMetafile;
    // Kinds outside the table get no destroyer, and the record's destructor then only logs.
    return kind >= 0 && kind < ScriptKindCount ? g_destroyers[kind] : nullptr;
}

// Kinds whose records hold a reference on their resource.
zSharedObject* SharedResource(i32 kind, void* object) {
    if (!object) return nullptr;
    switch (kind) {
    case ScriptKindTexture:
        return static_cast<zTexture*>(object);
    case ScriptKindGeometry:
        return static_cast<zGeometry*>(object);
    case ScriptKindMaterial:
        return static_cast<zMaterial*>(object);
    default:
        return nullptr;
    }
}

const SQUserPointer CObjectTag = const_cast<ScriptClassDescriptor*>(&g_CObjectClass);

} // namespace

zCObject::zCObject(i32 kind, void* object, bool owned)
    : owned(owned ? 1 : 0), registered(false), kind(kind), object(object), previousOfObject(nullptr),
      nextOfObject(nullptr) {
    zScopedLock lock(RegistryMutex());
    // The reference is taken under the lock, before linking, and is dropped in the destructor.
    if (zSharedObject* shared = SharedResource(kind, object)) shared->AddRef();
    // When linking fails, registered is false and the push functions refuse the record.
    registered = LinkRecord(this);
}

zCObject::~zCObject() {
    i32 lastKind;
    void* lastObject;
    {
        zScopedLock lock(RegistryMutex());
        if (registered) UnlinkRecord(this);
        registered = false;
        lastKind = kind;
        lastObject = object;
        // The object is cleared under the lock. A record that was invalidated already has no
        // object, so it returns at the next check without a release or a destroy.
        object = nullptr;
    }
    if (!lastObject) return;
    // Outside the lock: destruction may run script callbacks that make or
    // drop handles.
    if (zSharedObject* shared = SharedResource(lastKind, lastObject)) shared->Release();
    // A record that is not owned leaves its object to whoever owns it.
    if (!owned) return;
    if (ScriptObjectDestroyer destroy = DestroyerOf(lastKind)) {
        destroy(lastObject);
    } else {
        GetLog() << "[!] Type " << ScriptObjectKindName(lastKind)
                 << " lifetime should not be managed by the VM.\n";
    }
}

void SetScriptObjectDestroyer(i32 kind, ScriptObjectDestroyer destroyer) {
    // Kinds outside the table are ignored.
    if (kind >= 0 && kind < ScriptKindCount) g_destroyers[kind] = destroyer;
}

u32 GetScriptObjectCount() {
    zScopedLock lock(RegistryMutex());
    return Registry().count;
}

namespace {

// Every record of the object becomes kind 1 with no object; the caller
// holds the registry mutex.
u32 InvalidateChain(const void* object) {
    RecordRegistry& registry = Registry();
    auto first = registry.firstByObject.find(object);
    if (first == registry.firstByObject.end()) return 0;
    u32 count = 0;
    for (zCObject* record = first->second; record;) {
        // One unit of handle work is counted for each record emptied.
        CountWork(WorkScriptHandles, 1);
        zCObject* next = record->nextOfObject;
        // A resource record keeps no reference to a dead object.
        record->kind = ScriptKindDeleted;
        record->object = nullptr;
        record->previousOfObject = nullptr;
        record->nextOfObject = nullptr;
        record = next;
        ++count;
    }
    // The whole chain is gone, so the map entry goes too; a later record of the same object starts
    // a new chain.
    registry.firstByObject.erase(first);
    return count;
}

} // namespace

u32 InvalidateScriptRecords(void* object) {
    if (!object) return 0;
    zScopedLock lock(RegistryMutex());
    return InvalidateChain(object);
}

u32 InvalidateScriptRecords(const std::unordered_set<const void*>& objects) {
    zScopedLock lock(RegistryMutex());
    u32 count = 0;
    for (const void* object : objects) {
        // Null entries are skipped, and all the chains are emptied under one lock.
        if (object) count += InvalidateChain(object);
    }
    return count;
}

u32 InvalidateMetaTagScriptRecords(const zMetafile& document) {
    std::unordered_set<const void*> tags;
    std::vector<const zLinkedListEntry*> pending;
    // Depth first without recursion: scripts may nest tags without limit.
    for (const zLinkedListEntry* root = document.GetRoots().GetHead(); root; root = root->GetNext())
        pending.push_back(root);
    while (!pending.empty()) {
        // Every entry in the roots and child lists is treated as a zMetaTag.
        const zMetaTag* tag = static_cast<const zMetaTag*>(pending.back());
        pending.pop_back();
        // The set collects each tag of the tree once, and they are invalidated together below.
        tags.insert(tag);
        for (const zLinkedListEntry* child = tag->GetChildren().GetHead(); child; child = child->GetNext())
            pending.push_back(child);
    }
    return InvalidateScriptRecords(tags);
}

SQInteger ReleaseScriptObject(SQUserPointer record, SQInteger /*size*/) {
    delete static_cast<zCObject*>(record);
    // The release hook owns the record: deleting it unlinks it and may release or destroy the
    // object.
    return 1;
}

namespace {

// Pushes a CObject instance for a record made by the caller; destroys the
// record when that fails.
bool PushRecord(HSQUIRRELVM vm, zCObject* record) {
    // A record that failed to register is refused. On success, the instance keeps the record and
    // its hook deletes it later.
    if (record && record->registered &&
        CreateScriptClassInstance(vm, g_CObjectClass.className, record, ReleaseScriptObject))
        return true;
    GetLog() << "[!] Could not allocate C Object.\n";
    // Deleting runs the destructor, so a failed push of an owned object destroys that object too.
    delete record;
    return false;
}

} // namespace

bool PushScriptObject(HSQUIRRELVM vm, void* object, i32 kind, bool owned) {
    return PushRecord(vm, new (std::nothrow) zCObject(kind, object, owned));
}

bool PushScriptObjectCopy(HSQUIRRELVM vm, const zCObject* record) {
    if (!record) return false;
    // The copy shares the kind and object but is never owned, so only the original's record can
    // destroy the object.
    return PushRecord(vm, new (std::nothrow) zCObject(record->kind, record->object, false));
}

SquirrelObject MakeScriptObjectCopy(HSQUIRRELVM vm, const zCObject* record) {
    SquirrelObject copy(vm);
    if (PushScriptObjectCopy(vm, record)) {
        // The value is captured from the stack and popped, leaving the stack as it was. A failed
        // push returns an empty object.
        copy.SetFromStack(-1);
        sq_pop(vm, 1);
    }
    return copy;
}

SQInteger BindScriptObject(HSQUIRRELVM vm, zCObject* record) {
    SQUserPointer previous = nullptr;
    // Another class's instance keeps its own block and hook (the constructor
    // called on it through call()), and a value that is no instance has none.
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &previous, CObjectTag))) {
        delete record;
        return sq_throwerror(vm, "Invalid instance type");
    }
    if (previous && previous != record) {
        // The hook and pointer are cleared before the delete, so the instance never holds or
        // releases the freed record.
        sq_setreleasehook(vm, 1, nullptr);
        sq_setinstanceup(vm, 1, nullptr);
        delete static_cast<zCObject*>(previous);
    }
    // Reached also when previous is the same record; the hook is then set again.
    sq_setinstanceup(vm, 1, record);
    sq_setreleasehook(vm, 1, ReleaseScriptObject);
    return 1;
}

bool PushScriptVariant(HSQUIRRELVM vm, const zScriptValue& value) {
    // Variants of float, bool, int and string types are pushed. Any other kind pushes nothing and
    // returns false.
    switch (value.GetKind()) {
    case ScriptValueVariant: {
        const zVariant& variant = value.GetVariant();
        switch (variant.GetType()) {
        case VariantFloat: {
            f32 number = 0;
            variant.GetFloat(number);
            sq_pushfloat(vm, number);
            return true;
        }
        case VariantBool: {
            bool flag = false;
            variant.GetBool(flag);
            sq_pushbool(vm, flag ? SQTrue : SQFalse);
            return true;
        }
        case VariantInt: {
            i32 number = 0;
            variant.GetInt(number);
            sq_pushinteger(vm, number);
            return true;
        }
        case VariantString: {
            const zString& text = variant.GetStringValue();
            // A null buffer pushes an empty string; otherwise the stored length is used.
            sq_pushstring(vm, text.CStr() ? text.CStr() : "", (SQInteger)text.GetLength());
            return true;
        }
        default:
            return false;
        }
    }
    case ScriptValueObject: {
        auto* holder = dynamic_cast<zSquirrelObject*>(value.GetObject());
        zSquirrelVM* owner = holder ? holder->GetOwner() : nullptr;
        // Objects held by another VM, or not held as Squirrel objects, are refused.
        if (!owner || owner != zSquirrelVM::FromHandle(vm)) return false;
        sq_pushobject(vm, holder->GetHandle());
        return true;
    }
    case ScriptValueNative:
        // Native values become unowned handles whose kind is the value's type id.
        return PushScriptObject(vm, value.GetNative(), (i32)value.GetTypeId(), false);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- CObject

zCObject* GetScriptObjectRecord(HSQUIRRELVM vm, SQInteger index) {
    SQUserPointer record = nullptr;
    // Both failures raise an error and return null; callers then return SQ_ERROR.
    if (SQ_FAILED(sq_getinstanceup(vm, index, &record, CObjectTag))) {
        sq_throwerror(vm, "Invalid instance type");
        return nullptr;
    }
    if (!record) {
        sq_throwerror(vm, "Internal failure");
        return nullptr;
    }
    return static_cast<zCObject*>(record);
}

namespace {

// A method of this alone: push(vm, record) pushes its one result.
template <typename Push> SQInteger ThisMethod(HSQUIRRELVM vm, Push push) {
    zCObject* self = GetScriptObjectRecord(vm, 1);
    if (!self) return SQ_ERROR;
    // push must add exactly one value, matching the 1 returned.
    push(vm, *self);
    return 1;
}

SQInteger CObjectTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "CObject", -1);
    return 1;
}

// A second call on a live handle (g_engine.constructor(), also through
// call/acall) leaves its record as it is.
SQInteger CObjectConstructor(HSQUIRRELVM vm) {
    SQUserPointer current = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &current, CObjectTag))) return sq_throwerror(vm, "Invalid instance type");
    // Returning 0 leaves the existing record and its object unchanged.
    if (current) return 0;
    // A freshly constructed CObject has the undefined kind and no object.
    auto* record = new (std::nothrow) zCObject(ScriptKindUndefined, nullptr, false);
    if (!record || !record->registered) {
        delete record;
        return sq_throwerror(vm, "Could not allocate C Object.");
    }
    return BindScriptObject(vm, record);
}

SQInteger CObjectCompare(HSQUIRRELVM vm) {
    zCObject* self = GetScriptObjectRecord(vm, 1);
    // The second record is read only when the first succeeded, so at most one error is raised.
    zCObject* other = self ? GetScriptObjectRecord(vm, 2) : nullptr;
    if (!other) return SQ_ERROR;
    // Handles match when they hold the same object pointer, whatever their kinds. Two empty
    // handles match.
    sq_pushbool(vm, self->object == other->object ? SQTrue : SQFalse);
    return 1;
}

SQInteger CObjectIsValid(HSQUIRRELVM vm) {
    return ThisMethod(
        vm, [](HSQUIRRELVM v, const zCObject& self) { sq_pushbool(v, self.object ? SQTrue : SQFalse); });
}

SQInteger CObjectIsNull(HSQUIRRELVM vm) {
    return ThisMethod(
        vm, [](HSQUIRRELVM v, const zCObject& self) { sq_pushbool(v, self.object ? SQFalse : SQTrue); });
}

SQInteger CObjectType(HSQUIRRELVM vm) {
    return ThisMethod(vm, [](HSQUIRRELVM v, const zCObject& self) { sq_pushinteger(v, self.kind); });
}

// The all-null row ends the table.
const ScriptMethodEntry g_CObjectMethods[] = {
    {"_typeof", CObjectTypeOf, 1, nullptr}, {"constructor", CObjectConstructor, -1, "."},
    {"_cmp", CObjectCompare, 2, ".xx"},     {"isValid", CObjectIsValid, 1, "."},
    {"isNull", CObjectIsNull, 1, "."},      {"type", CObjectType, 1, "."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// Its address, as CObjectTag, is the type tag checked on each instance access above.
const ScriptClassDescriptor g_CObjectClass = {"CObject", nullptr, g_CObjectMethods};
