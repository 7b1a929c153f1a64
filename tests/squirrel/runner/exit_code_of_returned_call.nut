// The main chunk never reuses its frame: `return depth();` at the top level exits with the depth
// seen from a call of the main chunk.
// exit: 2
function depth() { local n = 0; while (getstackinfos(n + 1) != null) n++; return n; }
return depth();
