// Tables: a scatter table of nodes with chained collisions inside one power-of-two node array.
//
// Every key has a main position: its hash masked by the array size. A new key takes its main
// position when that node is free. Otherwise it takes a free node chained from there; but when
// the key already in the main position is a guest (its own main position is elsewhere), the
// guest moves to the free node and the new key takes its place. So a key's chain starts at its
// main position, and a lookup walks one short chain.
// The first free index (kept in _spare) only ever walks down the array looking for a free node; when it reaches the
// bottom, the table is rehashed: doubled when three quarters or more are in use, halved when a
// quarter or less is (into a cached block of the new size when the allocator keeps one, else
// within its own node array, then cut to size: either way no fresh memory is touched),
// otherwise rebuilt at the same size. A rehash moves the nodes, in index order, to the places
// inserting them anew would give them, with no lookup and no change of reference counts: each
// node keeps its key's hash. Removing a key frees its node in place, leaving the links as they
// are (a later key may take the node again), and rehashes as above without forcing: a table
// three quarters full doubles, one a quarter full halves.
// A node of zero bytes is free (its key's type is 0, no object type) and ends its chain, so a
// new node array is memory the allocator gives zeroed. Null is never a key.
//
// Strings are interned, so a string key compares by pointer and hashes once. Iteration walks
// the node array in index order: with keys that hash by value (strings, numbers, bools) the
// order is a function of the sequence of insertions and removals alone; other keys hash by
// address. Values may be weak references; Get resolves them, GetSlot does not.
#pragma once

#include "squirrel/sqstring.h"

#include <cstddef>

#define SQ_TABLE_MINPOWER2 4

inline SQHash sq_hashobject(const SQObject &key) {
    switch (sqtype(key)) {
    case OT_STRING: return _string(key)->_hash;
    case OT_FLOAT: return (SQHash)sq_ftoi(_float(key));
    case OT_BOOL:
    case OT_INTEGER: return (SQHash)_integer(key);
    default: return (SQHash)(((uintptr_t)key._unVal.pRefCounted) >> 3);
    }
}

