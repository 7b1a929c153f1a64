class T {
  function OnSetup(s) {
    local stored = MetafileNew();
    print("stored " + MetafileLoad(stored, "stored.zml"));
    foreach (tag in MetatagGetChildren(MetafileGetTag(stored, "Paths;")))
      print(MetatagGetName(tag) + " [" + MetatagGetValue(tag) + "]");
    local doc = MetafileNew(); local root = MetafileAddRoot(doc, "Save");
    MetatagAddChildWithValue(root, "Title", "say \"hi\"");
    print("quote saved " + MetafileSave(doc, "out.zml"));
    local old = MetafileNew(); MetafileLoad(old, "out.zml");
    print("out.zml still " + MetatagGetValue(MetafileGetTag(old, "Old;")));
    local paths = MetafileNew(); local saved = MetafileAddRoot(paths, "Save");
    MetatagAddChildWithValue(saved, "Path", "c:\\data\\x.tga");
    MetatagAddChildWithValue(saved, "Share", "\\\\server\\share\\x.zms");
    print("paths saved " + MetafileSave(paths, "paths.zml"));
    local back = MetafileNew(); MetafileLoad(back, "paths.zml");
    foreach (tag in MetatagGetChildren(MetafileGetTag(back, "Save;")))
      print("back " + MetatagGetName(tag) + " [" + MetatagGetValue(tag) + "]");
  }
  function OnSetupDone(s) { print("OnSetupDone"); }
}
