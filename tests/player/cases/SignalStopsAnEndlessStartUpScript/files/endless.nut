print("looping");
while (true) {}
