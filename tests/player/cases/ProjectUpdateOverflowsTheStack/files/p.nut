function f(n) { return f(n + 1) + 1 }
class P {
  function OnUpdate(p) {
    print("update");
    f(0); } }
