class T { function OnSetup(s) { EngineSetFixedDeltaFrame(g_engine, 0.02);
  print("sound " + (EngineLoadSound(g_engine, "beep.wav") != null)); } }
