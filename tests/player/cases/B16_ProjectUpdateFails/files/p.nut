class P {
  function OnUpdate(p) {
    print("update");
    local a = null; a.x = 1; } }
