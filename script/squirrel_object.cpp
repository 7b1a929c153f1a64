/*
 * Wraps a Squirrel object handle in SquirrelObject, which holds one VM reference to the object
 * while it keeps it and releases it when the handle is replaced or destroyed. It adds typed reads,
 * keyed get and set, cloning, delegates, attributes and iteration on top of the raw stack API. The
 * methods that push onto the VM stack, apart from BeginIteration, are bracketed by StackRestore,
 * which records the top on entry and restores it on exit, so callers find the stack unchanged
 * whether a call succeeds or fails. BeginIteration leaves its values pushed and must be paired
 * with EndIteration. zScriptStack reads the arguments of a native call by index and pushes one
 * return value per Return call.
 */
#include "script/squirrel_object.h"

#include "core/float_util.h"

namespace {

// IsNumeric tests the object's type tag against this mask.
constexpr unsigned NumericBit = 0x04000000;

// Restores the stack top recorded at construction when it goes out of scope, discarding everything
// pushed in between, including on early returns. It does nothing without a VM.
struct StackRestore {
    explicit StackRestore(HSQUIRRELVM vm) : vm(vm), top(vm ? sq_gettop(vm) : 0) {}
    ~StackRestore() {
        if (vm) sq_settop(vm, top);
    }
    HSQUIRRELVM vm;
    SQInteger top;
};

} // namespace

// Starts as a null handle holding no reference.
SquirrelObject::SquirrelObject(HSQUIRRELVM vm) : m_vm(vm) {
    sq_resetobject(&m_object);
}

SquirrelObject::SquirrelObject(HSQUIRRELVM vm, const HSQOBJECT& handle) : m_vm(vm) {
    sq_resetobject(&m_object);
    Hold(handle);
}

// Shares the other object's VM and takes its own reference, so both copies can be destroyed
// independently.
SquirrelObject::SquirrelObject(const SquirrelObject& other) : m_vm(other.m_vm) {
    sq_resetobject(&m_object);
    Hold(other.m_object);
}

SquirrelObject::~SquirrelObject() {
    Drop();
}

void SquirrelObject::Hold(const HSQOBJECT& object) {
    HSQOBJECT taken = object;
    // Referenced before the old one goes: the two may be the same object.
    if (m_vm) sq_addref(m_vm, &taken);
    Drop();
    m_object = taken;
}

void SquirrelObject::Drop() {
    // Without a VM no reference was ever taken, so only the handle is reset.
    if (m_vm) sq_release(m_vm, &m_object);
    sq_resetobject(&m_object);
}

SquirrelObject& SquirrelObject::operator=(const SquirrelObject& other) {
    if (this != &other) Hold(other.m_object);
    return *this;
}

// The integer is pushed, stored through SetFromStack and popped again; with no VM the object is
// left unchanged.
SquirrelObject& SquirrelObject::operator=(SQInteger value) {
    if (!m_vm) return *this;
    sq_pushinteger(m_vm, value);
    SetFromStack(-1);
    sq_pop(m_vm, 1);
    return *this;
}

void SquirrelObject::SetFromStack(SQInteger index) {
    if (!m_vm) return;
    HSQOBJECT object;
    sq_resetobject(&object);
    // If the stack slot cannot be read, the currently held object is kept.
    if (SQ_FAILED(sq_getstackobj(m_vm, index, &object))) return;
    Hold(object);
}

bool SquirrelObject::IsNull() const {
    return m_object._type == OT_NULL;
}
bool SquirrelObject::IsNumeric() const {
    return ((unsigned)m_object._type & NumericBit) != 0;
}

const SQChar* SquirrelObject::ToString() const {
    // Null for every type except strings; numbers are not converted.
    return m_object._type == OT_STRING ? sq_objtostring(&m_object) : nullptr;
}

SQInteger SquirrelObject::ToInteger() const {
    if (m_object._type == OT_INTEGER) return m_object._unVal.nInteger;
    // Floats are converted through SaturatingTruncate; other types give 0.
    if (m_object._type == OT_FLOAT) return SaturatingTruncate(m_object._unVal.fFloat);
    return 0;
}

SQFloat SquirrelObject::ToFloat() const {
    if (m_object._type == OT_FLOAT) return m_object._unVal.fFloat;
    if (m_object._type == OT_INTEGER) return (SQFloat)m_object._unVal.nInteger;
    return 0.0f;
}

