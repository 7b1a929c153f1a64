class End { frames = 0; function OnUpdate(s) { if (++frames == 3) SceneEnd(s); } }
