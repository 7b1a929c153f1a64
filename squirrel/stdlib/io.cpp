/*
 * Exposes C stdio files to Squirrel through thin sqstd_f* wrappers, an SQStream class over a FILE
 * handle, a script "file" class, and helpers that load, run and save scripts. A script file
 * instance holds an SQFile made by FileConstructor, and FileReleaseHook deletes it when the
 * instance is released. sqstd_createfile builds such an instance from C by calling the class
 * stored in the registry under "std_file", which sqstd_register_iolib declares before creating
 * stdout, stdin and stderr. sqstd_loadfile chooses bytecode or source from the first two bytes,
 * turns UTF-16 into UTF-8, drops a UTF-8 mark, then compiles.
 */
#include "squirrel/stdlib/sqstdio.h"

#include <cstdio>
#include <string>

#include "squirrel/stdlib/registration.h"
#include "squirrel/stdlib/stream.h"

// The tag passed to sq_getinstanceup below, so only instances carrying this tag yield an SQFile
// pointer.
#define SQSTD_FILE_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000001)

extern "C" {

SQFILE sqstd_fopen(const SQChar* filename, const SQChar* mode) {
    return fopen(filename, mode);
}

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
    // Non-positive sizes return 0 before the call, so a negative count is never converted to a
    // huge size_t.
    if (size <= 0 || count <= 0) return 0;
    return (SQInteger)fread(buffer, (size_t)size, (size_t)count, (FILE*)file);
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
    if (size <= 0 || count <= 0) return 0;
    return (SQInteger)fwrite(buffer, (size_t)size, (size_t)count, (FILE*)file);
}

SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
    int whence;
    // An unknown origin returns -1 and leaves the file position untouched.
    switch (origin) {
    case SQ_SEEK_CUR:
        whence = SEEK_CUR;
        break;
    case SQ_SEEK_END:
        whence = SEEK_END;
        break;
    case SQ_SEEK_SET:
        whence = SEEK_SET;
        break;
    default:
        return -1;
    }
    return fseek((FILE*)file, offset, whence);
}

SQInteger sqstd_ftell(SQFILE file) {
    return (SQInteger)ftell((FILE*)file);
}
SQInteger sqstd_fflush(SQFILE file) {
    return fflush((FILE*)file);
}
SQInteger sqstd_fclose(SQFILE file) {
    return fclose((FILE*)file);
}
SQInteger sqstd_feof(SQFILE file) {
    return feof((FILE*)file);
}

} // extern "C"

namespace {

// A C stream seen as an SQStream. C forbids a read right after a write (and the reverse) without
// a positioning call in between, so the stream inserts one when the direction changes.
class SQFile : public SQStream {
  public:
    // `owns` decides whether Close and the destructor close the handle; borrowed handles such as
    // the standard streams stay open.
    SQFile(SQFILE handle, bool owns) : m_handle(handle), m_owns(owns) {}
    ~SQFile() override { Close(); }
    SQFile(const SQFile&) = delete;
    SQFile& operator=(const SQFile&) = delete;

    // Only an owned handle is closed and cleared, after which IsValid is false and a second call
    // does nothing; a borrowed handle stays open and valid.
    void Close() {
        if (m_handle != nullptr && m_owns) {
            sqstd_fclose(m_handle);
            m_handle = nullptr;
            m_owns = false;
        }
    }

    SQInteger Read(void* buffer, SQInteger size) override {
        SwitchTo(Direction::reading);
        // The element size is 1, so `size` and the result count bytes.
        return sqstd_fread(buffer, 1, size, m_handle);
    }
    SQInteger Write(void* buffer, SQInteger size) override {
        SwitchTo(Direction::writing);
        return sqstd_fwrite(buffer, 1, size, m_handle);
    }
    SQInteger Flush() override { return sqstd_fflush(m_handle); }
    SQInteger Tell() override { return sqstd_ftell(m_handle); }
    SQInteger Len() override {
        // Len restores the position afterwards: at offset 10 of a 100-byte file it reads 10, seeks
        // to the end, reads 100, seeks back to 10 and returns 100. It returns -1 when the position
        // is unknown or the seek to the end fails.
        SQInteger previous = Tell();
        if (previous < 0 || Seek(0, SQ_SEEK_END) != 0) return -1;
        SQInteger size = Tell();
        Seek(previous, SQ_SEEK_SET);
        return size;
    }
    SQInteger Seek(SQInteger offset, SQInteger origin) override {
        // Any positioning call meets C's rule, so direction tracking starts over.
        m_last = Direction::none;
        return sqstd_fseek(m_handle, offset, origin);
    }
    bool IsValid() override { return m_handle != nullptr; }
    // Len seeks, so calling EOS also resets the read/write direction.
    bool EOS() override { return Tell() == Len(); }
    SQFILE Handle() { return m_handle; }

