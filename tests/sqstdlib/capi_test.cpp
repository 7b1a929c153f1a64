// The C side of the standard library: blobs made and read from C, sqstd_format, the regular
// expression API, loading files, the file objects and the error handlers.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "script_host.h"
#include "squirrel/sqmem.h"
#include "squirrel/stdlib/sqstdaux.h"
#include "squirrel/stdlib/sqstdblob.h"
#include "squirrel/stdlib/sqstdio.h"
#include "squirrel/stdlib/sqstdmath.h"
#include "squirrel/stdlib/rex.h"
#include "squirrel/stdlib/sqstdstring.h"
#include "tests/support/squirrel_error.h"
#include "squirrel/stdlib/sqstdsystem.h"

namespace {

// Binary mode writes the bytes unchanged, with no newline translation. The callers remove the file
// when they are done.
void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

TEST(SqstdlibBlob, CreateFromCAndReadInScript) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "made", -1);
    // Pushes a new 4-byte blob and returns a pointer into its storage, which C code may write
    // directly.
    auto* bytes = static_cast<unsigned char*>(sqstd_createblob(v, 4));
    ASSERT_NE(bytes, nullptr);
    // The root table, the key and the new blob are now on the stack.
    EXPECT_EQ(sq_gettop(v), top + 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[i], 0) << "a new blob is zero-filled";
    bytes[0] = 7;
    bytes[3] = 200;
    SQUserPointer again = nullptr;
    // Reading the blob back from the stack gives the same storage pointer that creation returned.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &again)));
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(sqstd_getblobsize(v, -1), 4);
    // Stores the key and blob into the root table at -3, popping both. The next pop removes the
    // root table and restores the starting height.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The script sees the bytes written from C: length 4, byte 0 as 7 and byte 3 as 200, so
    // elements read back unsigned.
    ASSERT_TRUE(host.RunString("print(made.len() + \" \" + made[0] + \" \" + made[3]);")) << host.errors;
    EXPECT_EQ(host.printed, "4 7 200");
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(SqstdlibBlob, ReadFromCAfterScriptWrites) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    // writen with 'i' stores the integer in four bytes, which the size check below relies on.
    ASSERT_TRUE(host.RunString("written <- blob(); written.writen(0x11223344, 'i');")) << host.errors;
    sq_pushroottable(v);
    sq_pushstring(v, "written", -1);
    // sq_get replaces the key with its value, leaving the root table and the blob, and the final
    // pop of 2 removes both.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    SQUserPointer bytes = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &bytes)));
    ASSERT_EQ(sqstd_getblobsize(v, -1), 4);
    unsigned int value = 0;
    // memcpy reads the four bytes without assuming the blob storage is aligned for unsigned int.
    memcpy(&value, bytes, 4);
    EXPECT_EQ(value, 0x11223344u);
    sq_pop(v, 2);
}

TEST(SqstdlibBlob, CreateWithNegativeSizeFailsAndLeavesTheStack) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    SQInteger top = sq_gettop(v);
    // A negative size returns null and pushes nothing.
    EXPECT_EQ(sqstd_createblob(v, -1), nullptr);
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(SqstdlibBlob, CreateOnAnEmptyStack) {
    // A bare VM with an initial stack size of 1024 and no host, so it must be closed at the end.
    HSQUIRRELVM v = sq_open(1024);
    sq_pushroottable(v);
    // Registering into the root table and then popping it leaves the stack empty.
    sqstd_register_bloblib(v);
    sq_pop(v, 1);
    ASSERT_EQ(sq_gettop(v), 0);
    // Creation still succeeds with nothing on the stack and leaves only the new blob.
    EXPECT_NE(sqstd_createblob(v, 2), nullptr);
    EXPECT_EQ(sq_gettop(v), 1);
    sq_close(v);
}

