class CrateScene {
  greeting = "";
  function OnSetupDone(scene) {
    local geometry = ItemGetGeometry(SceneFindItem(scene, "crate"));
    local box = GeometryGetMinMax(geometry);
    print("geometry " + GeometryGetName(geometry) + ", materials " + GeometryGetMaterialCount(geometry) +
          ", box " + box.min.x + " " + box.max.y);
    local viewport = RendererGetViewport(g_render);
    print("viewport " + viewport.z + "x" + viewport.w);
    RendererSetControlFlag(g_render, RenderBloom, true);
    print("bloom " + RendererGetControlFlag(g_render, RenderBloom | RenderMotionBlur) + ", aspect " + RendererSetGlobalAspectRatio(g_render, 2.0));
    local statistics = RendererGetStatistics(g_render);
    print("statistics " + ("object_sent" in statistics) + " " + (typeof statistics.triangle_drawn));
    try { GeometryGetName(g_render); } catch (e) { print(e); } } }
