/*
 * Runs a script unit's lifecycle. Setup includes the script file, calls the class by name to
 * obtain an owned instance and writes each stored parameter onto it; Prepare, PushArgument and
 * Call then forward an event call to the VM, with the owner as first argument. Parameters are held
 * as named variant copies in insertion order. Parse and Serialize move them, the script path and
 * the class name between the unit and a "ScriptUnit" tag tree. The scene and manager subclasses
 * extend Setup and Unload to cache and drop the instance's event closures, and the scene unit adds
 * a clamped start delay and a counter of skipped updates.
 */
#include "script/script_unit.h"

#include <cstdint>
#include <new>

#include "core/log.h"
#include "markup/meta_tag.h"
#include "markup/metafile.h"
#include "script/script_vm.h"

namespace {

// The only variant types a parameter may carry; both AddParameter and Parse reject the rest.
bool IsParameterType(u32 type) {
    return type == VariantFloat || type == VariantBool || type == VariantInt || type == VariantString;
}

// A new tag holding a copy of a parameter's value; null for other types.
zMetaTag* NewValueTag(const zVariant& value) {
    switch (value.GetType()) {
    case VariantFloat: return new (std::nothrow) zMetaTag("Value", value.GetRawFloat());
    case VariantBool: {
        bool flag = false;
        // If the read fails, the tag gets false.
        value.GetBool(flag);
        return new (std::nothrow) zMetaTag("Value", flag);
    }
    case VariantInt: return new (std::nothrow) zMetaTag("Value", value.GetRawInt());
    case VariantString: {
        const char* text = "";
        // If the read fails, the tag gets the empty literal rather than a null pointer.
        value.GetString(text);
        return new (std::nothrow) zMetaTag("Value", text);
    }
    default: return nullptr;
    }
}

} // namespace

zScriptUnit::zScriptUnit(zScriptVM* vm) : m_vm(vm) {}

zScriptUnit::~zScriptUnit() = default;

void zScriptUnit::SetOwner(void* owner, u32 kind) {
    m_owner = owner;
    m_ownerKind = kind;
}

// Either output may be null and is then skipped.
void zScriptUnit::GetOwner(void** owner, u32* kind) const {
    if (owner) *owner = m_owner;
    if (kind) *kind = m_ownerKind;
}

// Base part only; the subclasses' overrides drop their cached closures first and then call this.
void zScriptUnit::Unload() { m_instance.reset(); }

bool zScriptUnit::Setup() {
    // Unload is virtual, so a subclass's override runs here too and its cached closures are gone
    // before the old instance is deleted.
    Unload();
    // An unconfigured unit counts as set up: success with no instance, so CacheMethod and Prepare
    // find nothing.
    if (m_scriptPath.IsEmpty() || m_className.IsEmpty()) return true;
    if (!m_vm || !m_vm->Include(m_scriptPath)) return false;
    // A class that is not declared cannot be instantiated either: the VM is
    // killed for it as for a failing constructor. A stop cuts the file or the
    // constructor short: no script error, the unit simply has no instance.
    zScriptValue result;
    zScriptObject* instance = nullptr;
    // The instance is taken only if the class call returned an object that the result owns; any
    // other outcome leaves instance null.
    if (m_vm->PrepareCall(m_className, nullptr, nullptr) && m_vm->Call(&result) && result.GetKind() == ScriptValueObject && result.Owns()) instance = result.GetObject();
    if (!instance) {
        // During a requested stop the failure is expected and the VM is left alive.
        if (!m_vm->IsStopRequested()) m_vm->Kill(2, m_className, true);
        return false;
    }
    // Passes ownership from result to m_instance: result keeps the pointer but no longer as owner,
    // so its destruction frees nothing.
    result.SetObject(instance, false);
    m_instance.reset(instance);
    // Parameters are written only after the constructor has run, so they override values it set.
    for (auto* node = m_parameters.GetHead(); node; node = node->next) {
        const zVariant& parameter = *node->value;
        zScriptValue value(parameter);
        m_vm->SetGlobal(parameter.GetName(), value, m_instance.get());
    }
    return true;
}