TEST(SqstdlibBlob, GetFromNonBlobsFails) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    SQUserPointer bytes = nullptr;
    sq_pushinteger(v, 5);
    // An integer is not a blob: getblob fails and the size query gives -1.
    EXPECT_TRUE(SQ_FAILED(sqstd_getblob(v, -1, &bytes)));
    EXPECT_EQ(sqstd_getblobsize(v, -1), -1);
    sq_pop(v, 1);
    // An instance of another library class is refused the same way as the integer.
    ASSERT_TRUE(host.RunString("other <- regexp(\"a\");")) << host.errors;
    sq_pushroottable(v);
    sq_pushstring(v, "other", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    EXPECT_TRUE(SQ_FAILED(sqstd_getblob(v, -1, &bytes)));
    EXPECT_EQ(sqstd_getblobsize(v, -1), -1);
    sq_pop(v, 2);
}

TEST(SqstdlibBlob, CreateWithoutTheLibraryFails) {
    HSQUIRRELVM v = sq_open(1024);
    // Without bloblib registered, creation returns null and pushes nothing.
    EXPECT_EQ(sqstd_createblob(v, 2), nullptr);
    EXPECT_EQ(sq_gettop(v), 0);
    sq_close(v);
}

// Pushes the format and the values, runs sqstd_format and returns the text or "error: ...".
struct FormatValue {
    // kind chooses which one of the fields below Format pushes; the others are ignored.
    enum Kind { integer, real, text, none } kind;
    SQInteger i;
    SQFloat f;
    const char* s;
};

std::string Format(HSQUIRRELVM v, const char* format, std::initializer_list<FormatValue> values) {
    SQInteger top = sq_gettop(v);
    sq_pushstring(v, format, -1);
    // The values are pushed right after the format, so its absolute index is what sqstd_format
    // receives.
    SQInteger formatIndex = sq_gettop(v);
    for (const FormatValue& value : values) {
        switch (value.kind) {
        case FormatValue::integer:
            sq_pushinteger(v, value.i);
            break;
        case FormatValue::real:
            sq_pushfloat(v, value.f);
            break;
        case FormatValue::text:
            sq_pushstring(v, value.s, -1);
            break;
        case FormatValue::none:
            sq_pushnull(v);
            break;
        }
    }
    SQChar* output = nullptr;
    SQInteger length = -1;
    std::string result;
    // Assigning by the returned length, not as a C string, keeps embedded zero bytes, which the %c
    // case needs.
    if (SQ_SUCCEEDED(sqstd_format(v, formatIndex, &length, &output)))
        result.assign(output, (size_t)length);
    else
        result = "error: " + SquirrelLastError(v);
    // settop restores the caller's height whether formatting succeeded or failed.
    sq_settop(v, top);
    return result;
}

FormatValue I(SQInteger i) {
    // Aggregate order is kind, i, f, s, and each helper fills only the field its kind uses.
    return {FormatValue::integer, i, 0, nullptr};
}
FormatValue F(SQFloat f) {
    return {FormatValue::real, 0, f, nullptr};
}
FormatValue S(const char* s) {
    return {FormatValue::text, 0, 0, s};
}
FormatValue N() {
    return {FormatValue::none, 0, 0, nullptr};
}

TEST(SqstdlibFormat, Conversions) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    // 2.25 is exact in binary, so %.1f meets a true tie and rounds it to the even digit, giving
    // 2.2.
    EXPECT_EQ(Format(v, "%d-%s-%.1f", {I(3), S("x"), F(2.25f)}), "3-x-2.2");
    // %08.3f pads 3.500 with zeros to eight characters, %-4d pads 9 on the right, and %x of 3054 =
    // 11 * 256 + 14 * 16 + 14 gives bee.
    EXPECT_EQ(Format(v, "%08.3f|%-4d|%x", {F(3.5f), I(9), I(3054)}), "0003.500|9   |bee");
    // %g accepts an integer argument as well as a float.
    EXPECT_EQ(Format(v, "%g %g", {F(0.1f), I(2)}), "0.1 2");
    // %d of a float truncates toward zero, so -7.9 gives -7.
    EXPECT_EQ(Format(v, "%d", {F(-7.9f)}), "-7");
    EXPECT_EQ(Format(v, "plain %%", {}), "plain %");
    std::string withNul = Format(v, "a%cb", {I(0)});
    EXPECT_EQ(withNul, std::string("a\0b", 3)) << "%c of 0 keeps the byte";
    // %99s pads x to 99 characters: these 90 spaces plus 8 more, 98 in all, then x.
    std::string wide(90, ' ');
    EXPECT_EQ(Format(v, "%99s|", {S("x")}), wide + "        x|");
}

