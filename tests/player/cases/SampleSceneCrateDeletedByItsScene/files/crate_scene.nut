class CrateScene {
  greeting = ""; crate = null; frames = 0;
  function OnSetupDone(scene) {
    crate = SceneFindItem(scene, "crate");
    print("crate " + ObjectIsValid(crate) + ", items " + SceneGetItemList(scene).len()); }
  function OnUpdate(scene) {
    if (++frames == 2) {
      SceneEnableItemDeletionQueue(scene, true); SceneDeleteItem(scene, crate);
      print("queued " + ObjectIsValid(crate));
    } else if (frames == 3) {
      print("after an update " + ObjectIsValid(crate));
      SceneFlushDeletionQueue(scene);
      print("after the flush " + ObjectIsValid(crate) + ", items " + SceneGetItemList(scene).len());
      print("found again " + ObjectIsValid(SceneFindItem(scene, "crate")));
      try { SceneDeleteItem(scene, crate); } catch (e) { print(e); } } } }
