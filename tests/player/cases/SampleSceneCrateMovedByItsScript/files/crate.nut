class Crate { steps = 0; landed = false;
  function OnSetup(item) {
    print("found " + ItemGetName(item) + " of type " + ItemGetType(item));
    ItemSetPosition(item, ItemGetScale(item)); ItemReset(item); }
  function OnPhysicStep(item, physics) { steps++; }
  function OnCollision(item, other) {
    if (landed) return; landed = true;
    print("landed after " + steps + " steps on " + ItemGetName(other) + ", mass " +
          ItemGetMass(item) + ", moving " + (ItemGetSpeed(item) > 0));
    SceneEnd(ItemGetScene(item)); } }
