class Pair { frames = 0; near = null;
  function OnSetup(s) { near = SceneFindItem(s, "near"); }
  function OnUpdate(s) { frames++;
    ItemSetPosition(near, Vector(-5.0 + 0.5 * frames, 0.0, 0.0, 1.0)); }
  function OnRenderUI(s) { if (frames != 10) return;
    local picture = PictureNew();
    RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), picture);
    print("Frame 10 grabbed: " + PictureSaveTGA(picture, "grabbed.tga")); } }
