// Saves the fourth frame's screen as shot.tga.
class Shot {
    frames = 0;
    function OnRenderUI(s) {
        if (++frames == 4) {
            local picture = PictureNew();
            RendererGrabDisplayToPicture(g_render, picture);
            print("saved " + PictureSaveTGA(picture, "shot.tga"));
            SceneEnd(s);
        }
    }
}
