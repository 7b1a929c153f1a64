print("top level");
while (true) {}
class C {}
