class T { function OnSetup(s) {
  // About 21 KB of text, 64 KB of picture: past the 16 KB each file may take.
  local doc = MetafileNew();
  for (local i = 0; i < 1000; i++) MetafileAddRootWithValue(doc, "Entry", "0123456789");
  print("zml saved " + MetafileSave(doc, "keep.zml"));
  local back = MetafileNew();
  print("zml loaded " + MetafileLoad(back, "keep.zml"));
  print("zml kept " + MetatagGetValue(MetafileGetTag(back, "Good;")));
  local picture = PictureNew(); PictureAlloc(picture, 128, 128);
  print("tga saved " + PictureSaveTGA(picture, "keep.tga"));
  local r = EngineNewRaytracer(g_engine);
  print("scene " + RaytracerSetScene(r, g_scene));
  print("traced " + RaytracerTrace(r, "shot.tga", 128, 128));
  // What fits is saved.
  local small = MetafileNew(); MetafileAddRootWithValue(small, "Small", 2);
  print("small saved " + MetafileSave(small, "small.zml"));
  local icon = PictureNew(); PictureAlloc(icon, 8, 8);
  print("small tga saved " + PictureSaveTGA(icon, "small.tga")); } }
