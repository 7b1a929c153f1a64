__Assert(true, "fine");
__Assert(false, "m");