bool zScriptUnit::Prepare(const char* method, zScriptObject* closure) {
    if (!m_instance || !m_vm) return false;
    if (!m_vm->PrepareCall(method, closure, m_instance.get())) return false;
    // The owner goes first, so any arguments the caller pushes afterwards become the second and
    // later ones.
    m_vm->PushArgument(zScriptValue(m_owner, m_ownerKind));
    return true;
}

// False with no VM; the VM also refuses arguments when no call is prepared.
bool zScriptUnit::PushArgument(const zScriptValue& value) { return m_vm && m_vm->PushArgument(value); }

bool zScriptUnit::Call(zScriptValue* out) { return m_vm && m_vm->Call(out); }

// Null when there is no instance or VM, as after a Setup with an empty path.
std::unique_ptr<zScriptObject> zScriptUnit::CacheMethod(const char* name) const {
    if (!m_instance || !m_vm) return nullptr;
    return m_vm->GetMember(name, m_instance.get());
}

bool zScriptUnit::AddParameter(const char* member, const zVariant& value) {
    if (!member || !IsParameterType(value.GetType())) return false;
    // The value is copied into a list-owned variant, so the caller's value may go away afterwards.
    std::unique_ptr<zVariant> parameter(new (std::nothrow) zVariant());
    if (!parameter) return false;
    parameter->Set(value);
    parameter->SetName(member);
    return m_parameters.Add(std::move(parameter)) != nullptr;
}

// Indexes past the end give null.
const zVariant* zScriptUnit::GetParameter(u32 index) const {
    auto* node = m_parameters.GetNodeAt(index);
    return node ? node->value.get() : nullptr;
}

void zScriptUnit::ClearParameters() { m_parameters.Clear(); }

bool zScriptUnit::Parse(const zMetafile* /*document*/, const zMetaTag* tag) {
    if (!tag) return false;
    if (tag->GetName() != "ScriptUnit") {
        GetLog() << "[!] Could not parse script unit. Root tag id is incorrect (" << tag->GetName() << ").\n";
        return false;
    }
    // Cleared before reading, so a tag without "Script" or "Class" leaves that field empty; one
    // whose value is not a string does the same.
    m_scriptPath.Clear();
    m_className.Clear();
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        const char* text = nullptr;
        if (name == "Script") {
            if (child->GetValue().GetString(text)) m_scriptPath.Set(text);
        } else if (name == "Class") {
            if (child->GetValue().GetString(text)) m_className.Set(text);
        } else if (name == "ParmList") {
            zLinkedListIterator declarations{};
            while (const zMetaTag* declaration = child->GetNextChild(declarations)) {
                const zMetaTag* id = declaration->GetTag("Id;");
                const zMetaTag* value = declaration->GetTag("Value;");
                const char* member = nullptr;
                // A declaration needs both an id and a value, and a string id; otherwise it is
                // skipped and reading goes on.
                if (!id || !value || !id->GetValue().GetString(member)) {
                    GetLog() << "[*] Incomplete script parameter declaration ignored.\n";
                    continue;
                }
                if (!IsParameterType(value->GetValue().GetType())) {
                    GetLog() << "[*] parameter '" << member << "' type is invalid.\n";
                    continue;
                }
                // An allocation failure here drops the parameter silently.
                AddParameter(member, value->GetValue());
            }
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <ScriptUnit>.\n";
        }
    }
    // True even when children were ignored; only a missing tag or a wrong root id fails.
    return true;
}

