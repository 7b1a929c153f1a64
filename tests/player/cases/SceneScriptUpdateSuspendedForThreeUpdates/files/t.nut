class T { frames = 0;
  function OnSetup(s) { SceneSuspendScriptUpdate(s, 3); }
  function OnUpdate(s) { print("first update after " + frames + " frames"); SceneEnd(s); }
  function OnRenderUI(s) { frames++; } }
