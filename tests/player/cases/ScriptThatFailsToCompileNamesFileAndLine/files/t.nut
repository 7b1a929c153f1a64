class T {
  function OnSetup(s) { local 5 = 1; }
}
