// Saves the fifth frame the renderer drew as grabbed.tga, then ends the scene.
class Shot {
  frames = 0;
  function OnUpdate(s) { frames++; }
  function OnRenderUI(s) {
    if (frames != 5) return;
    local picture = PictureNew();
    print("Grabbed: " + RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), picture) + " " +
          PictureSaveTGA(picture, "grabbed.tga"));
    SceneEnd(s);
  }
}
