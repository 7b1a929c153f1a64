class T { frames = 0;
  function OnUpdate(s) { frames++; }
  function OnRenderUI(s) { if (frames == 1) print("first frame UI"); }
  function OnDelete(s) { print("goodbye"); while (true) {} print("never"); } }
