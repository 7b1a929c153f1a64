class T {
  function OnSetup(s) {
    local rt = EngineNewRaytracer(g_engine);
    RaytracerSetScene(rt, s);
    print("tracing");
    print("traced " + RaytracerTrace(rt, "big.tga", 6000, 6000));
  }
  function OnDelete(s) { print("OnDelete"); } }
