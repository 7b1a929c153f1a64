class P { frames = 0;
  function OnUpdate(p) { if (++frames == 2) print("second frame"); }
  function OnClose(p) {
    print(frames > 1 ? "closing after the frames" : "closing early");
    for (local i = 0; i < 1000000000; i++) {}
    print("never after the loop"); } }
