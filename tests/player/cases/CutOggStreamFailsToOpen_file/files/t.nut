class T { frames = 0;
  function OnSetup(s) {
    print("MixerStreamStart " + MixerStreamStart(g_mixer, "cut.ogg"));
    print("MixerChannelStartStream " + MixerChannelStartStream(g_mixer, 3, "cut.ogg"));
    print("MixerChannelLockAndStream " + MixerChannelLockAndStream(g_mixer, 4, "cut.ogg"));
    print("lacing " + MixerStreamStart(g_mixer, "lacing.ogg"));
    print("whole tone " + MixerStreamStart(g_mixer, "tone.ogg"));
  }
  function OnUpdate(s) { if (++frames == 3) { print("ending after " + frames + " frames"); SceneEnd(s); } }
  function OnDelete(s) { print("deleted after " + frames + " frames"); } }
