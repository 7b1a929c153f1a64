class P { frames = 0;
  constructor() { print("ctor " + ("g_context_project" in getroottable())); }
  function OnSetup(p) { print("OnSetup " + g_context_project + " " + typeof p); }
  function OnUpdate(p) { if (frames < 2) print("OnUpdate"); }
  function OnRender(p) { if (frames < 2) print("OnRender"); frames++; }
  function OnClose(p) { print("OnClose " + (frames > 0)); } }
