class T { function OnSetup(s) {
  local r = EngineNewRaytracer(g_engine);
  RaytracerSetGlobalIllum(r, true, 4096, 30000);
  print("scene " + RaytracerSetScene(r, g_scene));
  print("traced " + RaytracerTrace(r, "gi.tga", 4, 3)); } }
