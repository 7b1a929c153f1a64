class T {
  function OnSetup(s) {
    RendererSetViewport(g_render, 0.0, 0.0, 1.0, 1.0);
    print("in range");
    try { RendererSetViewport(g_render, 0.0, 0.0, 1.0, 1e10 * 1e30); } catch (e) { print("caught: " + e); }
  }
  function OnUpdate(s) {
    RendererSetViewport(g_render, -1e39, 0.0, 1.0, 1.0);
    print("not reached");
  }
}
