class D { done = false;
  function OnUpdate(s) {
    if (done) return;
    done = true;
    foreach (item in SceneGetItemList(s)) {
      local copy = SceneDuplicateItem(s, item);
      print(ItemGetName(item) + (ItemIsValid(copy) ? " copied as " + ItemGetName(copy) : " not copied"));
    }
    print("items now " + SceneGetItemList(s).len());
    SceneEnd(s);
  }
}
