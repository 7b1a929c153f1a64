class Pair { frames = 0;
  function OnUpdate(s) { frames++; }
  function OnRenderUI(s) { if (frames == 10) print("Frame 10 drawn."); } }