TEST(SqstdlibFormat, Errors) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    SQInteger top = sq_gettop(v);
    EXPECT_EQ(Format(v, "%d %d", {I(1)}), "error: not enough paramters for the given format string");
    EXPECT_EQ(Format(v, "%s", {}), "error: not enough paramters for the given format string");
    // Each conversion checks its argument's type: %s wants a string, %d an integer (null is
    // refused), and %e a float, with no conversion from a numeric string.
    EXPECT_EQ(Format(v, "%s", {I(1)}), "error: string expected for the specified format");
    EXPECT_EQ(Format(v, "%d", {N()}), "error: integer expected for the specified format");
    EXPECT_EQ(Format(v, "%e", {S("1")}), "error: float expected for the specified format");
    EXPECT_EQ(Format(v, "%q", {I(1)}), "error: invalid format");
    // A three-digit width or precision is refused as too long, while the two-digit %99s above
    // succeeds.
    EXPECT_EQ(Format(v, "%100d", {I(1)}), "error: width format too long");
    EXPECT_EQ(Format(v, "%1.100d", {I(1)}), "error: precision format too long");
    // The whole specifier also has a length limit of its own, so a long run of flags fails even
    // with no width or precision.
    EXPECT_EQ(Format(v, "%+-+-+-+-+-+-+-+-+-+-+d", {I(1)}), "error: format too long");
    // Format restores the stack after every error, so the height matches the start.
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(SqstdlibFormat, LongOutputGrowsTheBuffer) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    std::string big(5000, 'q');
    // Two 5000-character strings make 10004 characters of output, checked whole.
    std::string out = Format(v, "<%s><%s>", {S(big.c_str()), S(big.c_str())});
    EXPECT_EQ(out, "<" + big + "><" + big + ">");
    char largest[64];
    // The expected text comes from the host's own printf of the same float widened to double, so
    // no digits need writing out here.
    snprintf(largest, sizeof(largest), "%f", (double)3.0e38f);
    EXPECT_EQ(Format(v, "%f", {F(3.0e38f)}), largest);
}

TEST(SqstdlibRex, CompileErrorsNameTheFault) {
    const struct {
        const char* pattern;
        const char* error;
    } cases[] = {
        {"(a", "expected paren"},   {"a)", "unexpected character"}, {"[]", "empty class"},
        {"[b-a]", "invalid range"}, {"x{", "number expected"},      {"\\", "letter expected"},
    };
    for (const auto& c : cases) {
        const SQChar* error = nullptr;
        // A failed compile returns null and points error at a message naming the fault.
        SQRex* rex = sqstd_rex_compile(c.pattern, &error);
        EXPECT_EQ(rex, nullptr) << c.pattern;
        ASSERT_NE(error, nullptr) << c.pattern;
        EXPECT_STREQ(error, c.error) << c.pattern;
    }
}