bool SquirrelObject::ToBool() const {
    // Reads the raw value field whatever the type, so any nonzero payload counts as true.
    return m_object._unVal.raw != 0;
}

SQInteger SquirrelObject::GetSize() const {
    if (!m_vm) return 0;
    switch (m_object._type) {
    case OT_ARRAY:
    case OT_TABLE:
    // sq_getsize is evaluated before restore is destroyed, so the size is read first and the
    // pushed object is popped afterwards.
    case OT_STRING: {
        StackRestore restore(m_vm);
        sq_pushobject(m_vm, m_object);
        return sq_getsize(m_vm, -1);
    }
    default:
        return 0;
    }
}

SquirrelObject SquirrelObject::Clone() const {
    SquirrelObject copy(m_vm);
    // The copy stays null for any other type and when cloning fails; only tables and arrays are
    // cloned.
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_ARRAY)) return copy;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    if (SQ_SUCCEEDED(sq_clone(m_vm, -1))) copy.SetFromStack(-1);
    return copy;
}

SquirrelObject SquirrelObject::GetDelegate() const {
    SquirrelObject result(m_vm);
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_USERDATA)) return result;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    // sq_getdelegate pushes the delegate on success, which SetFromStack then takes a reference to.
    if (SQ_SUCCEEDED(sq_getdelegate(m_vm, -1))) result.SetFromStack(-1);
    return result;
}

bool SquirrelObject::SetDelegate(const SquirrelObject& delegate) {
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_USERDATA)) return false;
    // Only a table or null is accepted as the new delegate.
    if (delegate.m_object._type != OT_TABLE && delegate.m_object._type != OT_NULL) return false;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    sq_pushobject(m_vm, delegate.m_object);
    return SQ_SUCCEEDED(sq_setdelegate(m_vm, -2));
}

bool SquirrelObject::ArrayAppend(const SquirrelObject& value) {
    // Only arrays accept appends; the value is pushed after the array, so sq_arrayappend finds the
    // array at -2.
    if (!m_vm || m_object._type != OT_ARRAY) return false;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    sq_pushobject(m_vm, value.m_object);
    return SQ_SUCCEEDED(sq_arrayappend(m_vm, -2));
}

template <typename PushKey, typename PushValue>
bool SquirrelObject::SetWith(PushKey pushKey, PushValue pushValue) {
    if (!m_vm) return false;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    pushKey();
    pushValue();
    return SQ_SUCCEEDED(sq_set(m_vm, -3));
}

// Leaves the object, and on success the fetched value, on the stack. Every caller therefore
// creates a StackRestore first and reads the value at -1.
template <typename PushKey> bool SquirrelObject::GetWith(PushKey pushKey) const {
    if (!m_vm) return false;
    sq_pushobject(m_vm, m_object);
    pushKey();
    return SQ_SUCCEEDED(sq_get(m_vm, -2));
}

// Both key lambdas capture a variable named key from the enclosing method by reference and push it
// onto m_vm; the text key is pushed with length -1, measured up to its terminator.
#define SQ_INT_KEY [&] { sq_pushinteger(m_vm, key); }
#define SQ_TEXT_KEY [&] { sq_pushstring(m_vm, key, -1); }

