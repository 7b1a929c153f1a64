class T { frames = 0;
  function OnUpdate(s) { if (++frames == 3) { print("still running after " + frames + " frames"); SceneEnd(s); } }
}
