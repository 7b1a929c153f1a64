/*
 * Implements the reader that natives use for their arguments and results, plus helpers that
 * register rows of natives, integer constants and null handles. Each read goes through Read or
 * Error. Both clear m_ok, and Error raises only while m_ok is still true, so a native can read
 * everything and check once. The registration helpers process every row even after one fails, and
 * they restore the stack top they found. Each Return method pushes one value and returns 1, or
 * returns Fail when the push fails.
 */
#include "script/script_args.h"

#include <cassert>

#include "core/float_util.h"
#include "core/zstring.h"
#include "script/script_api.h"
#include "script/script_object.h"
#include "script/squirrel_object.h"
#include "script/squirrel_vm.h"
#include "script/value_classes.h"

bool RegisterScriptNatives(HSQUIRRELVM vm, const ScriptNative* rows, size_t count) {
    bool ok = true;
    for (size_t i = 0; i < count; ++i)
        ok = RegisterScriptFunction(vm, rows[i].function, rows[i].name, rows[i].typeMask) && ok;
    return ok;
}

SQInteger ScriptDoNothing(HSQUIRRELVM /*vm*/) {
    return 0;
}

bool RegisterScriptConstants(HSQUIRRELVM vm, const ScriptIntConstant* rows, size_t count) {
    bool ok = true;
    // Saving the top and restoring it at the end drops the root table, whatever each sq_newslot
    // did.
    SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    for (size_t i = 0; i < count; ++i) {
        sq_pushstring(vm, rows[i].name, -1);
        sq_pushinteger(vm, rows[i].value);
        // Index -3 is the root table, under the name and the value that sq_newslot consumes.
        ok = SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse)) && ok;
    }
    sq_settop(vm, top);
    return ok;
}

bool RegisterScriptNullHandle(HSQUIRRELVM vm, const char* name, i32 kind) {
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    // The handle holds no object and is not owned. When the push fails, no slot is made and the
    // restored top drops the pushed name.
    const bool ok = PushScriptObject(vm, nullptr, kind, false) && SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
    sq_settop(vm, top);
    return ok;
}

// Arguments sit above the hidden environment at stack index 1.
static SQInteger StackIndex(int position) {
    // Position 1, the first argument, is stack index 2.
    return SQInteger(position) + 1;
}

bool GetFittingInteger(HSQUIRRELVM vm, SQInteger index, SQInteger& out) {
    const SQObjectType type = sq_gettype(vm, index);
    if (type == OT_INTEGER) return SQ_SUCCEEDED(sq_getinteger(vm, index, &out));
    SQFloat value = 0;
    // Truncation toward zero: 3.9 gives 3 and -3.9 gives -3. On refusal, out is left untouched.
    if (type != OT_FLOAT || SQ_FAILED(sq_getfloat(vm, index, &value)) || !FitsInt32(value)) return false;
    out = SQInteger(value);
    return true;
}

SQInteger ScriptArgs::OutOfRange(int position) {
    zString text;
    text.Format("parameter %d is out of range", position);
    return Error(text);
}

SQInteger ScriptArgs::Error(const char* text) {
    // Only the first error is raised, so a later failure never hides the one the script should
    // see.
    if (m_ok) sq_throwerror(m_vm, text);
    m_ok = false;
    return Fail();
}

const std::atomic<bool>* ScriptArgs::StopFlag() const {
    const zSquirrelVM* owner = zSquirrelVM::FromHandle(m_vm);
    return owner ? owner->GetStopFlag() : nullptr;
}

bool ScriptArgs::StopRequested() const {
    const std::atomic<bool>* flag = StopFlag();
    return flag && flag->load(std::memory_order_relaxed);
}

SQInteger ScriptArgs::Stopped() {
    // The assert checks only in debug builds. Release builds raise "script stopped" regardless.
    assert(StopRequested());
    return Error("script stopped");
}

bool ScriptArgs::Read(bool succeeded) {
    if (!succeeded) m_ok = false;
    return succeeded;
}

SQInteger ScriptArgs::Count() const {
    // A call with two arguments has top 3: the environment plus two, so Count is 2.
    return sq_gettop(m_vm) - 1;
}

SQObjectType ScriptArgs::Type(int position) const {
    // Positions outside 1..Count report OT_NULL without touching the stack.
    if (position < 1 || position > Count()) return OT_NULL;
    return sq_gettype(m_vm, StackIndex(position));
}

