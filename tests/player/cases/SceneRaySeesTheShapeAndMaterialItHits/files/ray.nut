class Ray {
  function Cast(s, x) {
    local r = SceneCollisionRaytrace(s, Vector(x, 10.0, 0.25, 1.0), Vector(0.0, -1.0, 0.0, 0.0), -1, 0, 20.0);
    local shape = "none";
    for (local i = 0; i < 2; i++)
      if (ObjectIsSame(r.shape, ItemGetShapeFromIndex(r.item, i))) shape = "shape " + i;
    print("x " + x + ": " + ItemGetName(r.item) + ", " + shape + ", material " +
          (ObjectIsValid(r.material) ? MaterialGetName(r.material) : "none"));
  }
  function OnUpdate(s) {
    Cast(s, 10.0); Cast(s, -0.5); Cast(s, 0.5);
    SceneEnd(s);
  }
}
