class T { frames = 0;
  function OnUpdate(s) { frames++; }
  function OnRenderUI(s) { if (frames == 3) print("third frame UI"); }
  function OnDelete(s) { print("goodbye after " + frames + " frames"); } }
