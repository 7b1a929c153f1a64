class P { frames = 0;
  function OnUpdate(p) { if (++frames == 2) print("second frame"); }
  function Tidy() { print("never tidied"); }
  function OnClose(p) { print("closing"); for (local i = 0; i < 1000000000; i++) {} Tidy(); } }
