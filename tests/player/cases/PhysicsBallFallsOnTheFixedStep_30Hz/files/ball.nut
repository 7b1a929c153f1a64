class Ball { steps = 0; down = false; stepsDown = 0;
  function OnPhysicStep(item, physics) {
    steps++;
    if (down && ++stepsDown == 5) SceneEnd(ItemGetScene(item)); }
  function OnCollision(item, other) {
    if (!down) print("ball down after " + steps + " steps"); down = true; } }
