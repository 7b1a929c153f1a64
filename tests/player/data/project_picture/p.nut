class P {
  function OnSetup(p) {
    local picture = PictureNew();
    print("alloc " + PictureAlloc(picture, 4, 2));
    PictureFill(picture, Vector(0.0, 0.0, 1.0, 1.0));
    local corner = Rect(); corner.sx = 2; corner.sy = 1; corner.ex = 9; corner.ey = 9;
    PictureFillRect(picture, Vector(1.0, 0.0, 0.0, 1.0), corner);
    local c = PictureGetPixel(picture, 3, 1);
    print("pixel " + c.x + " " + c.y + " " + c.z + " " + c.w);
    print("saved " + PictureSaveTGA(picture, "out.tga"));
    ProjectEnd(p);
  }
}
