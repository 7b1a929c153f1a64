class P {
  function OnSetup(p) {
    print("instantiating");
    local hud = ProjectInstantiateScene(p, "hud.zns");
    print("after the 2D scene");
  }
  function OnClose(p) { print("OnClose"); } }
