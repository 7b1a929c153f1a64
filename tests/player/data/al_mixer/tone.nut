class T { function OnSetup(s) { local m = g_mixer;
  local c = MixerSoundStart(m, EngineLoadSound(g_engine, "tone.wav")); MixerChannelSetLoopMode(m, c, 1);
  print("channel " + c); } }