TEST(SqstdlibRex, SearchRangeAndSubexpressions) {
    const SQChar* error = nullptr;
    SQRex* rex = sqstd_rex_compile("(\\d+)-(x)?(\\d+)", &error);
    ASSERT_NE(rex, nullptr) << error;
    // The count includes the whole match at index 0 plus the three groups.
    EXPECT_EQ(sqstd_rex_getsubexpcount(rex), 4);
    const char* text = "ab 12-34 56-78";
    const SQChar* begin = nullptr;
    const SQChar* end = nullptr;
    ASSERT_TRUE(sqstd_rex_search(rex, text, &begin, &end));
    // The first match is 12-34, from offset 3 up to, but not including, offset 8.
    EXPECT_EQ(begin - text, 3);
    EXPECT_EQ(end - text, 8);
    SQRexMatch match;
    ASSERT_TRUE(sqstd_rex_getsubexp(rex, 1, &match));
    EXPECT_EQ(std::string(match.begin, (size_t)match.len), "12");
    ASSERT_TRUE(sqstd_rex_getsubexp(rex, 2, &match));
    EXPECT_EQ(match.len, 0) << "a group that took no part";
    ASSERT_TRUE(sqstd_rex_getsubexp(rex, 3, &match));
    EXPECT_EQ(std::string(match.begin, (size_t)match.len), "34");
    // Valid indices run from 0 to count - 1, so 4 and -1 are refused.
    EXPECT_FALSE(sqstd_rex_getsubexp(rex, 4, &match));
    EXPECT_FALSE(sqstd_rex_getsubexp(rex, -1, &match));

    // A range ends the text early: "12-3" is all the second number may take.
    ASSERT_TRUE(sqstd_rex_searchrange(rex, text + 3, text + 7, &begin, &end));
    EXPECT_EQ(end - text, 7);
    // The first five characters, ab 12, contain no hyphen. Null out-pointers are passed because
    // there is no match to report.
    EXPECT_FALSE(sqstd_rex_searchrange(rex, text, text + 5, nullptr, nullptr));
    // match needs the whole text to fit the pattern, so the leading ab fails it, while 1-x2 fits
    // using the optional x group.
    EXPECT_FALSE(sqstd_rex_match(rex, text));
    EXPECT_TRUE(sqstd_rex_match(rex, "1-x2"));
    sqstd_rex_free(rex);
}

// A matcher reading up to the zero byte would take it as a character here, or read past it.
TEST(SqstdlibRex, StopsAtTheEndWhereAReaderOfTheZeroByteGoesOn) {
    // Each case gives the pattern, the text, the expected result of a whole-text match and the
    // count sqstd::RexEndReads must report afterwards.
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
        long endReads;
    } cases[] = {
        {"a.", "a", false, 1},   {"a[^b]", "a", false, 1}, {"a\\W", "a", false, 1}, {"a[b]", "a", false, 0},
        {"ab", "a", false, 0},   {"a\\b", "a", true, 0},   {"a \\b", "a ", false, 1}, {"a.?", "a", true, 1},
        {"a$", "a", true, 0},    {"a\\c", "a", false, 1},  {"a\\C", "a", false, 0},
    };
    for (const auto& c : cases) {
        const SQChar* error = nullptr;
        SQRex* rex = sqstd_rex_compile(c.pattern, &error);
        ASSERT_NE(rex, nullptr) << c.pattern << ": " << error;
        EXPECT_EQ(sqstd_rex_match(rex, c.text), c.matches ? SQTrue : SQFalse) << c.pattern;
        EXPECT_EQ(sqstd::RexEndReads(rex), c.endReads) << c.pattern;
        sqstd_rex_free(rex);
    }
}

TEST(SqstdlibRex, DeepNestingIsRefusedNotRecursed) {
    // 100000 nested groups around one letter must fail to compile with the depth error.
    std::string pattern = std::string(100000, '(') + "a" + std::string(100000, ')');
    const SQChar* error = nullptr;
    EXPECT_EQ(sqstd_rex_compile(pattern.c_str(), &error), nullptr);
    EXPECT_STREQ(error, "expression too deeply nested");
}

TEST(SqstdlibRex, LongAlternationsAndLongTexts) {
    std::string pattern;
    for (int i = 0; i < 20000; ++i)
        pattern += (i ? "|" : "") + std::to_string(i) + "x";
    const SQChar* error = nullptr;
    SQRex* rex = sqstd_rex_compile(pattern.c_str(), &error);
    ASSERT_NE(rex, nullptr) << error;
    EXPECT_TRUE(sqstd_rex_match(rex, "19999x"));
    EXPECT_FALSE(sqstd_rex_match(rex, "20000x"));
    sqstd_rex_free(rex);

    // A repeated alternation over 50000 copies of ab plus c, 100001 characters in all, must still
    // match.
    rex = sqstd_rex_compile("(?:ab|a)*c", &error);
    ASSERT_NE(rex, nullptr) << error;
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "ab";
    EXPECT_TRUE(sqstd_rex_match(rex, (text + "c").c_str()));
    sqstd_rex_free(rex);
}

