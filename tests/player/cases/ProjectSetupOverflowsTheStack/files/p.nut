function f(n) { return f(n + 1) + 1 }
class P {
  function OnSetup(p) { f(0); } }
