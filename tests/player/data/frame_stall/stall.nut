// A crate leaning at a grazing angle to the camera, placed where a game of
// dropping crates left it: a textured face that a software rasterizer once
// took minutes to draw. Three frames, then the run ends.
class Stall {
    frames = 0;
    function OnSetup(scene) {
        local m = Matrix4();
        m.SetRow(0, Vector(0.863602579, -0.348444462, -0.364250749, 0.0));
        m.SetRow(1, Vector(0.319939584, 0.937283695, -0.138065979, 0.0));
        m.SetRow(2, Vector(0.389532059, 0.00269604987, 0.920963049, 0.0));
        m.SetRow(3, Vector(1.7722069, 0.642895162, -0.133365467, 1.0));
        ItemSetMatrix(SceneFindItem(scene, "crate"), m);
    }
    function OnRenderUI(scene) {
        frames++;
        print("Frame " + frames + " drawn.");
        if (frames == 3) SceneEnd(scene);
    }
}
