// An empty scene on black: only the profiler's page shows over it.
class Page { frames = 0;
  function OnUpdate(s) { frames++; }
  function OnRenderUI(s) { if (frames == 10) print("Frame 10 drawn."); } }
