// The standard library's matching rules, one row each: the pattern, the text, then what
// match, search and capture give (or the compile error).
function show(pattern, text) {
    local r;
    try { r = regexp(pattern); } catch (e) { return print(pattern + " : " + e + "\n"); }
    local s = pattern + " ~ \"" + text + "\": " + r.match(text);
    local m = r.search(text);
    s += m == null ? " null" : " " + m.begin + "-" + m.end;
    local c = r.capture(text);
    if (c != null) foreach (i, span in c) s += (i ? " " : " |") + span.begin + "-" + span.end;
    print(s + "\n");
}
local rows = [
    // a repeated group records its first turn
    ["([a-z])+", "abc"],  // expect: ([a-z])+ ~ "abc": true 0-3 |0-3 0-1
    ["(\\d)*x", "12x"],  // expect: (\d)*x ~ "12x": true 0-3 |0-3 0-1
    // a group after one that holds groups records nothing
    ["((a)b)(c)", "abc"],  // expect: ((a)b)(c) ~ "abc": true 0-3 |0-3 0-2 0-1 0-0
    ["(a)(b)(c)", "abc"],  // expect: (a)(b)(c) ~ "abc": true 0-3 |0-3 0-1 1-2 2-3
    // a group keeps what it recorded in an earlier attempt
    ["c(a)x|b", "cab"],  // expect: c(a)x|b ~ "cab": false 2-3 |2-3 1-2
    // `?` after a quantifier is a literal, `*` or `+` there an error
    ["a+?", "aaa?"],  // expect: a+? ~ "aaa?": true 0-4 |0-4
    ["a*?*", "a??"],  // expect: a*?* ~ "a??": true 0-3 |0-3
    ["a{2}?", "aa"],  // expect: a{2}? ~ "aa": false null
    ["a**", "a"],  // expect: a** : unexpected character
    ["(a+*)", "a"],  // expect: (a+*) : expected paren
    // the first item of a branch is a literal, whatever it is
    ["a()b", "ab"],  // expect: a()b : expected paren
    ["(a|)", "a"],  // expect: (a|) : expected paren
    ["|a", "|a"],  // expect: |a ~ "|a": true 0-2 |0-2
    [")", ")"],  // expect: ) ~ ")": true 0-1 |0-1
    ["*a", "*a"],  // expect: *a ~ "*a": true 0-2 |0-2
    ["^*", "*"],  // expect: ^* ~ "*": true 0-1 |0-1
    ["", ""],  // expect:  : letter expected
    ["a||b", "|b"],  // expect: a||b ~ "|b": true 0-2 |0-2
    // anchors: ^ only at the start of a branch, $ anywhere
    ["a^b", "a^b"],  // expect: a^b ~ "a^b": true 0-3 |0-3
    ["^^a", "^a"],  // expect: ^^a ~ "^a": true 0-2 |0-2
    ["b|^a", "a"],  // expect: b|^a ~ "a": true 0-1 |0-1
    ["$a", "$a"],  // expect: $a ~ "$a": false null
    ["a$|b", "ab"],  // expect: a$|b ~ "ab": false 1-2 |1-2
    // \b looks at the character and the one after it
    ["\\bcat", "a cat"],  // expect: \bcat ~ "a cat": false null
    ["\\bcat", "cat"],  // expect: \bcat ~ "cat": true 0-3 |0-3
    ["a\\b", "a b"],  // expect: a\b ~ "a b": false 0-1 |0-1
    ["\\b", "  a"],  // expect: \b ~ "  a": false 1-1 |0-0
    ["\\b", ""],  // expect: \b ~ "": true null
    ["\\B.", "ab c"],  // expect: \B. ~ "ab c": false 3-4 |3-4
    // classes: a range runs to the raw character after `-`, an escape there gives its letter
    ["[a-]", "a"],  // expect: [a-] : invalid range
    ["[ -]]", "]"],  // expect: [ -]] ~ "]": true 0-1 |0-1
    ["[ -]", "a"],  // expect: [ -] : letter expected
    ["[\\w-]", "-"],  // expect: [\w-] : invalid range
    ["[a-\\z]", "m"],  // expect: [a-\z] : invalid range
    ["[!-\\.]", "."],  // expect: [!-\.] ~ ".": true 0-1 |0-1
    ["[!-\\.]", "Z"],  // expect: [!-\.] ~ "Z": false null
    ["[--\\d]", "b"],  // expect: [--\d] ~ "b": true 0-1 |0-1
    ["[a-b-c]", "-"],  // expect: [a-b-c] ~ "-": true 0-1 |0-1
    // counts are 16 bits; a tenth digit is an overflow
    ["a{65536}", "a"],  // expect: a{65536} ~ "a": false 0-0 |0-0
    ["a{65537}", "a"],  // expect: a{65537} ~ "a": true 0-1 |0-1
    ["a{1,65537}", "aa"],  // expect: a{1,65537} ~ "aa": false 0-1 |0-1
    ["a{1,65535}b", "aaab"],  // expect: a{1,65535}b ~ "aaab": true 0-4 |0-4
    ["a{999999999}", "a"],  // expect: a{999999999} ~ "a": false null
    ["a{0000000001}", "a"],  // expect: a{0000000001} : overflow in numeric constant
    // a trailing backslash wants a letter
    ["a\\", "a"],  // expect: a\ : letter expected
];
foreach (row in rows) show(row[0], row[1]);

// No repetition takes more than 65536 turns.
local long = "a";
while (long.len() < 70000) long += long;
print(long.len() + " " + regexp("a*").match(long) + " " + regexp("a*").search(long).end + "\n");  // expect: 131072 false 65536
// What a group recorded stays for later calls on the same text; for another text it is forgotten.
local r = regexp("c(a)x|b");
r.match("cab");
print(r.capture("cab")[1].end + " " + r.capture("zb")[1].end + "\n");  // expect: 2 0