struct SQTable : public SQDelegable {
    // A node is 32 bytes: the key keeps its type and value words (read with sqtype and
    // _rawval like any object), and the chain link fills the word beside the type; the key's
    // hash sits in the padding of the value (between its type and value words, which every
    // write of an object sets one by one).
    struct NodeKey {
        SQObjectValue _unVal;
        SQObjectType _type;
        SQInt32 _next;  // from this node to the next of its chain, in nodes; 0 at its end
        NodeKey() {
            _unVal.raw = 0;
            _type = kFree;
            _next = 0;
        }
        NodeKey(const NodeKey &) = delete;
        NodeKey &operator=(const NodeKey &) = delete;
        ~NodeKey() { Null(); }
        SQObject Get() const {
            SQObject o;
            o._type = _type;
            o._unVal = _unVal;
            return o;
        }
        // Takes a new reference to o; the one held before goes.
        void Set(const SQObject &o) {
            SQObject old = Get();
            _type = o._type;
            _unVal = o._unVal;
            if (ISREFCOUNTED(_type)) _unVal.pRefCounted->_uiRef++;
            if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0)
                old._unVal.pRefCounted->Release();
        }
        // Frees the node; its link stays.
        void Null() {
            SQObject old = Get();
            _type = kFree;
            _unVal.raw = 0;
            if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0)
                old._unVal.pRefCounted->Release();
        }
        bool Free() const { return _type == kFree; }
    };
    static constexpr SQObjectType kFree = (SQObjectType)0;
    struct HashNode : SQAllocated {
        SQObjectPtr val;
        NodeKey key;
        static constexpr size_t kHashOffset = offsetof(SQObject, _type) + sizeof(SQObjectType);
        SQHash Hash() const {
            SQHash h;
            std::memcpy(&h, reinterpret_cast<const char *>(&val) + kHashOffset, sizeof(h));
            return h;
        }
        void SetHash(SQHash h) { std::memcpy(reinterpret_cast<char *>(&val) + kHashOffset, &h, sizeof(h)); }
    };
    // The block of a small table and its nodes, from its shared state's pool.
    static const size_t kSmallBytes;

    static SQTable *Create(SQSharedState *ss, SQInteger initialSize);
    ~SQTable() override;
    void Destroy() override;
    void Mark(SQGCMarker &marker) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_TABLE; }

    SQTable *Clone();
    bool Get(const SQObjectPtr &key, SQObjectPtr &val) {
        if (sqtype(key) == OT_NULL) return false;
        HashNode *n = GetNode(key, sq_hashobject(key) & (_numofnodes - 1));
        if (n) {
            val = sq_realval(n->val);
            return true;
        }
        return false;
    }
    // The slot of key, or null; the value is raw (a weak reference is not resolved).
    SQObjectPtr *GetSlot(const SQObjectPtr &key) {
        if (sqtype(key) == OT_STRING) {  // interned: the same string is the same pointer
            HashNode *n = &_nodes[_string(key)->_hash & (_numofnodes - 1)];
            do {
                if (_rawval(n->key) == _rawval(key) && sqtype(n->key) == OT_STRING) return &n->val;
            } while ((n = Next(n)));
            return nullptr;
        }
        if (sqtype(key) == OT_NULL) return nullptr;
        HashNode *n = GetNode(key, sq_hashobject(key) & (_numofnodes - 1));
        return n ? &n->val : nullptr;
    }
    static HashNode *Next(HashNode *n) { return n->key._next ? n + n->key._next : nullptr; }
    HashNode *GetNode(const SQObjectPtr &key, SQHash hash) {
        HashNode *n = &_nodes[hash];
        do {
            if (_rawval(n->key) == _rawval(key) && sqtype(n->key) == sqtype(key)) return n;
        } while ((n = Next(n)));
        return nullptr;
    }
    // The last node found for a string key, with the node array it was found in. It is only
    // trusted while the table has that same array and the node still holds the key: a rehash
    // (new array) or the removal of the key makes it miss, and a miss simply looks up again.
    // It holds no reference, and one cache may be used with any number of tables.
    struct SlotCache {
        uintptr_t nodes = 0;
        SQInteger numofnodes = -1;
        HashNode *node = nullptr;
    };
    // The slot of the string key when c remembers its node in this table; null otherwise. One
    // test for the array, one for the node, both expected to pass.
    SQObjectPtr *CachedSlot(const SQObject &key, const SlotCache &c) {
        if (SQ_LIKELY((c.nodes == (uintptr_t)_nodes) & (c.numofnodes == _numofnodes)) &&
            SQ_LIKELY((_rawval(c.node->key) == _rawval(key)) & (sqtype(c.node->key) == OT_STRING)))
            return &c.node->val;
        return nullptr;
    }
    // GetSlot, trying the node in c first for a string key and remembering the node found.
    SQObjectPtr *GetSlot(const SQObjectPtr &key, SlotCache &c) {
        if (sqtype(key) != OT_STRING) return GetSlot(key);
        if (SQObjectPtr *slot = CachedSlot(key, c)) return slot;
        HashNode *n = &_nodes[_string(key)->_hash & (_numofnodes - 1)];
        do {
            if (_rawval(n->key) == _rawval(key) && sqtype(n->key) == OT_STRING) {
                c.nodes = (uintptr_t)_nodes;
                c.numofnodes = _numofnodes;
                c.node = n;
                return &n->val;
            }
        } while ((n = Next(n)));
        return nullptr;
    }
    // Fast path for interned string keys.
    bool GetStr(SQString *key, SQObjectPtr &val) {
        HashNode *n = &_nodes[key->_hash & (_numofnodes - 1)];
        do {
            if (sqtype(n->key) == OT_STRING && _string(n->key) == key) {
                val = sq_realval(n->val);
                return true;
            }
        } while ((n = Next(n)));
        return false;
    }
    void Remove(const SQObjectPtr &key);
    bool Set(const SQObjectPtr &key, const SQObjectPtr &val);
    // Returns true when a new slot was made, false when an existing one was overwritten.
    bool NewSlot(const SQObjectPtr &key, const SQObjectPtr &val);
    SQInteger Next(bool getweakrefs, const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
    SQInteger CountUsed() { return (SQInteger)_usednodes; }
    void Clear();

private:
    SQTable(SQSharedState *ss, SQInteger initialSize, bool hasinline);
    // Makes size free nodes, in nodes when given, and takes them as the table's array.
    void AllocNodes(SQInteger size, HashNode *nodes = nullptr);
    // Destroys count nodes and frees their array unless it is the table's own.
    void FreeNodes(HashNode *nodes, SQInteger count);
    // Frees an array whose nodes were moved out.
    void FreeMovedNodes(HashNode *nodes, SQInteger count);
    HashNode *InlineNodes() { return reinterpret_cast<HashNode *>(this + 1); }
    void Rehash(bool force);
    void ShrinkInPlace();
    // The node a new key of the given hash takes (see the top of the file): the caller fills it.
    // Needs a free node at _spare.
    HashNode *Place(SQHash hash);
    // Moves _spare down to the next free node; false when there is none left.
    bool FindSpare();
    // Moves the key and value of from into the node a new key of its hash takes.
    void MoveIn(HashNode &from);

    // _spare (in the header): no free node above this index; the next one is searched below.
    HashNode *_nodes = nullptr;  // _numofnodes nodes, a power of two
    SQInteger _numofnodes = 0;
    SQUnsignedInteger _usednodes : 31;  // nodes holding a key
    // A table made small has room for SQ_TABLE_MINPOWER2 nodes right after itself (one
    // allocation for the object and its nodes); it uses it whenever it has that many nodes and
    // the room is not the array being replaced.
    SQUnsignedInteger _hasinline : 1;
};
#if UINTPTR_MAX > 0xffffffffu
static_assert(sizeof(SQTable) == 72, "a small table and its nodes fill one 200-byte pool block");
#endif
static_assert(offsetof(SQObject, _unVal) >= SQTable::HashNode::kHashOffset + sizeof(SQHash),
              "an object's padding holds a node's hash");
