class T { greeting = "default"; frames = 0;
  constructor() { print("ctor " + greeting); }
  function OnSetup(s) { print("OnSetup " + greeting);  }
  function OnSetupDone(s) { print("OnSetupDone"); }
  function OnReset(s) { print("OnReset"); }
  function OnUpdate(s) { frames++;  }
  function OnRenderUI(s) { if (frames == 1) print("first frame UI"); }
  function OnDelete(s) { print("frames>0 " + (frames > 0)); } }
