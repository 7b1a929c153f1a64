/*
 * Provides shared dispatchers that deliver engine events for scenes and items to every script unit
 * in a list. Events go out in one of three ways. Events by name let each unit resolve the method
 * itself. Setup first builds the units that have no instance yet. Cached events take a closure
 * that a typed unit already holds and skip other units. All three walk the list with ForEachUnit,
 * which registers a Walk so the list can report its own destruction. After each visit, it finds
 * the visited unit again so the walk survives removals made by scripts. Argument values are built
 * before the walk and live until it ends, so every unit receives the same ones.
 */
#include "script/script_dispatch.h"

#include <initializer_list>

#include "engine/engine.h"
#include "script/script_vm.h"

namespace {

// Item, trigger and collision arguments all reach scripts as handles of this kind.
constexpr u32 ItemKind = zScriptUnit::OwnerManagedItem;

// Linear search from the head; position counts from 0.
bool IsListed(const zScriptUnitList& units, const zScriptUnit* unit, u32* position = nullptr) {
    u32 index = 0;
    for (auto* node = units.GetHead(); node; node = node->next, ++index) {
        if (node->value.get() == unit) {
            if (position) *position = index;
            return true;
        }
    }
    return false;
}

// Visits the units in list order. A visit may run scripts that remove units
// (the visited one too): the walk resumes after the visited unit's position,
// or at that position when it is gone; it ends when the list itself went.
template <typename Visit> void ForEachUnit(zScriptUnitList& units, Visit visit) {
    zScriptUnitList::Walk walk;
    // The walk registers with the list, so walk.alive turns false if the list is destroyed during
    // a visit.
    units.BeginWalk(walk);
    u32 index = 0;
    while (auto* node = units.GetNodeAt(index)) {
        zScriptUnit* unit = node->value.get();
        // A node holding no unit is not visited.
        if (unit) visit(*unit);
        // With the list gone, EndWalk is skipped, since it would act on a destroyed list.
        if (!walk.alive) return;
        u32 position = 0;
        // Example: after visiting index 2, the unit still at 2 moves the walk to 3. If the unit
        // was removed, the following units shift down, so index 2 is visited next. If an earlier
        // unit went and the visited one is now at 1, the walk resumes at 2.
        index = IsListed(units, unit, &position) ? position + 1 : index;
    }
    units.EndWalk(walk);
}

// One call on a unit: the owner, then the arguments; nothing is touched after
// the call, which may have freed the unit.
void CallUnit(zScriptUnit& unit, const char* method, zScriptObject* closure,
              std::initializer_list<const zScriptValue*> arguments = {}) {
    // When Prepare fails, no argument is pushed and no call is made.
    if (!unit.Prepare(method, closure)) return;
    for (const zScriptValue* argument : arguments)
        unit.PushArgument(*argument);
    unit.Call(nullptr);
}

void DispatchByName(zScriptUnitList& units, const char* method,
                    std::initializer_list<const zScriptValue*> arguments = {}) {
    // A null closure leaves the unit to find the method by its name.
    ForEachUnit(units, [&](zScriptUnit& unit) { CallUnit(unit, method, nullptr, arguments); });
}

// Units not set up yet are set up, then get the event when that succeeded.
void DispatchSetup(zScriptUnitList& units) {
    ForEachUnit(units, [&](zScriptUnit& unit) {
        // Units that already have an instance are skipped, so a repeated setup reaches only new
        // units.
        if (unit.HasInstance()) return;
        if (!unit.Setup()) return;
        // The class's constructor may have removed the unit.
        if (!IsListed(units, &unit)) return;
        CallUnit(unit, "OnSetup", nullptr);
    });
}

// The cached slots: units of the given class with the closure the getter
// gives; others and those lacking the method are skipped.
template <typename Unit, typename Getter>
void DispatchCached(zScriptUnitList& units, const char* method, Getter getter,
                    std::initializer_list<const zScriptValue*> arguments = {}) {
    ForEachUnit(units, [&](zScriptUnit& unit) {
        // Units of other classes are skipped here, in the same walk.
        auto* typed = dynamic_cast<Unit*>(&unit);
        if (!typed) return;
        // The getter is a member function pointer called on the typed unit; a null closure means
        // the unit lacks the method.
        zScriptObject* closure = (typed->*getter)();
        if (!closure) return;
        CallUnit(unit, method, closure, arguments);
    });
}

i32 FrameTimeOf(const zScriptUnit& unit) {
    zScriptVM* vm = unit.GetVM();
    zEngine* engine = vm ? vm->GetEngine() : nullptr;
    // Without a VM or an engine, the frame time is 0.
    return engine ? engine->GetFrameTime() : 0;
}

} // namespace

