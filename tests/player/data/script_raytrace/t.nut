class T { function OnSetup(s) {
  local rt = EngineNewRaytracer(g_engine);
  print("scene " + RaytracerSetScene(rt, g_scene));
  print("traced " + RaytracerTrace(rt, "shot.tga", 32, 24));
  print("narrow " + RaytracerTrace(rt, "none.tga", 0, 24)); } }
