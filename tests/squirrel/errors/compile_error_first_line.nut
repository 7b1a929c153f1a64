local a = = 1; // The runner's compile error on the first line counts its columns from 0, as 3.0.7.
// exit: 254
// expect: Error [expression expected]
// stderr: compile_error_first_line.nut line = (1) column = (11) : error expression expected
