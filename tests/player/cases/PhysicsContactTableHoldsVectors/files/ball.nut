class Ball { seen = false;
  function OnCollisionEx(item, other, contact, flag) {
    if (seen) return; seen = true;
    SceneEnd(ItemGetScene(item));
    local p = contact.p[0], n = contact.n[0];
    print("contact " + contact.count + " " + typeof p + " y " + floor(p.y * 10 + 0.5) / 10 +
          " normal " + floor(fabs(n.y) * 10 + 0.5) / 10 + " " + (fabs(n.Len() - 1.0) < 0.001)); } }
