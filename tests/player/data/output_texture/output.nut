// Draws the scene into a texture, first filled with opaque magenta, and shows
// that texture as a sprite over the whole window; saves the fourth frame's
// screen as shot.tga.
class Shot {
    frames = 0;
    function OnSetup(s) {
        local output = EngineCreateCanvasTexture(g_engine, 160, 120);
        PictureFill(TextureGetPicture(output), Vector(1.0, 0.0, 1.0, 1.0));
        TextureUpdate(output);
        RendererSetOutputTexture(g_render, output);
        local ui = SceneGetUI(s);
        UISetInternalResolution(ui, 160, 120);
        UIAddSprite(ui, 1, output, 0, 0, 160, 120);
    }
    function OnRenderUI(s) {
        if (++frames == 4) {
            local picture = PictureNew();
            RendererGrabDisplayToPicture(g_render, picture);
            print("saved " + PictureSaveTGA(picture, "shot.tga"));
            SceneEnd(s);
        }
    }
}
