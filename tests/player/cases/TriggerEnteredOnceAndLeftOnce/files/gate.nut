class Gate {
  function OnItemEnter(trigger, item) { Report(trigger, item); }
  function OnItemExit(trigger, item) { Report(trigger, item); SceneEnd(ItemGetScene(trigger)); }
  function Report(trigger, item) {
    local t = ItemCastToTrigger(trigger);
    print("gate holds " + TriggerGetItemList(t).len() + ", " + ItemGetName(item) + " inside " + TriggerTestItem(t, item)); } }
