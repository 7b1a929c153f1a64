class Floor { hit = false;
  function OnCollision(item, other) {
    if (!hit) print("floor hit by " + typeof other); hit = true; } }
