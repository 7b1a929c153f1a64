class T { function OnSetup(s) { local m = g_mixer;
  local c = MixerStreamStart(m, "tone.ogg");

  print("stream " + c); } }