bool SquirrelObject::SetValue(SQInteger key, const SquirrelObject& value) {
    return SetWith(SQ_INT_KEY, [&] { sq_pushobject(m_vm, value.m_object); });
}
bool SquirrelObject::SetValue(SQInteger key, SQInteger value) {
    return SetWith(SQ_INT_KEY, [&] { sq_pushinteger(m_vm, value); });
}
bool SquirrelObject::SetValue(SQInteger key, SQFloat value) {
    return SetWith(SQ_INT_KEY, [&] { sq_pushfloat(m_vm, value); });
}
bool SquirrelObject::SetValue(SQInteger key, const SQChar* value) {
    return SetWith(SQ_INT_KEY, [&] {
        // A null string is stored as a script null.
        if (value) {
            sq_pushstring(m_vm, value, -1);
        } else {
            sq_pushnull(m_vm);
        }
    });
}
bool SquirrelObject::SetValue(SQInteger key, bool value) {
    return SetWith(SQ_INT_KEY, [&] { sq_pushbool(m_vm, value ? SQTrue : SQFalse); });
}
bool SquirrelObject::SetValue(const SQChar* key, const SquirrelObject& value) {
    return key && SetWith(SQ_TEXT_KEY, [&] { sq_pushobject(m_vm, value.m_object); });
}
bool SquirrelObject::SetValue(const SQChar* key, SQInteger value) {
    return key && SetWith(SQ_TEXT_KEY, [&] { sq_pushinteger(m_vm, value); });
}
bool SquirrelObject::SetValue(const SQChar* key, SQFloat value) {
    return key && SetWith(SQ_TEXT_KEY, [&] { sq_pushfloat(m_vm, value); });
}
bool SquirrelObject::SetValue(const SQChar* key, bool value) {
    return key && SetWith(SQ_TEXT_KEY, [&] { sq_pushbool(m_vm, value ? SQTrue : SQFalse); });
}
bool SquirrelObject::SetValue(const SquirrelObject& key, const SquirrelObject& value) {
    return SetWith([&] { sq_pushobject(m_vm, key.m_object); }, [&] { sq_pushobject(m_vm, value.m_object); });
}

SquirrelObject SquirrelObject::GetValue(SQInteger key) const {
    // Stays a null object when the key is missing; without a VM, GetWith fails and the result
    // stays null.
    SquirrelObject result(m_vm);
    StackRestore restore(m_vm);
    if (GetWith(SQ_INT_KEY)) result.SetFromStack(-1);
    return result;
}

SquirrelObject SquirrelObject::GetValue(const SQChar* key) const {
    SquirrelObject result(m_vm);
    StackRestore restore(m_vm);
    if (key && GetWith(SQ_TEXT_KEY)) result.SetFromStack(-1);
    return result;
}

SQFloat SquirrelObject::GetFloat(SQInteger key) const {
    StackRestore restore(m_vm);
    SQFloat value = 0.0f;
    // A missing key, or a value sq_getfloat does not accept, leaves the result at 0.
    if (GetWith(SQ_INT_KEY)) sq_getfloat(m_vm, -1, &value);
    return value;
}

const SQChar* SquirrelObject::GetString(SQInteger key) const {
    StackRestore restore(m_vm);
    const SQChar* value = nullptr;
    // The pointer refers to the VM's string; this method makes no copy of it.
    if (GetWith(SQ_INT_KEY)) sq_getstring(m_vm, -1, &value);
    return value;
}

bool SquirrelObject::GetBool(SQInteger key) const {
    StackRestore restore(m_vm);
    SQBool value = SQFalse;
    if (GetWith(SQ_INT_KEY)) sq_getbool(m_vm, -1, &value);
    return value != SQFalse;
}

SQFloat SquirrelObject::GetFloat(const SQChar* key) const {
    StackRestore restore(m_vm);
    SQFloat value = 0.0f;
    if (key && GetWith(SQ_TEXT_KEY)) sq_getfloat(m_vm, -1, &value);
    return value;
}

SQInteger SquirrelObject::GetInt(const SQChar* key) const {
    StackRestore restore(m_vm);
    SQInteger value = 0;
    if (key && GetWith(SQ_TEXT_KEY)) sq_getinteger(m_vm, -1, &value);
    return value;
}

const SQChar* SquirrelObject::GetString(const SQChar* key) const {
    StackRestore restore(m_vm);
    const SQChar* value = nullptr;
    if (key && GetWith(SQ_TEXT_KEY)) sq_getstring(m_vm, -1, &value);
    return value;
}

bool SquirrelObject::GetBool(const SQChar* key) const {
    StackRestore restore(m_vm);
    SQBool value = SQFalse;
    if (key && GetWith(SQ_TEXT_KEY)) sq_getbool(m_vm, -1, &value);
    return value != SQFalse;
}

bool SquirrelObject::Exists(SQInteger key) const {
    // Fetches the value only to test for success; restore discards it.
    StackRestore restore(m_vm);
    return GetWith(SQ_INT_KEY);
}

bool SquirrelObject::Exists(const SQChar* key) const {
    StackRestore restore(m_vm);
    return key && GetWith(SQ_TEXT_KEY);
}

#undef SQ_INT_KEY
#undef SQ_TEXT_KEY

