/*
 * Interns the strings of a shared state: each text lives once in a power-of-two bucket array,
 * found by hash, length and bytes. Add and Concat look a text up and, when it is new, call Create,
 * which grows the table before linking the string at the head of its bucket. C strings outside the
 * caller's stack also go through a 64-entry cache keyed by address, and each string records its
 * slot so that Uncache can clear it. A string whose count reaches zero comes to Remove through
 * Release; while the state closes, the table's destructor frees such strings instead.
 */
#include "squirrel/sqstring.h"

#include "squirrel/sqstate.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// How far above the current frame a caller's stack buffer may lie.
constexpr uintptr_t kStackReach = uintptr_t(1) << 20;

// True when text lies in the stack frames above the caller's (the stack grows down). Text it
// misses is merely cached.
bool InCallerFrames(const SQChar *text) {
#if defined(__GNUC__) || defined(__clang__)
    // The frame of InCallerFrames itself: text at or above it, within 1 MiB (2^20 bytes), counts
    // as a caller's stack buffer.
    const uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
#else
    volatile char here = 0;
    const uintptr_t frame = (uintptr_t)&here;
#endif
    // The subtraction runs only after the >= test, so it cannot wrap.
    return (uintptr_t)text >= frame && (uintptr_t)text - frame < kStackReach;
}
}  // namespace

// Bucket counts stay powers of two (256, then doubled), so masking the hash with size - 1 picks
// the bucket.
SQStringTable::SQStringTable(SQSharedState *ss) : _sharedstate(ss) { Resize(256); }

SQStringTable::~SQStringTable() {
    // The strings left dead while the state closed go now. Strings still counted belong to
    // objects that outlive the state by mistake; leave them.
    for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
        for (SQString *s = _strings[i]; s;) {
            SQString *next = s->_next;
            if (s->_uiRef == 0) FreeString(s);
            s = next;
        }
    }
    sq_vm_free(_strings);
}

void SQStringTable::Resize(SQUnsignedInteger size) {
    SQString **fresh = (SQString **)sq_vm_malloc(size * sizeof(SQString *));
    std::memset(fresh, 0, size * sizeof(SQString *));
    // Stored hashes are reused, not recomputed; each string moves to the head of its new bucket.
    for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
        SQString *p = _strings[i];
        while (p) {
            SQString *next = p->_next;
            SQHash h = p->_hash & (size - 1);
            p->_next = fresh[h];
            fresh[h] = p;
            p = next;
        }
    }
    sq_vm_free(_strings);
    _strings = fresh;
    _numofslots = size;
}

SQString *SQStringTable::Add(const SQChar *s, SQInteger len) {
    CachedText *cached = nullptr;
    if (len < 0) {
        // A C string: its text ends at the first zero, so an entry matches when the texts do.
        if (!InCallerFrames(s)) {
            uintptr_t address = (uintptr_t)s;
            // The same address may now hold another text, so a hit needs both the same pointer and
            // the same characters.
            cached = &_textcache[(address ^ (address >> 7)) % TextCacheSize];
            if (cached->text == s && std::strcmp(s, cached->str->_val) == 0) return cached->str;
        }
        size_t length = std::strlen(s);
        // A longer C string throws, the same as a failed allocation.
        if (length > (size_t)SQ_MAX_LENGTH) throw std::bad_alloc();
        len = (SQInteger)length;
    }
    SQHash newhash = sq_hashstring(s, (size_t)len);
    SQString *found = nullptr;
    for (SQString *str = _strings[newhash & (_numofslots - 1)]; str; str = str->_next) {
        if (str->_hash == newhash && str->_len == len && std::memcmp(s, str->_val, (size_t)len) == 0) {
            found = str;
            break;
        }
    }
    if (!found) {
        found = Create(len, newhash);
        if (len) std::memcpy(found->_val, s, (size_t)len);
    }
    // The slot's old string loses its mark, and found leaves any other slot, so at most one entry
    // names a string.
    if (cached) {
        if (cached->str) cached->str->_cacheslot = -1;
        Uncache(found);
        cached->text = s;
        cached->str = found;
        found->_cacheslot = (SQInt32)(cached - _textcache);
    }
    return found;
}

SQString *SQStringTable::Concat(const SQChar *a, SQInteger alen, const SQChar *b, SQInteger blen) {
    // The same hash sq_hashstring gives the joined text: for len 100, step 100>>5|1 = 3 and 33
    // characters are hashed; with alen 20, all 20 come from a and 13 from b.
    size_t len = (size_t)alen + (size_t)blen, hashed = sq_hashedchars(len);
    size_t fromA = hashed < (size_t)alen ? hashed : (size_t)alen;
    SQHash newhash = sq_hashchars(sq_hashchars((SQHash)len, a, fromA), b, hashed - fromA);
    for (SQString *str = _strings[newhash & (_numofslots - 1)]; str; str = str->_next) {
        if (str->_hash == newhash && (size_t)str->_len == len && std::memcmp(a, str->_val, (size_t)alen) == 0 &&
            std::memcmp(b, str->_val + alen, (size_t)blen) == 0)
            return str;
    }
    SQString *t = Create((SQInteger)len, newhash);
    if (alen) std::memcpy(t->_val, a, (size_t)alen);
    if (blen) std::memcpy(t->_val + alen, b, (size_t)blen);
    return t;
}

SQString *SQStringTable::Create(SQInteger len, SQHash newhash) {
    // Keeps at most one string per bucket on average: the 257th string in 256 buckets doubles them
    // to 512.
    if (_slotused + 1 > _numofslots) Resize(_numofslots * 2);
    SQString *t = new (sq_vm_malloc(sizeof(SQString) + (size_t)len)) SQString;
    SQHash h = newhash & (_numofslots - 1);
    t->_sharedstate = _sharedstate;
    // The allocation holds sizeof(SQString) plus len bytes, and _val already has one character, so
    // index len fits the zero.
    t->_val[len] = 0;
    t->_len = len;
    t->_hash = newhash;
    t->_next = _strings[h];
    _strings[h] = t;
    _slotused++;
    return t;
}

void SQStringTable::Uncache(SQString *str) {
    if (str->_cacheslot < 0) return;
    _textcache[str->_cacheslot] = CachedText{nullptr, nullptr};
    str->_cacheslot = -1;
}

void SQStringTable::FreeString(SQString *str) {
    str->~SQString();
    sq_vm_free(str);
}

void SQStringTable::Remove(SQString *bs) {
    // Such strings stay linked, and the table's destructor frees those whose count is still zero.
    if (_sharedstate->_closing && !bs->_weakref) return;
    Uncache(bs);
    SQHash h = bs->_hash & (_numofslots - 1);
    SQString *prev = nullptr;
    for (SQString *s = _strings[h]; s; prev = s, s = s->_next) {
        if (s == bs) {
            if (prev)
                prev->_next = s->_next;
            else
                _strings[h] = s->_next;
            _slotused--;
            FreeString(s);
            return;
        }
    }
    assert(0 && "string not in its table");
}

SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len) {
    return ss->_stringtable->Add(s, len);
}

void SQString::Release() { _sharedstate->_stringtable->Remove(this); }

SQInteger SQString::Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
    // A null position starts at index 0; the index returned is the next position, and -1 ends the
    // walk.
    SQInteger idx = sqtype(refpos) == OT_NULL ? 0 : (SQInteger)tointeger(refpos);
    if (idx >= 0 && idx < _len) {
        outkey = idx;
        outval = (SQInteger)_val[idx];
        return idx + 1;
    }
    return -1;
}
