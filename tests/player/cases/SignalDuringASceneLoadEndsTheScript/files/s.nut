class S { function OnSetup(s) { print("setting the scene up"); while (true) {} } }
