// Calls of the default delegates' len, append and push: a slot or a delegate of the value's own
// wins, and a call the native's checks refuse fails with the native's message.
function show(label, f) {
  try {
    local r = f();
    print(label + ": " + typeof r + " " + r + "\n");
  } catch (e) {
    print(label + ": error " + e + "\n");
  }
}

local s = "hello";
show("string len", function() { return s.len(); });  // expect: string len: integer 5
show("table len", function() { return { a = 1, b = 2 }.len(); });  // expect: table len: integer 2
show("array len", function() { return [1, 2, 3].len(); });  // expect: array len: integer 3
show("own slot", function() { return { len = function() { return "own"; } }.len(); });  // expect: own slot: string own
show("own slot not a function", function() { return { len = 7 }.len(); });
// expect: own slot not a function: error attempt to call 'integer'
show("delegate slot", function() { return {}.setdelegate({ len = function() { return "delegated"; } }).len(); });
// expect: delegate slot: string delegated
show("delegate _get", function() { return {}.setdelegate({ _get = function(k) { return function() { return "got " + k; }; } }).len(); });
// expect: delegate _get: integer 0
show("delegate without len", function() { return { x = 1 }.setdelegate({ y = 2 }).len(); });
// expect: delegate without len: integer 1
show("instance", function() { return class { len = 3 }().len(); });
// expect: instance: error attempt to call 'integer'
show("instance without len", function() { return class { }().len(); });
// expect: instance without len: error the index 'len' does not exist
show("class", function() { return class { function len() { return "static"; } }.len(); });
// expect: class: string static
show("number", function() { return (5).len(); });  // expect: number: error the index 'len' does not exist
show("number tostring", function() { local n = 42; return n.tostring() + "!"; });
// expect: number tostring: string 42!
show("result over the object", function() { local x = "abcd"; x = x.len(); return x; });
// expect: result over the object: integer 4
show("call of a result", function() { local f = function() { return [1, 2]; }; return f().len(); });
// expect: call of a result: integer 2
show("len as a value", function() { local f = s.len; return f.call("abc"); });  // expect: len as a value: integer 3
show("len with the wrong this", function() { local f = s.len; return f(); });
// expect: len with the wrong this: error parameter 0 has an invalid type 'table' ; expected: 'string'
show("len bound to a table", function() { local f = {}.len.bindenv({ a = 1 }); return f(); });  // expect: len bound to a table: integer -1
show("len with an argument", function() { return s.len(1); });
// expect: len with an argument: error wrong number of parameters
show("array len with the wrong this", function() { local f = [].len; return f.call("abc"); });
// expect: array len with the wrong this: error parameter 0 has an invalid type 'string' ; expected: 'array'
show("append", function() { local a = []; a.append(1); a.push("two"); a.append(a.len()); return a.len() + " " + a[1] + " " + a[2]; });
// expect: append: string 3 two 2
show("append of itself", function() { local a = [1]; a.append(a); return a.len() + " " + (a[1] == a); });
// expect: append of itself: string 2 true
show("append result", function() { local a = []; return a.append(1); });
// expect: append result: null (null : 0x(nil))
show("append without a value", function() { return [].append(); });
// expect: append without a value: error wrong number of parameters
show("append of two", function() { return [].append(1, 2); });
// expect: append of two: error wrong number of parameters
show("append with the wrong this", function() { local f = [].append; return f.call({}, 1); });
// expect: append with the wrong this: error parameter 0 has an invalid type 'table' ; expected: 'array'
show("string append", function() { return s.append(1); });
// expect: string append: error the index 'append' does not exist
show("table append", function() { return {}.append(1); });
// expect: table append: error the index 'append' does not exist
show("own append", function() { local t = { append = function(v) { return "own " + v; } }; return t.append(1); });
// expect: own append: string own 1
local t = { n = 0 };
t.len <- function() { return "added later"; };
show("slot added later", function() { return t.len(); });  // expect: slot added later: string added later
delete t.len;
show("slot removed", function() { return t.len(); });  // expect: slot removed: integer 1
local calls = 0;
for (local i = 0; i < 100; i++) calls += s.len() + [i].len();
show("in a loop", function() { return calls; });  // expect: in a loop: integer 600
show("this fallback", function() { return typeof len(); });  // expect: this fallback: string integer
