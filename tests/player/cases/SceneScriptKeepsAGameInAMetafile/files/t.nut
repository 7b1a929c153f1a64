class T { greeting = "default"; frames = 0;
  constructor() { print("ctor " + greeting); }
  function OnSetup(s) { print("OnSetup " + greeting); local doc = MetafileNew(); local game = MetafileAddRoot(doc, "Game");
MetatagAddChildWithValue(game, "Name", "hero"); MetatagAddChildWithValue(game, "Lives", 3);
MetatagAddChildWithValue(game, "Speed", 2.5); MetatagAddChildWithValue(game, "Sound", true);
print("saved " + MetafileSave(doc, "save.zml"));
local back = MetafileNew(); print("loaded " + MetafileLoad(back, "save.zml"));
foreach (tag in MetatagGetChildren(MetafileGetTag(back, "Game;")))
  print(MetatagGetName(tag) + "=" + MetatagGetValue(tag) + " (" + MetatagGetType(tag) + ")");
local lives = MetafileGetTypedTag(back, "Game:Lives;", 3); back = null;
try { MetatagGetValue(lives); } catch (e) { print(e); } }
  function OnSetupDone(s) { print("OnSetupDone"); }
  function OnReset(s) { print("OnReset"); }
  function OnUpdate(s) { frames++;  }
  function OnRenderUI(s) { if (frames == 1) print("first frame UI"); }
  function OnDelete(s) { print("frames>0 " + (frames > 0)); } }
