class Lamp {
  function OnSetup(item) {
    local light = ItemCastToLight(item);
    LightSetDiffuseColor(light, Vector(1.0, 0.0, 0.0));
    LightSetDiffuseIntensity(light, 0.0);
    local c = LightGetDiffuseColor(light);
    print("lamp " + c.x + " " + c.y + " " + c.z + " at " +
          LightGetDiffuseIntensity(light)); } }
