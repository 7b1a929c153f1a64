// Interned strings. Every string of a shared state exists once, so string equality is pointer
// equality and the hash is computed once at creation.
#pragma once

#include "squirrel/sqobject.h"

struct SQString : public SQRefCounted {
    SQInt32 _cacheslot = -1;  // the entry of the string table's text cache naming it, or -1
    SQSharedState *_sharedstate;
    SQString *_next;  // chain of the string table bucket
    SQInteger _len;
    SQHash _hash;
    SQChar _val[1];  // _len characters plus a terminating zero

    static SQString *Create(SQSharedState *ss, const SQChar *s, SQInteger len = -1);
    // Iterates the characters: key is the index, value the character code.
    SQInteger Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
    void Release() override;
};

// Hashes the first length / step characters, step growing with the length: long strings hash a
// sample of their characters.
inline size_t sq_hashedchars(size_t length) { return length / ((length >> 5) | 1); }

inline SQHash sq_hashchars(SQHash h, const SQChar *s, size_t count) {
    for (; count > 0; count--) h = h ^ ((h << 5) + (h >> 2) + (unsigned short)*(s++));
    return h;
}

inline SQHash sq_hashstring(const SQChar *s, size_t length) {
    return sq_hashchars((SQHash)length, s, sq_hashedchars(length));
}

struct SQStringTable : SQAllocated {
    explicit SQStringTable(SQSharedState *ss);
    ~SQStringTable();
    SQString *Add(const SQChar *s, SQInteger len);
    // The string a followed by b: hashed and looked up in its two pieces, and copied once, only
    // when it is new. The caller checks that the length stays within SQ_MAX_LENGTH.
    SQString *Concat(const SQChar *a, SQInteger alen, const SQChar *b, SQInteger blen);
    // Called when the string's count reaches zero. Once its state is closing, a string no weak
    // reference names stays in the table, dead but whole (a lookup may take it up again), and the
    // table frees all of them at once when it goes.
    void Remove(SQString *bs);

private:
    // C strings added lately, by their address: a name the API passes again and again skips the
    // length, the hash and the bucket walk. An entry is checked against its text before use; a
    // string is named by one entry at most, which goes with it. Text in a caller's stack frame
    // (a number formatted into a buffer) is never cached: the same address holds a new text at
    // every call.
    struct CachedText {
        const SQChar *text;
        SQString *str;
    };
    static constexpr size_t TextCacheSize = 64;

    void Resize(SQUnsignedInteger size);
    // A new string of len characters and the given hash, in the table; its text is the caller's
    // to write. The table grows first: a failure leaves it as it was.
    SQString *Create(SQInteger len, SQHash hash);
    void Uncache(SQString *str);
    void FreeString(SQString *str);
    SQSharedState *_sharedstate;
    SQString **_strings = nullptr;
    SQUnsignedInteger _numofslots = 0;
    SQUnsignedInteger _slotused = 0;
    CachedText _textcache[TextCacheSize] = {};
};
