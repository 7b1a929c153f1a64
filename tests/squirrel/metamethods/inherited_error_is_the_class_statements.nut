// An error raised in a base class's _inherited is the class statement's own: a try around the
// statement catches it, and what follows the statement in the try does not run.
class Base { function _inherited(attributes) { throw "refused"; } }
try {
  local Derived = class extends Base {};
  print("declared\n");
} catch (e) {
  print("caught " + e + "\n");  // expect: caught refused
}
print("after\n");  // expect: after