  private:
    enum class Direction { none, reading, writing };

    void SwitchTo(Direction next) {
        // A zero-offset seek from the current position, made only on a real change of direction;
        // the first operation after construction or a Seek needs none.
        if (m_last != Direction::none && m_last != next) fseek((FILE*)m_handle, 0, SEEK_CUR);
        m_last = next;
    }

    SQFILE m_handle;
    bool m_owns;
    Direction m_last = Direction::none;
};

// Deleting the SQFile runs its destructor, which closes the handle when it is owned.
SQInteger FileReleaseHook(SQUserPointer p, SQInteger /*size*/) {
    delete static_cast<SQFile*>(p);
    return 1;
}

SQInteger FileConstructor(HSQUIRRELVM v) {
    SQFILE handle = nullptr;
    bool owns = true;
    // Filename and mode form: the opened file is always owned, and a failed open throws.
    if (sq_gettype(v, 2) == OT_STRING && sq_gettype(v, 3) == OT_STRING) {
        const SQChar* filename = nullptr;
        const SQChar* mode = nullptr;
        sq_getstring(v, 2, &filename);
        sq_getstring(v, 3, &mode);
        handle = sqstd_fopen(filename, mode);
        if (handle == nullptr) return sq_throwerror(v, "cannot open file");
    } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
        // Pointer form: any non-null third argument makes the file owned; sqstd_createfile passes
        // 1 or null here.
        owns = sq_gettype(v, 3) != OT_NULL;
        sq_getuserpointer(v, 2, &handle);
    } else {
        return sq_throwerror(v, "wrong parameter");
    }
    SQFile* file = new SQFile(handle, owns);
    // When attaching fails, the release hook never runs, so the object is deleted here, closing a
    // file just opened.
    if (SQ_FAILED(sqstd::SetInstanceObject(v, (SQUserPointer)SQSTD_FILE_TYPE_TAG, file, FileReleaseHook))) {
        delete file;
        return SQ_ERROR;
    }
    return 0;
}

SQInteger FileClose(HSQUIRRELVM v) {
    SQUserPointer up = nullptr;
    // Closing an instance that is not a file, or whose pointer is gone, does nothing.
    if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &up, (SQUserPointer)SQSTD_FILE_TYPE_TAG)) && up != nullptr)
        static_cast<SQFile*>(up)->Close();
    return 0;
}

SQInteger FileTypeof(HSQUIRRELVM v) {
    sq_pushstring(v, "file", -1);
    return 1;
}