zMetaTag* zScriptUnit::Serialize(zMetaTag* parent) const {
    zMetaTag* root = new (std::nothrow) zMetaTag("ScriptUnit");
    // With a null parent the root is returned unattached and the caller owns it; when attaching
    // fails it is deleted here.
    if (!root || (parent && !parent->AddChild(root))) {
        delete root;
        GetLog() << "[!] Could not serialize script unit. Failed to create root tag.\n";
        return nullptr;
    }
    if (!m_scriptPath.IsEmpty()) root->AddChild(new (std::nothrow) zMetaTag("Script", m_scriptPath.CStr()));
    if (!m_className.IsEmpty()) root->AddChild(new (std::nothrow) zMetaTag("Class", m_className.CStr()));
    // An empty parameter list writes no "ParmList" at all.
    if (m_parameters.GetCount() == 0) return root;
    zMetaTag* list = new (std::nothrow) zMetaTag("ParmList");
    if (!list || !root->AddChild(list)) {
        delete list;
        GetLog() << "[*] Failed to serialize instance parameter list.\n";
        return root;
    }
    for (auto* node = m_parameters.GetHead(); node; node = node->next) {
        const zVariant& parameter = *node->value;
        zMetaTag* entry = new (std::nothrow) zMetaTag("Parm");
        zMetaTag* id = entry ? new (std::nothrow) zMetaTag("Id", parameter.GetName().CStr()) : nullptr;
        // An entry that cannot be made or attached is freed with its id; the remaining parameters
        // are still written.
        if (!entry || !id || !list->AddChild(entry)) {
            delete id;
            delete entry;
            GetLog() << "[*] Failed to serialize instance parameter '" << parameter.GetName() << "'.\n";
            continue;
        }
        entry->AddChild(id);
        // A parameter of a type NewValueTag does not handle gets an entry with only its id.
        if (zMetaTag* value = NewValueTag(parameter)) entry->AddChild(value);
    }
    return root;
}

// zSceneScriptUnit

zSceneScriptUnit::zSceneScriptUnit(zScriptVM* vm) : zScriptUnit(vm) {}

bool zSceneScriptUnit::Setup() {
    if (!zScriptUnit::Setup()) return false;
    // Reached only after a successful base Setup; on failure the old delay and suspension count
    // stay.
    m_delay = 0;
    m_suspendedUpdates = 0;
    m_onRenderDone = CacheMethod("OnRenderDone");
    m_onRenderUI = CacheMethod("OnRenderUI");
    m_onUpdate = CacheMethod("OnUpdate");
    m_onPhysicStep = CacheMethod("OnPhysicStep");
    return true;
}

void zSceneScriptUnit::Unload() {
    // The closures come from the instance, so they are released before the base Unload deletes it.
    m_onRenderDone.reset();
    m_onRenderUI.reset();
    m_onPhysicStep.reset();
    m_onUpdate.reset();
    zScriptUnit::Unload();
}

bool zSceneScriptUnit::CountDownDelay(i32 units) {
    if (m_delay < 1) return false;
    // Computed in 64 bits and clamped. Delay 500 minus 2000 gives -1500 and true; the next call
    // sees -1500 and returns false. A negative units value can raise the delay, capped at
    // INT32_MAX.
    const i64 left = i64(m_delay) - units;
    m_delay = left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : i32(left);
    return true;
}

bool zSceneScriptUnit::SkipSuspendedUpdate() {
    // A count of 3 skips exactly three calls, then returns false until SuspendUpdates is called
    // again.
    if (m_suspendedUpdates < 1) return false;
    --m_suspendedUpdates;
    return true;
}

// zManagerScriptUnit

zManagerScriptUnit::zManagerScriptUnit(zScriptVM* vm) : zScriptUnit(vm) {}

bool zManagerScriptUnit::Setup() {
    if (!zScriptUnit::Setup()) return false;
    // Each closure is null when the class lacks the method, including when Setup created no
    // instance.
    m_onLogicUpdate = CacheMethod("OnLogicUpdate");
    m_onUpdate = CacheMethod("OnUpdate");
    m_onTrigger = CacheMethod("OnTrigger");
    m_onActivate = CacheMethod("OnActivate");
    m_onPhysicStep = CacheMethod("OnPhysicStep");
    m_onPhysicSleepStep = CacheMethod("OnPhysicSleepStep");
    m_onCollision = CacheMethod("OnCollision");
    m_onCollisionEx = CacheMethod("OnCollisionEx");
    return true;
}

void zManagerScriptUnit::Unload() {
    m_onLogicUpdate.reset();
    m_onUpdate.reset();
    m_onTrigger.reset();
    m_onActivate.reset();
    m_onPhysicStep.reset();
    m_onPhysicSleepStep.reset();
    m_onCollision.reset();
    m_onCollisionEx.reset();
    zScriptUnit::Unload();
}
