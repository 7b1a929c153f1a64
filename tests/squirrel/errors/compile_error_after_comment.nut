/* A compile error after a comment over two lines counts on from where the comment began,
 as 3.0.7 does. */ local a = = 1;
// exit: 254
// expect: Error [expression expected]
// stderr: compile_error_after_comment.nut line = (2) column = (120) : error expression expected
