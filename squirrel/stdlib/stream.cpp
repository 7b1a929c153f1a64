/*
 * Links each stream instance to its native SQStream and builds the class tree that concrete stream
 * kinds join. Every script method first resolves `this` through GetStream, which checks the type
 * tag and the stream's validity. It then forwards to the SQStream virtuals and turns short reads
 * or writes into script errors. DeclareStream is the entry point: it makes sure the shared base
 * class exists in the registry and the root table, derives the caller's class from it, stores that
 * class in the registry and exposes it under the given name in the table on top of the stack.
 */
#include "squirrel/stdlib/stream.h"

#include <cstring>
#include <string>

#include "squirrel/stdlib/registration.h"
#include "squirrel/stdlib/sqstdblob.h"

namespace sqstd {
namespace {

// Fetches the stream behind `this`, or raises the error and returns null.
SQStream* GetStream(HSQUIRRELVM v, SQRESULT* result) {
    SQUserPointer up = nullptr;
    // Fails when `this` is not an instance whose class chain carries the stream tag, so a stream
    // method called on a foreign object raises here instead of casting the wrong pointer.
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, (SQUserPointer)SQSTD_STREAM_TYPE_TAG))) {
        *result = sq_throwerror(v, "invalid type tag");
        return nullptr;
    }
    SQStream* self = static_cast<SQStream*>(up);
    // A null pointer means no native stream was attached to the instance; IsValid lets the stream
    // kind itself report that it can no longer be used.
    if (self == nullptr || !self->IsValid()) {
        *result = sq_throwerror(v, "the stream is invalid");
        return nullptr;
    }
    return self;
}

// Declares `setupResult` and `self` in the calling function's scope, so it can appear only once
// per function and must come before any use of `self`; on failure the function returns the error
// that GetStream already raised.
#define SETUP_STREAM(v)                                                                                      \
    SQRESULT setupResult = SQ_OK;                                                                            \
    SQStream* self = GetStream(v, &setupResult);                                                             \
    if (self == nullptr) return setupResult

SQInteger StreamReadblob(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger size = 0;
    sq_getinteger(v, 2, &size);
    if (size < 0) return sq_throwerror(v, "invalid size");
    // A request for zero bytes raises the same error as an empty stream, so a script never
    // receives an empty blob.
    if (size == 0) return sq_throwerror(v, "no data left to read");  // 3.0.7's text for nothing read
    // Read in chunks so that a huge request on a short stream allocates only what exists.
    std::string data;
    const SQInteger chunkSize = 65536;
    // Example: size 100000 on a stream with 70000 bytes left. The first pass wants 65536 and gets
    // them all, the second wants 34464 and gets 4464, the loop stops, and the blob holds 70000
    // bytes.
    while ((SQInteger)data.size() < size) {
        SQInteger want = size - (SQInteger)data.size();
        if (want > chunkSize) want = chunkSize;
        size_t before = data.size();
        data.resize(before + (size_t)want);
        SQInteger got = self->Read(&data[before], want);
        // A negative return from Read counts as nothing read: the buffer shrinks back to its old
        // size and the `got < want` test ends the loop.
        if (got < 0) got = 0;
        data.resize(before + (size_t)got);
        if (got < want) break;
    }
    // Raised only when nothing at all was read; a partial read still succeeds with a shorter blob.
    if (data.empty()) return sq_throwerror(v, "no data left to read");
    // sqstd_createblob pushes the blob, so returning 1 makes it the result once its bytes are
    // copied in.
    SQUserPointer blob = sqstd_createblob(v, (SQInteger)data.size());
    if (blob == nullptr) return sq_throwerror(v, "cannot create blob");
    memcpy(blob, data.data(), data.size());
    return 1;
}

// True only when every byte of T arrived; a partial read is a failure.
template <typename T> bool ReadValue(SQStream* self, T* value) {
    return self->Read(value, (SQInteger)sizeof(T)) == (SQInteger)sizeof(T);
}

