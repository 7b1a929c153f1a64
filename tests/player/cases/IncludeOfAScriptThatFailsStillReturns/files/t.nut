class T {
  function OnSetup(s) { print("after include " + (Include("broken.nut") == null)); }
}
