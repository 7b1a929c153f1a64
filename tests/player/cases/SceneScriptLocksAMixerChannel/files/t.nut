class T { greeting = "default"; frames = 0;
  constructor() { print("ctor " + greeting); }
  function OnSetup(s) { print("OnSetup " + greeting); print(MixerChannelTryLock(g_mixer, 5) + " " + MixerChannelTryLock(g_mixer, 5));
MixerChannelUnlock(g_mixer, 5); print("again " + MixerChannelTryLock(g_mixer, 5));
MixerChannelSetGain(g_mixer, -1, 0.5); MixerChannelSetGain(g_mixer, 64, 0.5);
print("state " + MixerChannelGetState(g_mixer, 0x80000000)); }
  function OnSetupDone(s) { print("OnSetupDone"); }
  function OnReset(s) { print("OnReset"); }
  function OnUpdate(s) { frames++;  }
  function OnRenderUI(s) { if (frames == 1) print("first frame UI"); }
  function OnDelete(s) { print("frames>0 " + (frames > 0)); } }