SquirrelObject SquirrelObject::GetAttributes(const SQChar* key) const {
    SquirrelObject result(m_vm);
    if (!m_vm) return result;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    // A null key is pushed as a script null instead of a string.
    if (key) {
        sq_pushstring(m_vm, key, -1);
    } else {
        sq_pushnull(m_vm);
    }
    if (SQ_SUCCEEDED(sq_getattributes(m_vm, -2))) result.SetFromStack(-1);
    return result;
}

SQUserPointer SquirrelObject::GetInstanceUserPointer(SQUserPointer typeTag) const {
    // Any non-instance object gives null without touching the stack.
    if (!m_vm || m_object._type != OT_INSTANCE) return nullptr;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    SQUserPointer pointer = nullptr;
    // The library fills the pointer before it checks the tag.
    if (SQ_FAILED(sq_getinstanceup(m_vm, -1, &pointer, typeTag))) return nullptr;
    return pointer;
}

bool SquirrelObject::SetInstanceUserPointer(SQUserPointer pointer) {
    if (!m_vm || m_object._type != OT_INSTANCE) return false;
    StackRestore restore(m_vm);
    sq_pushobject(m_vm, m_object);
    // The result of sq_setinstanceup is not checked, so every instance yields true.
    sq_setinstanceup(m_vm, -1, pointer);
    return true;
}

bool SquirrelObject::BeginIteration() {
    if (!m_vm) return false;
    // Only tables, arrays and classes can be iterated; other types push nothing, so EndIteration
    // must not follow a false return.
    if (m_object._type != OT_TABLE && m_object._type != OT_ARRAY && m_object._type != OT_CLASS) return false;
    sq_pushobject(m_vm, m_object);
    // The null pushed above the object is the starting iterator; the stack now holds the object
    // and the iterator.
    sq_pushnull(m_vm);
    return true;
}

void SquirrelObject::EndIteration() {
    // Pops the two values BeginIteration pushed, so anything the caller left above them must
    // already be gone.
    if (m_vm) sq_pop(m_vm, 2);
}

// ---------------------------------------------------------------- zScriptStack

SQFloat zScriptStack::GetFloat(SQInteger index) const {
    SQFloat value = 0.0f;
    // An index outside the range InRange accepts, or a failed read, gives 0.
    if (InRange(index)) sq_getfloat(m_vm, index, &value);
    return value;
}

SQInteger zScriptStack::GetInt(SQInteger index) const {
    SQInteger value = 0;
    if (InRange(index)) sq_getinteger(m_vm, index, &value);
    return value;
}

const SQChar* zScriptStack::GetString(SQInteger index) const {
    const SQChar* value = nullptr;
    if (InRange(index)) sq_getstring(m_vm, index, &value);
    return value;
}

bool zScriptStack::GetBool(SQInteger index) const {
    SQBool value = SQFalse;
    // An out-of-range index or a value sq_getbool refuses gives false.
    if (!InRange(index) || SQ_FAILED(sq_getbool(m_vm, index, &value))) return false;
    return value != SQFalse;
}

SQInteger zScriptStack::GetType(SQInteger index) const {
    // An out-of-range index gives -1.
    return InRange(index) ? sq_gettype(m_vm, index) : -1;
}

SQInteger zScriptStack::ReturnFloat(SQFloat value) {
    // Each Return helper pushes exactly one value and returns 1 as the count of values the native
    // call returns.
    sq_pushfloat(m_vm, value);
    return 1;
}

SQInteger zScriptStack::ReturnInt(SQInteger value) {
    sq_pushinteger(m_vm, value);
    return 1;
}

SQInteger zScriptStack::ReturnBool(bool value) {
    sq_pushbool(m_vm, value ? SQTrue : SQFalse);
    return 1;
}

SQInteger zScriptStack::ReturnString(const SQChar* text) {
    // A null text returns a script null.
    if (text) {
        sq_pushstring(m_vm, text, -1);
    } else {
        sq_pushnull(m_vm);
    }
    return 1;
}

SQInteger zScriptStack::ReturnObject(const SquirrelObject& object) {
    // Pushes the wrapped handle itself; the object keeps its own reference.
    sq_pushobject(m_vm, object.GetObjectHandle());
    return 1;
}
