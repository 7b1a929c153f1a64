class Ball { told = false;
  function OnCollision(item, other) {
    if (told) return; told = true;
    print(item.name() + " hits " + other.name());
    print("mode " + item.physicsMode() + " shapes " + item.collisionShapeCount() +
          " mass " + item.collisionShape(0).mass());
    local scene = item.scene();
    print("frequency " + scene.physicsFrequency() + " ui " + scene.ui().isValid());
    print("found " + scene.findItem("floor").name());
    SceneEnd(ItemGetScene(item)); } }
