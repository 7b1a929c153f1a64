class T { frames = 0; window = null; text = null; parts = null; typed = ""; held = null;
  clicked = false;
  function OnSetup(s) {
    local ui = SceneGetUI(s); UISetInternalResolution(ui, 320, 240);
    print("skin " + UISetSkin(ui, "top.tga", "side.tga", "side.tga", "side.tga",
      "top.tga", "top.tga", "side.tga", "side.tga", 0, -1, 4, 16, 14, "default.ttf"));
    window = UIAddWindow(ui, 1, 20, 20, 280, 200); WindowSetTitle(window, "Input");
    WindowShow(window, true);
    local sizer = UIAddVerticalSizerWidget(ui, 2);
    text = UIAddStaticTextWidget(ui, 3, "typed:", "default.ttf");
    local picture = UIAddBitmapWidget(ui, 4, "picture.tga");
    local button = UIAddCheckWidget(ui, 5, "OK", "default.ttf", false);
    SizerAddWidget(sizer, text); SizerAddWidget(sizer, picture); SizerAddWidget(sizer, button);
    WindowSetBaseWidget(window, sizer);
    parts = [["text", text], ["picture", picture], ["button", button]]; held = {};
    WidgetSetEventHandler(button, EventLeftMouseDown, function(...) { print("button down"); });
    WidgetSetEventHandler(button, EventLeftMouseClick,
      function(...) { print("button clicked"); clicked = true; }.bindenv(this));
  }
  function OnUpdate(s) {
    if (++frames == 10) {
      local r = WindowGetScreenRect(window);
      print("layout window " + r.sx + " " + r.sy + " " + r.ex + " " + r.ey);
      foreach (part in parts) { local q = WidgetGetRect(part[1]);
        print("layout " + part[0] + " " + q.sx + " " + q.sy + " " + q.ex + " " + q.ey);
      }
      print("ready");
    }
    KeyboardUpdate();
    foreach (c in ['h', 'i']) {
      local down = KeyboardSeekFunction(DeviceKeyPress, (c << 8) | KeyASCII);
      if (down && !(c in held)) { typed += c.tochar(); TextSetText(text, "typed: " + typed);
        print("typed " + typed); }
      if (down) held[c] <- true; else if (c in held) delete held[c];
    }
    // Ends once the last key is up again: the input is over before the player.
    if (clicked && typed == "hi" && held.len() == 0) { print("done"); clicked = false; SceneEnd(s); }
  } }
