class RopeScene { steps = 0;
  function OnSetupDone(scene) {
    local anchor = SceneFindItem(scene, "anchor"), ball = SceneFindItem(scene, "ball");
    local rope = SceneAddPointConstraint(scene, "rope", anchor, ball, ItemGetPosition(ball), ItemGetPosition(anchor));
    print("rope " + ObjectIsValid(rope));
    try { ConstraintSetItemB(rope, scene); } catch (e) { print(e); } }
  function OnPhysicStep(scene, physics) {
    if (++steps != 90) return;
    local r = SceneCollisionRaytrace(scene, ItemGetPosition(SceneFindItem(scene, "side")),
                                     ItemGetPosition(SceneFindItem(scene, "east")), -1, 0, 10.0);
    print("the ray meets " + ItemGetName(r.item) + " at " + format("%.2f", r.d));
    print("the free ball falls " + (ItemGetSpeed(SceneFindItem(scene, "free")) > 10));
    SceneEnd(scene); } }
