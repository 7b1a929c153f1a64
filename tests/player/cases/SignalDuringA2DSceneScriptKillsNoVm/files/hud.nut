class Hud { constructor() { print("constructing the hud"); while (true) {} } }
