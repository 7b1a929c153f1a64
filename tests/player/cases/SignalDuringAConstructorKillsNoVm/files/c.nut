class C { constructor() { print("constructing"); while (true) {} } }
