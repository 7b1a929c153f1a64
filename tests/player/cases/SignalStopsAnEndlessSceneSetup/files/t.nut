class T {
  function OnSetup(s) { print("setting up"); while (true) {} }
  function OnReset(s) { print("OnReset"); }
  function OnDelete(s) { print("OnDelete"); } }