// The format is a character code passed as an integer. The raw bytes are copied straight into a
// native variable, so the stream's byte order must match the host's.
SQInteger StreamReadn(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger format = 0;
    sq_getinteger(v, 2, &format);
    bool ok = false;
    switch (format) {
    case 'l': {
        SQInteger value;
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 'i': {
        SQInt32 value;
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 's': {
        short value;
        // Signed codes sign-extend and 'w' and 'b' zero-extend: the two bytes FF FF give -1 as 's'
        // and 65535 as 'w'.
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 'w': {
        unsigned short value;
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 'c': {
        signed char value;
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 'b': {
        unsigned char value;
        if ((ok = ReadValue(self, &value))) sq_pushinteger(v, value);
        break;
    }
    case 'f': {
        float value;
        if ((ok = ReadValue(self, &value))) sq_pushfloat(v, value);
        break;
    }
    case 'd': {
        double value;
        // The double is converted to SQFloat, which loses precision when the VM is built with
        // single-precision floats.
        if ((ok = ReadValue(self, &value))) sq_pushfloat(v, (SQFloat)value);
        break;
    }
    default:
        return sq_throwerror(v, "invalid format");
    }
    // Any short read, the end of the stream included, raises "io error" instead of returning null.
    if (!ok) return sq_throwerror(v, "io error");
    return 1;
}

template <typename T> bool WriteValue(SQStream* self, T value) {
    return self->Write(&value, (SQInteger)sizeof(T)) == (SQInteger)sizeof(T);
}

// The value comes in argument 2 and the format code in argument 3. Integers are cast down to the
// chosen width, which keeps only the low bits: 300 written as 'b' stores 44.
SQInteger StreamWriten(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger format = 0;
    sq_getinteger(v, 3, &format);
    SQInteger integer = 0;
    SQFloat real = 0;
    bool ok = false;
    switch (format) {
    case 'l':
    case 'i':
        sq_getinteger(v, 2, &integer);
        ok = WriteValue<SQInt32>(self, integer);
        break;
    case 's':
        sq_getinteger(v, 2, &integer);
        ok = WriteValue<short>(self, (short)integer);
        break;
    case 'w':
        sq_getinteger(v, 2, &integer);
        ok = WriteValue<unsigned short>(self, (unsigned short)integer);
        break;
    case 'c':
        sq_getinteger(v, 2, &integer);
        ok = WriteValue<signed char>(self, (signed char)integer);
        break;
    case 'b':
        sq_getinteger(v, 2, &integer);
        ok = WriteValue<unsigned char>(self, (unsigned char)integer);
        break;
    case 'f':
        sq_getfloat(v, 2, &real);
        // SQFloat is narrowed to float for 'f'.
        ok = WriteValue<float>(self, real);
        break;
    case 'd':
        sq_getfloat(v, 2, &real);
        ok = WriteValue<double>(self, real);
        break;
    default:
        return sq_throwerror(v, "invalid format");
    }
    if (!ok) return sq_throwerror(v, "io error");
    // Returning 0 pushes nothing, so a successful write yields null to the script.
    return 0;
}

SQInteger StreamWriteblob(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter");
    SQInteger size = sqstd_getblobsize(v, 2);
    // The blob's whole content is written in one call; anything less than its full size raises,
    // and on success the byte count is returned.
    if (self->Write(data, size) != size) return sq_throwerror(v, "io error");
    sq_pushinteger(v, size);
    return 1;
}

// The offset is counted from the origin given by a letter: 'b' the start, 'c' the current
// position, 'e' the end. With no letter the start is used.
SQInteger StreamSeek(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    SQInteger offset = 0;
    SQInteger origin = SQ_SEEK_SET;
    sq_getinteger(v, 2, &offset);
    if (sq_gettop(v) > 2) {
        SQInteger letter = 0;
        sq_getinteger(v, 3, &letter);
        switch (letter) {
        case 'b':
            origin = SQ_SEEK_SET;
            break;
        case 'c':
            origin = SQ_SEEK_CUR;
            break;
        case 'e':
            origin = SQ_SEEK_END;
            break;
        default:
            return sq_throwerror(v, "invalid origin");
        }
    }
    // A seek outside the data fails with -1 and keeps the position, as in 3.0.7; it does not raise.
    sq_pushinteger(v, self->Seek(offset, origin) != 0 ? -1 : 0);
    return 1;
}

SQInteger StreamTell(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    sq_pushinteger(v, self->Tell());
    return 1;
}

SQInteger StreamLen(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    sq_pushinteger(v, self->Len());
    return 1;
}

SQInteger StreamFlush(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    // Yields 1 when Flush returns 0 and null otherwise; StreamEos below uses the same convention.
    if (self->Flush() == 0)
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}

SQInteger StreamEos(HSQUIRRELVM v) {
    SETUP_STREAM(v);
    if (self->EOS())
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}

// In the masks "x" is an instance and "n" an integer or float. A negative count is a minimum that
// counts `this`, so seek takes 2 or 3 arguments. The all-null row ends the table for
// RegisterFunctions.
const SQRegFunction kStreamMethods[] = {
    {"readblob", StreamReadblob, 2, "xn"},
    {"readn", StreamReadn, 2, "xn"},
    {"writeblob", StreamWriteblob, -2, "xx"},
    {"writen", StreamWriten, 3, "xnn"},
    {"seek", StreamSeek, -2, "xnn"},
    {"tell", StreamTell, 1, "x"},
    {"len", StreamLen, 1, "x"},
    {"eos", StreamEos, 1, "x"},
    {"flush", StreamFlush, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Creates the base class once per VM: in the registry as `std_stream`, in the root table as `stream`.
void InitStreamClass(HSQUIRRELVM v) {
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_stream", -1);
    // On success sq_get replaces the key with the class, so popping two removes the class and the
    // registry and leaves the stack as it was.
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pop(v, 2);
        return;
    }
    // A failed sq_get has already popped its key and leaves only the registry, so the slot created
    // at -3 lands in the registry.
    sq_pushstring(v, "std_stream", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, (SQUserPointer)SQSTD_STREAM_TYPE_TAG);
    RegisterFunctions(v, kStreamMethods);
    sq_newslot(v, -3, SQFalse);
    sq_pushroottable(v);
    sq_pushstring(v, "stream", -1);
    sq_pushstring(v, "std_stream", -1);
    // Here -4 is the registry, below the root table, "stream" and "std_stream", so root.stream
    // receives the same class object as the registry entry.
    sq_get(v, -4);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 2);
}

} // namespace

// Expects the target table on top of the stack and restores the stack to that height on every
// return. The new class derives from std_stream, so its instances pass GetStream's tag check and
// inherit the shared methods, while `typetag` tells the kinds apart.
SQRESULT DeclareStream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag, const SQChar* registryName,
                       const SQRegFunction* methods, const SQRegFunction* globals) {
    if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
    SQInteger top = sq_gettop(v);
    InitStreamClass(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, registryName, -1);
    sq_pushstring(v, "std_stream", -1);
    // On success the key is replaced by the base class, leaving the table, the registry,
    // registryName and the base class; sq_newclass with SQTrue then pops that base.
    if (SQ_FAILED(sq_get(v, -3))) {
        sq_settop(v, top);
        return sq_throwerror(v, "cannot find the stream class");
    }
    sq_newclass(v, SQTrue);
    sq_settypetag(v, -1, typetag);
    RegisterFunctions(v, methods);
    // Stores the new class as registry[registryName], popping name and class; the following pop
    // removes the registry and brings the target table back to the top.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    // The globals go into the target table beside the class.
    RegisterFunctions(v, globals);
    sq_pushstring(v, name, -1);
    sq_pushregistrytable(v);
    sq_pushstring(v, registryName, -1);
    // The class is fetched back from the registry and the registry is removed from under it,
    // leaving table, name and class, so the new slot sets table[name].
    sq_get(v, -2);
    sq_remove(v, -2);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    return SQ_OK;
}

} // namespace sqstd
