// A project showing page.zms in its one layer.
class P { frames = 0;
  function OnSetup(p) { ProjectAddLayer(p, ProjectInstantiateScene(p, "page.zms"), 1.0); }
  function OnUpdate(p) { frames++; }
  function OnRender(p) { if (frames == 10) print("Project frame 10 drawn."); } }