TEST(SqstdlibIo, LoadFileWithEachByteOrderMark) {
    const struct {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"plain", "return \"plain\";", "plain"},
        {"utf-8", "\xEF\xBB\xBFreturn \"utf8 \xC3\xA9\";", "utf8 \xC3\xA9"},
        {"utf-16le", std::string("\xFF\xFEr\0e\0t\0u\0r\0n\0 \0\"\0\xAC\x20\"\0", 22), "\xE2\x82\xAC"},
        {"utf-16be", std::string("\xFE\xFF\0r\0e\0t\0u\0r\0n\0 \0\"\xD8\x3D\xDE\x00\0\"", 24),
         "\xF0\x9F\x98\x80"},
    };
    // Each case writes raw bytes, with a leading mark where its name says so, and expects the
    // script to return exactly the expected bytes. The explicit lengths 22 and 24 keep the zero
    // bytes inside the two-byte texts.
    for (const auto& c : cases) {
        ScriptHost host;
        HSQUIRRELVM v = host.vm();
        std::string path = std::string("sqstdlib_capi_bom_") + c.name + ".tmp";
        WriteBytes(path, c.bytes);
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        // dofile runs the file with the pushed root table as this and, asked to keep the return
        // value, leaves it on top.
        ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, path.c_str(), SQTrue, SQTrue))) << c.name << host.errors;
        const SQChar* result = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &result))) << c.name;
        EXPECT_STREQ(result, c.expected) << c.name;
        sq_settop(v, top);
        remove(path.c_str());
    }
}

TEST(SqstdlibIo, LoadFileLeavesTheClosure) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    const char* path = "sqstdlib_capi_loadfile.tmp";
    WriteBytes(path, "return 5;");
    SQInteger top = sq_gettop(v);
    // loadfile compiles without running and leaves one closure.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_loadfile(v, path, SQTrue)));
    EXPECT_EQ(sq_gettop(v), top + 1);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
    sq_settop(v, top);
    remove(path);
    // With the file removed, loading fails with the open error and pushes nothing.
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, path, SQTrue)));
    EXPECT_EQ(SquirrelLastError(v), "cannot open the file");
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(SqstdlibIo, DofileErrorsReachTheCaller) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    const char* path = "sqstdlib_capi_dofile_error.tmp";
    WriteBytes(path, "throw \"thrown inside\";");
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path, SQTrue, SQTrue)));
    // The thrown string becomes the VM's last error.
    EXPECT_EQ(SquirrelLastError(v), "thrown inside");
    EXPECT_EQ(sq_gettop(v), top + 1) << "only the pushed `this` is left";
    sq_settop(v, top);
    // With printerror true, the runtime handler also ran and wrote its report to the host's error
    // text.
    EXPECT_NE(host.errors.find("AN ERROR HAS OCCURED [thrown inside]"), std::string::npos) << host.errors;
    remove(path);
}

TEST(SqstdlibIo, CompileErrorsGoToTheCompilerHandlerWhenAsked) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    const char* path = "sqstdlib_capi_compile_error.tmp";
    WriteBytes(path, "local x = ;");
    SQInteger top = sq_gettop(v);
    // With printerror false, the compile error is returned but no handler writes anything.
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, path, SQFalse)));
    EXPECT_EQ(host.errors, "");
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, path, SQTrue)));
    // rfind from position 0 only matches at the start, so the text must begin with the path and
    // line.
    EXPECT_EQ(host.errors.rfind(std::string(path) + " line = (1) column = (", 0), 0u) << host.errors;
    EXPECT_EQ(sq_gettop(v), top);
    remove(path);
}

