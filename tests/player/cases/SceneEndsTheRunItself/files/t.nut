class T { frames = 0;
  function OnUpdate(s) { if (++frames == 3) { print("ending after " + frames + " frames"); SceneEnd(s); } }
  function OnDelete(s) { print("deleted after " + frames + " frames"); } }
