class T {
  function OnSetup(s) { ItemSetScript(SceneFindItem(s, "eye"), "c.nut", "C"); print("after ItemSetScript"); }
  function OnDelete(s) { print("OnDelete"); } }