SQInteger ScriptArgs::Integer(int position) {
    SQInteger value = 0;
    if (!m_ok) return 0;
    if (Type(position) == OT_FLOAT) {
        // OutOfRange clears m_ok itself, and value is still 0 because GetFittingInteger writes
        // only on success.
        if (!GetFittingInteger(m_vm, StackIndex(position), value)) OutOfRange(position);
        return value;
    }
    if (!Read(SQ_SUCCEEDED(sq_getinteger(m_vm, StackIndex(position), &value)))) return 0;
    return value;
}

SQFloat ScriptArgs::Number(int position) {
    SQFloat value = 0;
    if (m_ok && !Read(SQ_SUCCEEDED(sq_getfloat(m_vm, StackIndex(position), &value)))) return 0;
    return value;
}

bool ScriptArgs::Bool(int position) {
    SQBool value = SQFalse;
    if (m_ok && !Read(SQ_SUCCEEDED(sq_getbool(m_vm, StackIndex(position), &value)))) return false;
    return value != SQFalse;
}

const char* ScriptArgs::String(int position) {
    const SQChar* value = nullptr;
    // A successful read that yields a null pointer also returns "", but it leaves m_ok set.
    if (!m_ok || !Read(SQ_SUCCEEDED(sq_getstring(m_vm, StackIndex(position), &value))) || !value) return "";
    return value;
}

zVector ScriptArgs::Vector(int position) {
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The floats start at zero and go to zVector whether the read succeeded or not.
    if (m_ok) Read(GetVectorArgument(m_vm, StackIndex(position), values));
    return zVector(values[0], values[1], values[2], values[3]);
}

void ScriptArgs::UV(int position, float out[2]) {
    out[0] = out[1] = 0.0f;
    // On a failed read, whatever the getter left in out is replaced by zeros.
    if (m_ok && !Read(GetUVArgument(m_vm, StackIndex(position), out))) out[0] = out[1] = 0.0f;
}

void ScriptArgs::Rect(int position, i32 out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = 0;
    if (m_ok && !Read(GetRectArgument(m_vm, StackIndex(position), out)))
        for (int i = 0; i < 4; ++i)
            out[i] = 0;
}

void* ScriptArgs::FetchObject(int position, i32 kind, const char* nullText) {
    if (!m_ok) return nullptr;
    void* object = nullptr;
    if (!Read(FetchScriptObject(m_vm, StackIndex(position), &object, kind))) return nullptr;
    // A non-empty nullText makes an empty handle an error. ObjectOrNull passes null, so it gets
    // null back with m_ok still set.
    if (!object && nullText) Error(nullText);
    return object;
}

i32 ScriptArgs::Kind(int position) const {
    i32 kind = 0;
    // The kind read drops the library's last error: after a failed read it
    // would drop the error the script must see.
    if (!m_ok || position < 1 || position > Count() || !GetScriptObjectKind(m_vm, StackIndex(position), kind))
        return -1;
    return kind;
}

SQInteger ScriptArgs::Return(SQInteger value) {
    return zScriptStack(m_vm).ReturnInt(value);
}

SQInteger ScriptArgs::Return(SQFloat value) {
    return zScriptStack(m_vm).ReturnFloat(value);
}

SQInteger ScriptArgs::Return(bool value) {
    return zScriptStack(m_vm).ReturnBool(value);
}

SQInteger ScriptArgs::Return(const char* text) {
    // A null text is pushed as an empty string, and length -1 pushes up to the terminator.
    sq_pushstring(m_vm, text ? text : "", -1);
    return 1;
}

SQInteger ScriptArgs::Return(const zString& text) {
    return Return(static_cast<const char*>(text));
}

SQInteger ScriptArgs::ReturnObject(void* object, i32 kind) {
    return PushScriptObject(m_vm, object, kind, false) ? 1 : Fail();
}

SQInteger ScriptArgs::ReturnOwnedObject(void* object, i32 kind) {
    return PushScriptObject(m_vm, object, kind, true) ? 1 : Fail();
}

SQInteger ScriptArgs::ReturnVector(const zVector& value) {
    return PushVector(m_vm, value.x, value.y, value.z, value.w) ? 1 : Fail();
}

SQInteger ScriptArgs::ReturnUV(float u, float v) {
    // Unlike the other result pushers, a failed UV push raises its own text through Error.
    return PushUVInstance(m_vm, u, v) ? 1 : Error("Failed to create UV instance.");
}

SQInteger ScriptArgs::ReturnMinMax(const zMinMax& bounds) {
    return PushMinMaxValue(m_vm, bounds) ? 1 : Fail();
}

SQInteger ScriptArgs::ReturnRect(i32 sx, i32 sy, i32 ex, i32 ey) {
    return PushRectValue(m_vm, sx, sy, ex, ey) ? 1 : Fail();
}
