class T { greeting = "default"; frames = 0;
  constructor() { print("ctor " + greeting); }
  function OnSetup(s) { print("OnSetup " + greeting); local ui = SceneGetUI(s); local w = UIAddWindow(ui, 1, 10, 20, 300, 200); WindowSetTitle(w, "Score"); local sizer = UIAddVerticalSizerWidget(ui, 2); local t = UIAddStaticTextWidget(ui, 3, "Points: 0", "default.ttf"); SizerAddWidget(sizer, t); WindowSetBaseWidget(w, sizer); TextSetText(WidgetToText(WindowGetChild(w, 3)), "Points: 7"); WindowForceLayout(w); local r = WidgetGetRect(WindowGetChild(w, 3)); print("title " + WindowGetTitle(w) + ", text found " + ObjectIsSame(WindowGetChild(w, 3), t) + ", laid out " + (r.ex > r.sx && r.ey > r.sy)); UIDeleteWindow(ui, w); print("after delete " + ObjectIsValid(t)); try { TextSetText(t, "x"); } catch (e) { print(e); } }
  function OnSetupDone(s) { print("OnSetupDone"); }
  function OnReset(s) { print("OnReset"); }
  function OnUpdate(s) { frames++;  }
  function OnRenderUI(s) { if (frames == 1) print("first frame UI"); }
  function OnDelete(s) { print("frames>0 " + (frames > 0)); } }
