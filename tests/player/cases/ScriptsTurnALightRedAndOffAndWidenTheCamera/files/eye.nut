class Eye {
  function OnSetup(item) {
    local camera = ItemCastToCamera(item);
    CameraSetFov(camera, 1.5707964);
    local s = CameraWorldToScreen(camera, Vector(0.0, 1.0, 10.0));
    print("eye " + CameraGetFov(camera) + " sees (0, 1, 10) at " + s.x + " " + s.y);
    try { LightGetType(camera); } catch (e) { print(e); } } }
