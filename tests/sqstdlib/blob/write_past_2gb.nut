// Writes that would take a blob past 2 GB fail with an error and leave it as it was. The blobs
// are allocated but never touched, so they cost address space, not memory.
local big = blob(0x7fffffff);
big.seek(0, 'e');
try { big.writen(1, 'i'); } catch (e) { print("writen: " + e + "\n"); }  // expect: writen: io error
print(big.len() + " " + big.tell() + "\n");  // expect: 2147483647 2147483647
big = null;
local half = blob(0x40000000);
half.seek(0, 'e');
try { half.writeblob(half); } catch (e) { print("writeblob: " + e + "\n"); }  // expect: writeblob: io error
print(half.len() + "\n");  // expect: 1073741824
