// What the `regexp` class needs from the regular-expression engine beyond the public C API.
#pragma once

#include "squirrel/stdlib/sqstdstring.h"

namespace sqstd {

// The reason the last match or search stopped early (it took more steps or nested deeper than
// the engine allows), or null when it ran to its answer.
const SQChar* RexMatchError(SQRex* exp);

// How often the last match or search refused to go on at the end of the text where a matcher that
// reads the text up to its zero byte goes on: `.` or a class that takes a zero byte, tried at the
// end, or `\b`/`\B` needing the byte after the end. Where it is 0, such a matcher takes the same
// path (tools/rex_differential.py uses it to set such cases aside).
long RexEndReads(SQRex* exp);

} // namespace sqstd