// zSceneScriptEventDispatcher

zSceneScriptEventDispatcher& zSceneScriptEventDispatcher::GetShared() {
    // A function-local static, built on first use and shared by every caller.
    static zSceneScriptEventDispatcher dispatcher;
    return dispatcher;
}

void zSceneScriptEventDispatcher::OnPreSetup(zScriptUnitList& units) { DispatchByName(units, "OnPreSetup"); }
void zSceneScriptEventDispatcher::OnSetup(zScriptUnitList& units) { DispatchSetup(units); }
void zSceneScriptEventDispatcher::OnSetupDone(zScriptUnitList& units) { DispatchByName(units, "OnSetupDone"); }
void zSceneScriptEventDispatcher::OnReset(zScriptUnitList& units) { DispatchByName(units, "OnReset"); }

void zSceneScriptEventDispatcher::OnRenderDone(zScriptUnitList& units) {
    DispatchCached<zSceneScriptUnit>(units, "OnRenderDone", &zSceneScriptUnit::GetOnRenderDone);
}

void zSceneScriptEventDispatcher::OnRenderUI(zScriptUnitList& units) {
    DispatchCached<zSceneScriptUnit>(units, "OnRenderUI", &zSceneScriptUnit::GetOnRenderUI);
}

void zSceneScriptEventDispatcher::OnPhysicStep(zScriptUnitList& units, bool physicFlag) {
    // The flag is built once and passed by address, so it must outlive the whole walk, which it
    // does as a local.
    const zScriptValue flag(physicFlag);
    DispatchCached<zSceneScriptUnit>(units, "OnPhysicStep", &zSceneScriptUnit::GetOnPhysicStep, {&flag});
}

void zSceneScriptEventDispatcher::OnUpdate(zScriptUnitList& units) {
    ForEachUnit(units, [&](zScriptUnit& unit) {
        auto* scene = dynamic_cast<zSceneScriptUnit*>(&unit);
        if (!scene || !scene->GetOnUpdate()) return;
        // CountDownDelay runs first with this frame's time. SkipSuspendedUpdate is asked only when
        // no delay is pending.
        if (scene->CountDownDelay(FrameTimeOf(unit)) || scene->SkipSuspendedUpdate()) return;
        // The closure is read again here rather than kept from the check above.
        CallUnit(unit, "OnUpdate", scene->GetOnUpdate());
    });
}

void zSceneScriptEventDispatcher::OnDelete(zScriptUnitList& units) { DispatchByName(units, "OnDelete"); }

// zItemScriptEventDispatcher

zItemScriptEventDispatcher& zItemScriptEventDispatcher::GetShared() {
    // As for scenes, one shared instance is built on first use.
    static zItemScriptEventDispatcher dispatcher;
    return dispatcher;
}

void zItemScriptEventDispatcher::OnSetup(zScriptUnitList& units) { DispatchSetup(units); }
void zItemScriptEventDispatcher::OnSetupDone(zScriptUnitList& units) { DispatchByName(units, "OnSetupDone"); }
void zItemScriptEventDispatcher::OnReset(zScriptUnitList& units) { DispatchByName(units, "OnReset"); }

