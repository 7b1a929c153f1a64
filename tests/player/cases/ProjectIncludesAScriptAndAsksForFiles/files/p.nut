class P { function OnSetup(p) {
  Include("second.nut"); print("second says " + ::second);
  print("exists " + FileExists("second.nut") + " " + FileExists("empty.txt") + " " + FileExists("missing.txt"));
  try { Include("missing.nut"); } catch (e) { print("caught " + (e == "Failed to include script 'missing.nut'.\n")); }
  print("rand " + SystemRand(0) + " pow " + Pow(2.0, 3.0) + " " + SystemGetPlatform()); } }