TEST(SqstdlibIo, FileObjectsOverCFiles) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    FILE* temp = tmpfile();
    ASSERT_NE(temp, nullptr);
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "shared", -1);
    // The last argument says the object does not own temp, and getfile then hands back the same
    // FILE pointer.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v, temp, SQFalse)));
    SQFILE handle = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getfile(v, -1, &handle)));
    EXPECT_EQ(handle, temp);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The script writes four bytes and closes the object. len still answering 4 shows the
    // underlying file is still open.
    ASSERT_TRUE(host.RunString("shared.writen(0x44434241, 'i'); shared.close(); print(shared.len());"))
        << host.errors;
    EXPECT_EQ(host.printed, "4") << "close does not close a file the object does not own";
    // Dropping the script's reference destroys the object, and temp must still be usable for the
    // read below.
    ASSERT_TRUE(host.RunString("shared = null;"));
    char text[5] = {};
    rewind(temp);
    EXPECT_EQ(fread(text, 1, 4, temp), 4u);
    // The bytes the script wrote are read back through the C handle.
    EXPECT_STREQ(text, "ABCD");
    fclose(temp);
    sq_pushinteger(v, 3);
    // An integer is not a file object, so getfile fails.
    EXPECT_TRUE(SQ_FAILED(sqstd_getfile(v, -1, &handle)));
    sq_settop(v, top);
}

// Disabled: the language's sq_writeclosure/sq_readclosure are not written yet.
TEST(SqstdlibIo, WriteClosureToFileRoundTrip) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    const char* path = "sqstdlib_capi_closure.tmp";
    const char* code = "return \"round trip\";";
    SQInteger top = sq_gettop(v);
    // Compiling leaves the closure on top, where writeclosuretofile takes it from.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code, (SQInteger)strlen(code), "closure", SQTrue)));
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_writeclosuretofile(v, path))) << SquirrelLastError(v);
    sq_settop(v, top);
    sq_pushroottable(v);
    // dofile reads the written closure back, runs it and leaves its return value.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, path, SQTrue, SQTrue))) << SquirrelLastError(v);
    const SQChar* result = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &result)));
    EXPECT_STREQ(result, "round trip");
    sq_settop(v, top);
    remove(path);
}

TEST(SqstdlibRegistration, NeedsATableOnTop) {
    HSQUIRRELVM v = sq_open(1024);
    sq_pushinteger(v, 1);
    // Both registrations refuse an integer on top and leave the stack at its one value.
    EXPECT_TRUE(SQ_FAILED(sqstd_register_bloblib(v)));
    EXPECT_EQ(SquirrelLastError(v), "table expected");
    EXPECT_TRUE(SQ_FAILED(sqstd_register_iolib(v)));
    EXPECT_EQ(sq_gettop(v), 1);
    sq_close(v);
}

TEST(SqstdlibRegistration, IntoAnyTableWithoutChangingTheStack) {
    HSQUIRRELVM v = sq_open(1024);
    // A fresh table, not the root table, receives every library.
    sq_newtable(v);
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_register_bloblib(v)));
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_register_iolib(v)));
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_register_systemlib(v)));
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_register_mathlib(v)));
    EXPECT_TRUE(SQ_SUCCEEDED(sqstd_register_stringlib(v)));
    EXPECT_EQ(sq_gettop(v), 1);
    for (const char* name :
         {"blob", "file", "stdout", "dofile", "getenv", "sqrt", "PI", "format", "regexp", "swap2"}) {
        // One member from each library is looked up with rawget, which replaces the key with the
        // value; settop(1) then leaves only the table.
        sq_pushstring(v, name, -1);
        EXPECT_TRUE(SQ_SUCCEEDED(sq_rawget(v, -2))) << name;
        sq_settop(v, 1);
    }
    sq_close(v);
}

