class C {
  function OnUpdate(s) {
    local names = "";
    foreach (item in SceneGetItemList(s)) names += " " + ItemGetName(item);
    print("items" + names);
    SceneEnd(s);
  }
}
