class P {
  function OnSetup(p) {
    local game = ProjectInstantiateScene(p, "s.zms");
    print("after the scene");
  }
  function OnClose(p) { print("OnClose"); } }
