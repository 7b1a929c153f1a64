// Draws the scene's debug lines and its paths once, then saves the next frame,
// which shows them, as shot.tga.
class Shot {
    frames = 0;
    function OnRenderUI(scene) {
        frames++;
        if (frames == 3) {
            SceneDebug(scene);
            SceneDebugPath(scene);
        } else if (frames == 4) {
            local picture = PictureNew();
            RendererGrabDisplayToPicture(g_render, picture);
            print("saved " + PictureSaveTGA(picture, "shot.tga"));
            SceneEnd(scene);
        }
    }
}
