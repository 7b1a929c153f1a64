class T {
  function OnSetup(s) {
    local p = PictureNew();
    print("loaded " + PictureLoadContent(p, "cut.jpg"));
    local r = PictureGetRect(p);
    print("size " + r.ex + "x" + r.ey);
    local below = PictureGetPixel(p, 10, 60);
    print("below the cut " + below.x + " " + below.y + " " + below.z + " " + below.w);
  }
  function OnSetupDone(s) { print("OnSetupDone"); }
}
