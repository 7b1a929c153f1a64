/*
 * Provides the script string functions and the `regexp` class on top of the regular-expression
 * engine's C API, and registers both in the table on top of the stack. The three strip variants
 * share one routine that trims by byte offsets, and split walks the text with strspn and strcspn.
 * Each regexp instance owns one compiled SQRex: the constructor attaches it and the release hook
 * frees it. Methods reach it through GetRegexp's type-tag check and read the engine's limit error
 * right after each match or search, before returning results as tables of byte offsets into the
 * text.
 */
#include "squirrel/stdlib/sqstdstring.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "squirrel/stdlib/registration.h"
#include "squirrel/stdlib/rex.h"

namespace {

// The cast keeps bytes above 127 from reaching isspace as negative values, which the C library
// does not accept.
bool IsSpace(char c) {
    return isspace((unsigned char)c) != 0;
}

// Argument 2 is the format string. The result sits in the VM's scratch buffer, so it is copied
// into a script string at once.
SQInteger StringFormat(HSQUIRRELVM v) {
    SQChar* dest = nullptr;
    SQInteger length = 0;
    if (SQ_FAILED(sqstd_format(v, 2, &length, &dest))) return SQ_ERROR;
    sq_pushstring(v, dest, length);
    return 1;
}

// Bit flags, so both sides combine as kLeft | kRight.
enum StripSides { kLeft = 1, kRight = 2 };

SQInteger Strip(HSQUIRRELVM v, int sides) {
    const SQChar* text = nullptr;
    sq_getstring(v, 2, &text);
    SQInteger begin = 0;
    // The length comes from the string object, so bytes after an embedded zero are kept. Example:
    // "  ab  " gives begin 2 and end 4 and pushes "ab"; an all-space string ends with begin equal
    // to end and yields "".
    SQInteger end = sq_getsize(v, 2);
    if (sides & kLeft)
        while (begin < end && IsSpace(text[begin]))
            ++begin;
    if (sides & kRight)
        while (end > begin && IsSpace(text[end - 1]))
            --end;
    sq_pushstring(v, text + begin, end - begin);
    return 1;
}

SQInteger StringStrip(HSQUIRRELVM v) {
    return Strip(v, kLeft | kRight);
}
SQInteger StringLstrip(HSQUIRRELVM v) {
    return Strip(v, kLeft);
}
SQInteger StringRstrip(HSQUIRRELVM v) {
    return Strip(v, kRight);
}

// Splits at every byte of `separators`; empty tokens are left out.
SQInteger StringSplit(HSQUIRRELVM v) {
    // Example: "a,,b;" with separators ";," gives ["a", "b"], and an empty text gives an empty
    // array. strspn and strcspn stop at the first zero byte, so nothing after one is split.
    const SQChar* text = nullptr;
    const SQChar* separators = nullptr;
    sq_getstring(v, 2, &text);
    sq_getstring(v, 3, &separators);
    if (*separators == '\0') return sq_throwerror(v, "empty separators string");
    sq_newarray(v, 0);
    const SQChar* p = text;
    while (*p != '\0') {
        p += strspn(p, separators);
        size_t tokenLength = strcspn(p, separators);
        // A token of length zero occurs only when skipping separators reached the end of the text,
        // so this ends the loop together with the while test.
        if (tokenLength == 0) break;
        sq_pushstring(v, p, (SQInteger)tokenLength);
        sq_arrayappend(v, -2);
        p += tokenLength;
    }
    return 1;
}

// format takes the format string plus any number of values; -2 means at least two arguments
// counting `this`.
const SQRegFunction kStringFunctions[] = {
    {"format", StringFormat, -2, ".s"},
    {"strip", StringStrip, 2, ".s"},
    {"lstrip", StringLstrip, 2, ".s"},
    {"rstrip", StringRstrip, 2, ".s"},
    {"split", StringSplit, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

// Tags regexp instances so that a method borrowed onto another object is refused.
const int kRegexpTypeTagAnchor = 0;
// The address of a file-local constant is unique in the program, so no other class can carry this
// tag by accident.
#define SQSTD_REGEXP_TYPE_TAG ((SQUserPointer)&kRegexpTypeTagAnchor)

SQRex* GetRegexp(HSQUIRRELVM v, SQRESULT* result) {
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, SQSTD_REGEXP_TYPE_TAG))) {
        *result = sq_throwerror(v, "invalid type tag");
        return nullptr;
    }
    // The instance exists but no compiled pattern has been attached to it.
    if (up == nullptr) {
        *result = sq_throwerror(v, "the regexp is invalid");
        return nullptr;
    }
    return static_cast<SQRex*>(up);
}

// Works like the stream macro: it declares `setupResult` and `self`, so it appears once, at the
// start of a method.
#define SETUP_REX(v)                                                                                         \
    SQRESULT setupResult = SQ_OK;                                                                            \
    SQRex* self = GetRegexp(v, &setupResult);                                                                \
    if (self == nullptr) return setupResult

// Runs when the instance is released and frees the compiled pattern the instance owns.
SQInteger RegexpReleaseHook(SQUserPointer p, SQInteger /*size*/) {
    sqstd_rex_free(static_cast<SQRex*>(p));
    return 1;
}

