// Looks straight down at a flat terrain and reads the middle of the frame.
class T {
    frames = 0;
    function OnRenderUI(scene) {
        frames++;
        if (frames == 3) {
            local picture = PictureNew();
            RendererGrabDisplayToPicture(g_render, picture);
            local middle = PictureGetPixel(picture, g_width / 2, g_height / 2);
            print(middle.y > middle.z ? "middle: grass" : "middle: background");
            SceneEnd(scene);
        }
    }
}
