// The Trigger group: who is inside a trigger (kind 31) now, as the scene's
// last detection pass left its records.
#include "scene/trigger.h"
#include "script/script_args.h"
#include "script/script_kind.h"
#include "scriptapi/handle_args.h"
#include "scriptapi/script_api_groups.h"

namespace {

// The trigger is always script argument 1 and must be a handle of the trigger kind; a failure
// leaves args in error for the caller's check.
zTrigger* TriggerArgument(ScriptArgs& args) {
    return ManagedArgument<zTrigger>(args, 1, ScriptKindTrigger);
}

SQInteger TriggerGetItemList(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zTrigger* trigger = TriggerArgument(args);
    if (!args) return args.Fail();
    // Each record is mapped to its item, so the script array lists items in the order GetItems
    // holds their records.
    return ReturnItemArray(args, trigger->GetItems(),
                           [](const std::unique_ptr<zTriggerItem>& record) { return record->item; });
}

SQInteger TriggerTestItem(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zTrigger* trigger = TriggerArgument(args);
    zMItem* item = args.Object<zMItem>(2, ScriptKindItem);
    if (!args) return args.Fail();
    // True only when the trigger holds a record for this item right now.
    return args.Return(trigger->FindRecord(item) != nullptr);
}

const ScriptNative g_triggerNatives[] = {
    {"TriggerGetItemList", ".x", TriggerGetItemList},
    {"TriggerTestItem", ".xx", TriggerTestItem},
};

} // namespace

// Fails when the natives cannot be registered.
bool RegisterTriggerScriptApi(HSQUIRRELVM vm) {
    return RegisterScriptNatives(vm, g_triggerNatives);
}
