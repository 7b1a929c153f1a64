class P {
  frames = 0;
  function OnSetup(p) {
    local scene = ProjectInstantiateScene(p, "crate.zms");
    print("scene type " + ProjectSceneGetType(scene) + " named " + SceneGetName(ProjectSceneGetInstance(scene)));
    ProjectAddLayer(p, scene, 1.0);
    print("layers " + ProjectGetSceneLayerList(p, scene).len());
  }
  function OnUpdate(p) { if (++frames == 3) { print("ending after " + frames + " frames"); ProjectEnd(p); } }
  function OnClose(p) { print("closed after " + frames + " frames"); }
}