const SQRegFunction kFileMethods[] = {
    {"constructor", FileConstructor, 3, "x"},
    {"_typeof", FileTypeof, 1, "x"},
    {"close", FileClose, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// On success the compiled closure left by sqstd_loadfile is returned; printerror is read only when
// given.
SQInteger GlobalLoadfile(HSQUIRRELVM v) {
    const SQChar* filename = nullptr;
    SQBool printerror = SQFalse;
    sq_getstring(v, 2, &filename);
    if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
    if (SQ_SUCCEEDED(sqstd_loadfile(v, filename, printerror))) return 1;
    return SQ_ERROR;
}

SQInteger GlobalWriteclosuretofile(HSQUIRRELVM v) {
    const SQChar* filename = nullptr;
    sq_getstring(v, 2, &filename);
    if (SQ_SUCCEEDED(sqstd_writeclosuretofile(v, filename))) return 1;
    return SQ_ERROR;
}

SQInteger GlobalDofile(HSQUIRRELVM v) {
    const SQChar* filename = nullptr;
    SQBool printerror = SQFalse;
    sq_getstring(v, 2, &filename);
    if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
    // Slot 1, the caller's `this`, is pushed to become the script's `this` in sqstd_dofile.
    sq_push(v, 1);
    if (SQ_SUCCEEDED(sqstd_dofile(v, filename, SQTrue, printerror))) return 1;
    return SQ_ERROR;
}

const SQRegFunction kIoGlobals[] = {
    {"loadfile", GlobalLoadfile, -2, ".sb"},
    {"dofile", GlobalDofile, -2, ".sb"},
    {"writeclosuretofile", GlobalWriteclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

// A read callback for sq_readclosure: nothing read becomes -1, so truncated bytecode fails rather
// than reading zero bytes.
SQInteger ReadFromFile(SQUserPointer file, SQUserPointer buffer, SQInteger size) {
    SQInteger got = sqstd_fread(buffer, 1, size, file);
    return got != 0 ? got : -1;
}

// Encodes one code point as 1 to 4 bytes; for example 0xE9 becomes 0xC3 (0xC0 | 3) then 0xA9 (0x80
// | 0x29).
void AppendUtf8(std::string& out, unsigned int codepoint) {
    if (codepoint < 0x80) {
        out += (char)codepoint;
    } else if (codepoint < 0x800) {
        out += (char)(0xC0 | (codepoint >> 6));
        out += (char)(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += (char)(0xE0 | (codepoint >> 12));
        out += (char)(0x80 | ((codepoint >> 6) & 0x3F));
        out += (char)(0x80 | (codepoint & 0x3F));
    } else {
        out += (char)(0xF0 | (codepoint >> 18));
        out += (char)(0x80 | ((codepoint >> 12) & 0x3F));
        out += (char)(0x80 | ((codepoint >> 6) & 0x3F));
        out += (char)(0x80 | (codepoint & 0x3F));
    }
}

// The compiler reads chars, so UTF-16 text becomes UTF-8; a lone surrogate becomes U+FFFD and
// an odd trailing byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian) {
    std::string out;
    // Integer division drops an odd trailing byte; callers ensure the data holds at least `start`
    // bytes.
    size_t count = (bytes.size() - start) / 2;
    auto unit = [&](size_t i) -> unsigned int {
        unsigned char a = (unsigned char)bytes[start + 2 * i];
        unsigned char b = (unsigned char)bytes[start + 2 * i + 1];
        // For example, bytes 0x41 0x00 give 0x0041 when little-endian.
        return bigEndian ? (unsigned int)(a << 8 | b) : (unsigned int)(b << 8 | a);
    };
    for (size_t i = 0; i < count; ++i) {
        unsigned int u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            unsigned int low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, and both units are consumed.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate with no low one after it, or a stray low surrogate, is replaced here.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

bool ReadWholeFile(SQFILE file, std::string* bytes) {
    char buffer[65536];
    for (;;) {
        size_t got = fread(buffer, 1, sizeof(buffer), (FILE*)file);
        bytes->append(buffer, got);
        // A short read means end of file or an error, and ferror tells which; bytes already read
        // stay appended.
        if (got < sizeof(buffer)) return ferror((FILE*)file) == 0;
    }
}

} // namespace

extern "C" {

SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
    // Any failure restores the stack to `top`; success leaves exactly the new instance on it.
    SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_file", -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        // Drops the registry table, leaving the class to be called.
        sq_remove(v, -2);
        sq_pushroottable(v);
        // The call's arguments are the root table as `this`, the handle, and the ownership marker
        // FileConstructor reads.
        sq_pushuserpointer(v, file);
        if (own)
            sq_pushinteger(v, 1);
        else
            sq_pushnull(v);
        if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) {
            // Drops the class, leaving the instance.
            sq_remove(v, -2);
            return SQ_OK;
        }
    }
    sq_settop(v, top);
    return SQ_ERROR;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file) {
    SQUserPointer up = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(v, idx, &up, (SQUserPointer)SQSTD_FILE_TYPE_TAG)) && up != nullptr) {
        *file = static_cast<SQFile*>(up)->Handle();
        return SQ_OK;
    }
    return sq_throwerror(v, "not a file");
}

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) try {
    SQFILE file = sqstd_fopen(filename, "rb");
    if (file == nullptr) return sq_throwerror(v, "cannot open the file");
    unsigned char head[2] = {0, 0};
    SQInteger headSize = sqstd_fread(head, 1, 2, file);
    // The tag is read little-endian from the first two bytes; a file shorter than two bytes is
    // compiled as text.
    if (headSize == 2 && (head[0] | head[1] << 8) == SQ_BYTECODE_STREAM_TAG) {
        // The tag is part of the bytecode stream, so the file is rewound before sq_readclosure
        // reads it.
        sqstd_fseek(file, 0, SQ_SEEK_SET);
        SQRESULT result = sq_readclosure(v, ReadFromFile, file);
        sqstd_fclose(file);
        return result;
    }
    sqstd_fseek(file, 0, SQ_SEEK_SET);
    std::string bytes;
    bool readOk = ReadWholeFile(file, &bytes);
    sqstd_fclose(file);
    if (!readOk) return sq_throwerror(v, "io error");

    std::string text;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // A FF FE mark means little-endian UTF-16 and FE FF big-endian; in both cases the two mark
    // bytes are skipped.
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        text = Utf16ToUtf8(bytes, 2, false);
    } else if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        text = Utf16ToUtf8(bytes, 2, true);
    } else if (bytes.size() >= 2 && b[0] == 0xEF && b[1] == 0xBB) {
        // EF BB alone is an io error, and EF BB followed by anything but BF is an unknown
        // encoding.
        if (bytes.size() < 3) return sq_throwerror(v, "io error");
        if (b[2] != 0xBF) return sq_throwerror(v, "Unrecognized encoding");
        text = bytes.substr(3);
    } else {
        // Anything else, including an empty file, is compiled as it stands.
        text = bytes;
    }
    return sq_compilebuffer(v, text.c_str(), (SQInteger)text.size(), filename, printerror);
} SQSTD_CATCH(v, SQ_ERROR)

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
    // Pushes the value below the new closure, such as the `this` from GlobalDofile, as the call's
    // `this`.
    sq_push(v, -2);
    if (SQ_SUCCEEDED(sq_call(v, 1, retval, SQTrue))) {
        // The closure sits below the return value when retval is set, and on top when it is not;
        // either way only the result, if any, remains.
        sq_remove(v, retval ? -2 : -1);
        return 1;
    }
    // On a failed call only the closure is popped.
    sq_pop(v, 1);
    return SQ_ERROR;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename) {
    // Written to memory first: a closure that cannot be written leaves the file as it was.
    std::string bytes;
    // A lambda without captures converts to the plain function pointer SQWRITEFUNC; it accepts
    // every byte, so it never fails the write.
    SQWRITEFUNC toMemory = [](SQUserPointer out, SQUserPointer buffer, SQInteger size) -> SQInteger {
        static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), (size_t)size);
        return size;
    };
    if (SQ_FAILED(sq_writeclosure(v, toMemory, &bytes))) return SQ_ERROR;
    // "wb+" truncates, which happens only after serialization has succeeded.
    SQFILE file = sqstd_fopen(filename, "wb+");
    if (file == nullptr) return sq_throwerror(v, "cannot open the file");
    bool written = sqstd_fwrite(bytes.data(), 1, (SQInteger)bytes.size(), file) == (SQInteger)bytes.size();
    // Buffered data may fail to reach the file only at fclose, so its result counts as well as the
    // write count.
    if (sqstd_fclose(file) != 0 || !written) return sq_throwerror(v, "io error");
    return SQ_OK;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sqstd::DeclareStream(v, "file", (SQUserPointer)SQSTD_FILE_TYPE_TAG, "std_file",
                                       kFileMethods, kIoGlobals)))
        return SQ_ERROR;
    const struct {
        const SQChar* name;
        FILE* handle;
    } standardFiles[] = {{"stdout", stdout}, {"stdin", stdin}, {"stderr", stderr}};
    for (const auto& standard : standardFiles) {
        sq_pushstring(v, standard.name, -1);
        // The standard streams are created unowned, so a script's close never closes them.
        if (SQ_FAILED(sqstd_createfile(v, standard.handle, SQFalse))) {
            sq_settop(v, top);
            return SQ_ERROR;
        }
        // Binds the new instance under its name in the table lying below the name on the stack.
        sq_newslot(v, -3, SQFalse);
    }
    sq_settop(v, top);
    return SQ_OK;
}

} // extern "C"
