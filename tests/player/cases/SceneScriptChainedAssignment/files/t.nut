g <- 1;
class T {
  function OnSetup(s) {
    local a = 1, b = 1, k = 4;
    a = b = 4;
    print("a " + a + " b " + b);
    a = b = k + 1;
    print("a " + a + " b " + b);
    a = b = "s";
    print("a " + a + " b " + b);
    b = 5;
    a = b += 2;
    print("a " + a + " b " + b);
    local x = 1, y = 1, t = { x = 1 };
    x = y = t.x = ::g = 0;
    print("x " + x + " y " + y + " t.x " + t.x + " ::g " + ::g);
    local p, q;
    p = q = 3;
    print("p + q " + (p + q));
    a = 1;
    local arm = k > 2 ? (a = 4) : (b = 9);
    print("arm " + arm + " a " + a);
  }
}
