class Ball { steps = 0; down = false;
  function OnPhysicStep(item, physics) { steps++; }
  function OnCollision(item, other) {
    if (!down) print("ball down after " + steps + " steps"); down = true; } }
