class T {
  function OnSetup(s) { print("sleeping"); SystemSleep(600000); print("woke"); }
  function OnDelete(s) { print("OnDelete"); } }