// Offsets count from `text`, the start of the whole argument, not from the search start: searching
// "hello" for "l" from 3 gives begin 3 and end 4.
void PushMatch(HSQUIRRELVM v, const SQChar* text, const SQChar* begin, const SQChar* end) {
    sq_newtable(v);
    sq_pushstring(v, "begin", -1);
    sq_pushinteger(v, (SQInteger)(begin - text));
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "end", -1);
    sq_pushinteger(v, (SQInteger)(end - text));
    sq_newslot(v, -3, SQFalse);
}

// Reads the text and the optional start of a search; false when the error is raised.
bool GetSearchText(HSQUIRRELVM v, const SQChar** text, SQInteger* start, SQRESULT* result) {
    sq_getstring(v, 2, text);
    *start = 0;
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, start);
    // A start equal to the byte length is accepted and searches the empty tail.
    if (*start < 0 || *start > sq_getsize(v, 2)) {
        *result = sq_throwerror(v, "invalid starting position");
        return false;
    }
    return true;
}

SQInteger RegexpMatch(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar* text = nullptr;
    sq_getstring(v, 2, &text);
    SQBool matched = sqstd_rex_match(self, text);
    // When the engine stops at its step or depth limit, that reason is raised as a script error
    // instead of being reported as no match.
    if (sqstd::RexMatchError(self) != nullptr) return sq_throwerror(v, sqstd::RexMatchError(self));
    sq_pushbool(v, matched);
    return 1;
}

// Searches the text argument from its start index. SearchFound with the
// match in begin and end; otherwise what the native returns: 0 when nothing
// matched, or the error.
const SQInteger SearchFound = 1;
// Callers return the outcome unchanged when it is not SearchFound: 0 pushes nothing, so the script
// sees null, while a negative value carries the raised error.
SQInteger SearchArguments(HSQUIRRELVM v, SQRex* self, const SQChar** text, const SQChar** begin,
                          const SQChar** end) {
    SQInteger start = 0;
    SQRESULT result = SQ_OK;
    if (!GetSearchText(v, text, &start, &result)) return result;
    // The search begins at the start offset, but the out pointers still point into the whole text,
    // so PushMatch measures them from its start.
    SQBool found = sqstd_rex_search(self, *text + start, begin, end);
    if (sqstd::RexMatchError(self) != nullptr) return sq_throwerror(v, sqstd::RexMatchError(self));
    return found ? SearchFound : 0;
}

SQInteger RegexpSearch(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar* text = nullptr;
    const SQChar* begin = nullptr;
    const SQChar* end = nullptr;
    SQInteger outcome = SearchArguments(v, self, &text, &begin, &end);
    if (outcome != SearchFound) return outcome;
    PushMatch(v, text, begin, end);
    return 1;
}

SQInteger RegexpCapture(HSQUIRRELVM v) {
    SETUP_REX(v);
    const SQChar* text = nullptr;
    const SQChar* begin = nullptr;
    const SQChar* end = nullptr;
    SQInteger outcome = SearchArguments(v, self, &text, &begin, &end);
    if (outcome != SearchFound) return outcome;
    // The count includes subexpression 0, so the array's first table is the whole match.
    SQInteger count = sqstd_rex_getsubexpcount(self);
    sq_newarray(v, 0);
    for (SQInteger i = 0; i < count; ++i) {
        SQRexMatch match;
        sqstd_rex_getsubexp(self, i, &match);
        // A group that took part with no text, or none at all, reads as 0..0.
        if (match.len > 0)
            PushMatch(v, text, match.begin, match.begin + match.len);
        else
            PushMatch(v, text, text, text);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger RegexpSubexpcount(HSQUIRRELVM v) {
    SETUP_REX(v);
    sq_pushinteger(v, sqstd_rex_getsubexpcount(self));
    return 1;
}

// The instance owns `rex` only after SetInstanceObject succeeds; otherwise it is freed here.
// Returning 0 keeps the new instance as the result of construction.
SQInteger RegexpConstructor(HSQUIRRELVM v) {
    const SQChar* pattern = nullptr;
    const SQChar* error = nullptr;
    sq_getstring(v, 2, &pattern);
    SQRex* rex = sqstd_rex_compile(pattern, &error);
    if (rex == nullptr) return sq_throwerror(v, error);
    if (SQ_FAILED(sqstd::SetInstanceObject(v, SQSTD_REGEXP_TYPE_TAG, rex, RegexpReleaseHook))) {
        sqstd_rex_free(rex);
        return SQ_ERROR;
    }
    return 0;
}

// Makes typeof on an instance return "regexp".
SQInteger RegexpTypeof(HSQUIRRELVM v) {
    sq_pushstring(v, "regexp", -1);
    return 1;
}

// search and capture accept an optional start index as their third argument.
const SQRegFunction kRegexpMethods[] = {
    {"constructor", RegexpConstructor, 2, ".s"},
    {"search", RegexpSearch, -2, "xsn"},
    {"match", RegexpMatch, 2, "xs"},
    {"capture", RegexpCapture, -2, "xsn"},
    {"subexpcount", RegexpSubexpcount, 1, "x"},
    {"_typeof", RegexpTypeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// The target table must be on top of the stack: once the name and the new class are pushed it sits
// at -3, and the string functions then go into the same table.
extern "C" SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
    sq_pushstring(v, "regexp", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, SQSTD_REGEXP_TYPE_TAG);
    sqstd::RegisterFunctions(v, kRegexpMethods);
    sq_newslot(v, -3, SQFalse);
    sqstd::RegisterFunctions(v, kStringFunctions);
    return SQ_OK;
}
