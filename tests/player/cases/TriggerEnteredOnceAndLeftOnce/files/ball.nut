class Ball { inside = 0;
  function OnEnterTrigger(item, trigger) { print("enter " + ItemGetName(trigger)); }
  function OnTrigger(item, trigger) { inside++; }
  function OnExitTrigger(item, trigger) {
    print("exit " + ItemGetName(trigger) + ", inside for several steps " + (inside > 1)); } }