void zItemScriptEventDispatcher::OnActivate(zScriptUnitList& units, bool active) {
    const zScriptValue state(active);
    DispatchCached<zManagerScriptUnit>(units, "OnActivate", &zManagerScriptUnit::GetOnActivate, {&state});
}

void zItemScriptEventDispatcher::OnPhysicStep(zScriptUnitList& units, bool physicFlag) {
    const zScriptValue flag(physicFlag);
    DispatchCached<zManagerScriptUnit>(units, "OnPhysicStep", &zManagerScriptUnit::GetOnPhysicStep, {&flag});
}

void zItemScriptEventDispatcher::OnPhysicSleepStep(zScriptUnitList& units) {
    DispatchCached<zManagerScriptUnit>(units, "OnPhysicSleepStep", &zManagerScriptUnit::GetOnPhysicSleepStep);
}

void zItemScriptEventDispatcher::OnItemEnter(zScriptUnitList& units, void* item) {
    // The raw item pointer is wrapped as a handle value that each unit receives.
    const zScriptValue argument(item, ItemKind);
    DispatchByName(units, "OnItemEnter", {&argument});
}

void zItemScriptEventDispatcher::OnItemExit(zScriptUnitList& units, void* item) {
    const zScriptValue argument(item, ItemKind);
    DispatchByName(units, "OnItemExit", {&argument});
}

void zItemScriptEventDispatcher::OnEnterTrigger(zScriptUnitList& units, void* trigger) {
    const zScriptValue argument(trigger, ItemKind);
    DispatchByName(units, "OnEnterTrigger", {&argument});
}

void zItemScriptEventDispatcher::OnTrigger(zScriptUnitList& units, void* trigger) {
    const zScriptValue argument(trigger, ItemKind);
    DispatchByName(units, "OnTrigger", {&argument});
}

void zItemScriptEventDispatcher::OnExitTrigger(zScriptUnitList& units, void* trigger) {
    const zScriptValue argument(trigger, ItemKind);
    DispatchByName(units, "OnExitTrigger", {&argument});
}

void zItemScriptEventDispatcher::OnUpdate(zScriptUnitList& units) {
    DispatchCached<zManagerScriptUnit>(units, "OnUpdate", &zManagerScriptUnit::GetOnUpdate);
}

void zItemScriptEventDispatcher::OnLogicUpdate(zScriptUnitList& units, f32 period) {
    const zScriptValue argument(period);
    DispatchCached<zManagerScriptUnit>(units, "OnLogicUpdate", &zManagerScriptUnit::GetOnLogicUpdate, {&argument});
}

void zItemScriptEventDispatcher::OnDelete(zScriptUnitList& units) { DispatchByName(units, "OnDelete"); }
// For items, OnRenderDone is resolved by name, not from a cached closure as for scenes.
void zItemScriptEventDispatcher::OnRenderDone(zScriptUnitList& units) { DispatchByName(units, "OnRenderDone"); }

void zItemScriptEventDispatcher::OnCollisionEx(zScriptUnitList& units, void* other, zScriptObject* contact) {
    const zScriptValue item(other, ItemKind);
    const zScriptValue table(contact, false);
    const zScriptValue flag(true);
    // The three values go to each unit in this order: the other item, the contact table, then a
    // flag that is always true.
    DispatchCached<zManagerScriptUnit>(units, "OnCollisionEx", &zManagerScriptUnit::GetOnCollisionEx,
                                       {&item, &table, &flag});
}

void zItemScriptEventDispatcher::OnCollision(zScriptUnitList& units, void* other) {
    const zScriptValue item(other, ItemKind);
    // Only units with a cached OnCollision closure receive the other item.
    DispatchCached<zManagerScriptUnit>(units, "OnCollision", &zManagerScriptUnit::GetOnCollision, {&item});
}
