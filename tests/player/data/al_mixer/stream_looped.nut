class T { function OnSetup(s) { local m = g_mixer;
  local c = MixerStreamStart(m, "tone.ogg");
  MixerChannelSetLoopMode(m, c, 1); MixerChannelSetLoopPosition(m, c, 0);
  print("stream " + c); } }