TEST(SqstdlibErrorHandlers, RuntimeErrorPrintsTheCallStackAndLocals) {
    ScriptHost host;
    ASSERT_FALSE(host.RunString("function fail(depth) { local note = \"deep\"; throw \"boom\"; }\nfail(3);",
                                "handlers.nut"));
    const std::string& text = host.errors;
    // The report opens with a blank line, the error text in brackets and the call stack heading.
    EXPECT_EQ(text.rfind("\nAN ERROR HAS OCCURED [boom]\n\nCALLSTACK\n", 0), 0u) << text;
    // Each frame gives the function, the source name passed to RunString and the line; top-level
    // code appears as main().
    EXPECT_NE(text.find("*FUNCTION [fail()] handlers.nut line [1]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("*FUNCTION [main()] handlers.nut line [2]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLOCALS\n"), std::string::npos) << text;
    // Locals print as the name in brackets followed by the value, with strings quoted and integers
    // bare.
    EXPECT_NE(text.find("[note] \"deep\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[depth] 3\n"), std::string::npos) << text;
    // Nothing reaches the print output; the report goes to the error text only.
    EXPECT_EQ(host.printed, "");
}

TEST(SqstdlibErrorHandlers, NonStringErrorsAreUnknown) {
    ScriptHost host;
    ASSERT_FALSE(host.RunString("throw 42;"));
    // A thrown integer is not shown; the report says unknown in its place.
    EXPECT_EQ(host.errors.rfind("\nAN ERROR HAS OCCURED [unknown]\n", 0), 0u) << host.errors;
}

TEST(SqstdlibErrorHandlers, CompileErrorNamesSourceLineAndColumn) {
    ScriptHost host;
    ASSERT_FALSE(host.RunString("local a = 1;\nlocal b = ;", "broken.nut"));
    // A compile error names the source, then the line and column in parentheses, then the message
    // after error.
    EXPECT_EQ(host.errors.rfind("broken.nut line = (2) column = (", 0), 0u) << host.errors;
    EXPECT_NE(host.errors.find(") : error "), std::string::npos) << host.errors;
}

} // namespace

// The library's natives over blobs, streams, strings and regular expressions fail with the
// Squirrel error "out of memory" when the VM's allocator fails after 0, 1, 2, ... successes, and
// leave nothing behind; the script then runs through.
TEST(SqstdlibOutOfMemory, NativesFailWithASquirrelError) {
    ScriptHost host;
    HSQUIRRELVM v = host.vm();
    const char* source =
        "local b = blob(16); b.writen(0x12345678, 'i'); b.seek(0); local n = b.readn('i');"
        "local r = regexp(\"([a-z]+)=([0-9]+)\"); local m = r.capture(\"key=42\");"
        "local parts = split(\"a,b,c\", \",\");"
        "return format(\"%x %s %d %s\", n, \"key=42\".slice(m[1].begin, m[1].end), parts.len(), strip(\"  s \"));";
    // Compiling leaves the closure on top; top is taken afterwards, so each attempt must return to
    // that height.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, source, (SQInteger)strlen(source), "oom.nut", SQTrue)));
    const SQInteger top = sq_gettop(v);
    std::string result;
    SQInteger failures = 0;
    for (SQInteger successes = 0;; successes++) {
        // Each attempt calls a copy of the closure with the root table as this, so the original
        // stays at -1 for the next attempt.
        sq_push(v, -1);
        sq_pushroottable(v);
        // Allocations are limited only around sq_call, and -1 is passed straight afterwards,
        // before the checks below run.
        sq_vm_failallocationsafter(successes);
        const SQRESULT called = sq_call(v, 1, SQTrue, SQFalse);
        sq_vm_failallocationsafter(-1);
        if (SQ_SUCCEEDED(called)) {
            const SQChar* s = nullptr;
            sq_getstring(v, -1, &s);
            result = s ? s : "(not a string)";
            // On success, the return value and the closure copy are popped, and the compiled
            // closure stays.
            sq_pop(v, 2);
            break;
        }
        // A failed call leaves the closure copy, which is popped so the height can be compared
        // with top.
        sq_pop(v, 1);
        failures++;
        ASSERT_EQ(SquirrelLastError(v), "out of memory") << "after " << successes;
        ASSERT_EQ(sq_gettop(v), top) << "after " << successes;
        // Bounds the loop in case the call never succeeds.
        ASSERT_LT(successes, 100000);
    }
    // At least one attempt must fail, which shows the limit reached an allocation.
    EXPECT_GT(failures, 0);
    // 12345678 is n in hex, key is the first capture sliced from key=42, 3 is the number of parts,
    // and s is the stripped text.
    EXPECT_EQ(result, "12345678 key 3 s");
    // Removes the compiled closure.
    sq_pop(v, 1);
}
