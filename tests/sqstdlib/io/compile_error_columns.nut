// The column of a compile error, as 3.0.7 gives it: the first line counts from 0, a line after a
// line feed from 1, and a comment or verbatim string over several lines keeps counting from where
// it began (its line feeds do not start the count again). loadfile with printerror writes it.
local snippets = [
  "local x = = 1;",
  "  local x = = 1;",
  "\tlocal x = = 1;",
  "local a = 1;\nlocal x = = 1;",
  "local a = 1;\n  local x = = 1;",
  "/* c */ local x = = 1;",
  "/* a\nb */ local x = = 1;",
  "/* a\nb */\nlocal x = = 1;",
  "local x = 1; /* a\nb */ local y = = 1;",
  "/* a\n\n */ $",
  "local s = @\"a\nb\"; local x = = 1;",
  "local s = @\"a\nb\";\nlocal x = = 1;",
  "local s = @\"a\n\nb\" $;",
  "local s = \"ab\"; local x = = 1;",
  "// c\nlocal x = = 1;",
  "local x = @\"ab\" = 1;",
  "local x = 'ab';",
  "local x = 1;\n\n  local y = 1 $ 2;",
  "local q = \"abc",
  "local x = 1;\nlocal q = \"abc",
  "/*\n never closed",
];
foreach (i, s in snippets) {
  local f = file("snippet" + i + ".nut", "wb");
  foreach (c in s) f.writen(c, 'b');
  f.close();
  try { loadfile("snippet" + i + ".nut", true); print(i + ": compiled\n"); }
  catch (e) print(i + ": " + e + "\n");
}
// expect: 0: expression expected
// expect: 1: expression expected
// expect: 2: expression expected
// expect: 3: expression expected
// expect: 4: expression expected
// expect: 5: expression expected
// expect: 6: expression expected
// expect: 7: expression expected
// expect: 8: expression expected
// expect: 9: expression expected
// expect: 10: expression expected
// expect: 11: expression expected
// expect: 12: end of statement expected (; or lf)
// expect: 13: expression expected
// expect: 14: expression expected
// expect: 15: can't assign expression
// expect: 16: constant too long
// expect: 17: end of statement expected (; or lf)
// expect: 18: unfinished string
// expect: 19: unfinished string
// expect: 20: missing "*/" in comment
// stderr: snippet0.nut line = (1) column = (11) : error expression expected
// stderr: snippet1.nut line = (1) column = (13) : error expression expected
// stderr: snippet2.nut line = (1) column = (12) : error expression expected
// stderr: snippet3.nut line = (2) column = (12) : error expression expected
// stderr: snippet4.nut line = (2) column = (14) : error expression expected
// stderr: snippet5.nut line = (1) column = (19) : error expression expected
// stderr: snippet6.nut line = (2) column = (21) : error expression expected
// stderr: snippet7.nut line = (3) column = (12) : error expression expected
// stderr: snippet8.nut line = (2) column = (34) : error expression expected
// stderr: snippet9.nut line = (3) column = (11) : error expression expected
// stderr: snippet10.nut line = (2) column = (29) : error expression expected
// stderr: snippet11.nut line = (3) column = (12) : error expression expected
// stderr: snippet12.nut line = (3) column = (19) : error end of statement expected (; or lf)
// stderr: snippet13.nut line = (1) column = (27) : error expression expected
// stderr: snippet14.nut line = (2) column = (12) : error expression expected
// stderr: snippet15.nut line = (1) column = (17) : error can't assign expression
// stderr: snippet16.nut line = (1) column = (14) : error constant too long
// stderr: snippet17.nut line = (3) column = (16) : error end of statement expected (; or lf)
// stderr: snippet18.nut line = (1) column = (14) : error unfinished string
// stderr: snippet19.nut line = (2) column = (15) : error unfinished string
// stderr: snippet20.nut line = (2) column = (16) : error missing "*/" in comment
