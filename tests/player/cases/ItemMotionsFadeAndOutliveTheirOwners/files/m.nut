// Frames of a tenth of a second: "zero" plays, then "ten" fades in over one
// second, then the mover plays the owner's motion while the owner is
// deleted, then the path's route.
class M { frame = 0;
  function OnSetup(s) { EngineSetFixedDeltaFrame(g_engine, 0.1); }
  function X(mover) { return format("%.2f", ItemGetPosition(mover).x); }
  function OnUpdate(s) {
    frame++;
    local mover = SceneFindItem(s, "mover");
    if (frame == 1) ItemSetMotion(mover, 0, ItemGetMotion(mover, "zero"), 0.0, 0.0, 1.0, 1.0);
    if (frame == 4) {
      print("before the fade " + X(mover));
      ItemSetMotion(mover, 0, ItemGetMotion(mover, "ten"), 0.0, 1.0, 1.0, 1.0);
    }
    if (frame >= 5 && frame <= 9) print("fading " + X(mover));
    if (frame == 20) {
      print("after the fade " + X(mover));
      local owner = SceneFindItem(s, "owner");
      ItemSetMotion(mover, 0, ItemGetMotion(owner, "far"), 0.0, 0.0, 1.0, 1.0);
      SceneDeleteItem(s, owner);
    }
    if (frame == 23) {
      print("owner gone " + !ItemIsValid(SceneFindItem(s, "owner")) + ", its motion plays " + X(mover));
      ItemSetMotion(mover, 0, AIPathGetMotion(SceneFindAIPath(s, "route")), 0.5, 0.0, 1.0, 1.0);
    }
    if (frame == 24) { print("on the route " + X(mover)); SceneEnd(s); }
  }
}
