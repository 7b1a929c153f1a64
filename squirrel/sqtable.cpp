// The scatter table described in sqtable.h.
#include "squirrel/sqtable.h"

#include "squirrel/sqstate.h"

#include <cstring>
#include <new>

SQTable::SQTable(SQSharedState *ss, SQInteger initialSize, bool hasinline)
    : SQDelegable(ss), _usednodes(0), _hasinline(hasinline ? 1u : 0u) {
    SQInteger pow2size = SQ_TABLE_MINPOWER2;
    while (initialSize > pow2size) pow2size = pow2size << 1;
    AllocNodes(pow2size);
    _usednodes = 0;
}

SQTable *SQTable::Create(SQSharedState *ss, SQInteger initialSize) {
    if (initialSize > SQ_TABLE_MINPOWER2) return new SQTable(ss, initialSize, false);
    // The constructor allocates nothing more here: its nodes are the room after it.
    void *mem = ss->_smalltables.Alloc();
    return new (mem) SQTable(ss, initialSize, true);
}

const size_t SQTable::kSmallBytes = sizeof(SQTable) + sizeof(HashNode) * SQ_TABLE_MINPOWER2;

void SQTable::Destroy() { DestroyPooled(this, _hasinline, _sharedstate->_smalltables); }

SQTable::~SQTable() {
    SetDelegate(nullptr);
    FreeNodes(_nodes, _numofnodes);
}

void SQTable::AllocNodes(SQInteger size, HashNode *nodes) {
    const size_t bytes = sizeof(HashNode) * (size_t)size;
    if (!nodes && size == SQ_TABLE_MINPOWER2 && _hasinline && _nodes != InlineNodes()) nodes = InlineNodes();
    if (nodes)
        std::memset(static_cast<void *>(nodes), 0, bytes);
    else
        nodes = static_cast<HashNode *>(sq_vm_calloc(bytes));
    _nodes = nodes;
    _numofnodes = size;
    _spare = _numofnodes - 1;
}

void SQTable::FreeNodes(HashNode *nodes, SQInteger count) {
    for (SQInteger i = 0; i < count; i++) nodes[i].~HashNode();
    FreeMovedNodes(nodes, count);
}

void SQTable::FreeMovedNodes(HashNode *nodes, SQInteger count) {
    if (!(_hasinline && nodes == InlineNodes())) sq_vm_free(nodes, sizeof(HashNode) * (size_t)count);
}

// Grows to twice the size when three quarters or more of the nodes are used, shrinks to half
// when a quarter or less are, and otherwise, when forced (no free node left), rebuilds at the
// same size to gather the nodes that removals left behind. The new array is made before
// anything changes: without memory the table stays as it was.
void SQTable::Rehash(bool force) {
    SQInteger oldsize = _numofnodes;
    if (oldsize < 4) oldsize = 4;
    SQInteger oldcount = _numofnodes;
    HashNode *nold = _nodes;
    SQInteger nelems = CountUsed();
    if (nelems >= oldsize - oldsize / 4) {
        if (oldsize > SQ_MAX_LENGTH / 2) throw std::bad_alloc();  // as many slots as an SQInteger counts
        AllocNodes(oldsize * 2);
    }
    else if (nelems <= oldsize / 4 && oldsize > SQ_TABLE_MINPOWER2) {
        // A kept block of the new size touches no fresh memory either, and the whole old
        // array goes back to the cache.
        HashNode *kept = nullptr;
        if (!(_hasinline && oldsize / 2 == SQ_TABLE_MINPOWER2) &&
            !(kept = static_cast<HashNode *>(sq_vm_malloccached(sizeof(HashNode) * (size_t)(oldsize / 2))))) {
            ShrinkInPlace();
            return;
        }
        AllocNodes(oldsize / 2, kept);
    }
    else if (force)
        AllocNodes(oldsize);
    else
        return;
    _usednodes = 0;
    for (SQInteger i = 0; i < oldcount; i++) {
        if (!nold[i].key.Free()) MoveIn(nold[i]);
    }
    FreeMovedNodes(nold, oldcount);
}

// Halves the node array within its own memory, so that no fresh memory is touched: the keys
// (a quarter of the nodes at most) move up to the top of the array in index order, then into
// the bottom half as a rehash moves them, and the array is cut to its new size.
void SQTable::ShrinkInPlace() {
    HashNode *nodes = _nodes;
    SQInteger oldsize = _numofnodes, newsize = oldsize / 2, count = CountUsed();
    assert(nodes != InlineNodes() && count <= oldsize / 4);
    // Top down, a key's new place is never below its old one.
    SQInteger to = oldsize;
    for (SQInteger i = oldsize - 1; i >= 0; i--) {
        if (nodes[i].key.Free()) continue;
        if (--to == i) continue;
        std::memcpy(static_cast<void *>(&nodes[to]), &nodes[i], sizeof(HashNode));
        std::memset(static_cast<void *>(&nodes[i]), 0, sizeof(HashNode));
    }
    // A free node holds no reference: the bottom half is cleared as a new array.
    std::memset(static_cast<void *>(nodes), 0, sizeof(HashNode) * (size_t)newsize);
    _numofnodes = newsize;
    _spare = newsize - 1;
    _usednodes = 0;
    // With at most half the new nodes used, the free node search never reaches the bottom.
    for (SQInteger i = oldsize - count; i < oldsize; i++) {
        MoveIn(nodes[i]);
        std::memset(static_cast<void *>(&nodes[i]), 0, sizeof(HashNode));
    }
    try {
        _nodes = static_cast<HashNode *>(sq_vm_realloc(nodes, sizeof(HashNode) * (size_t)newsize));
    } catch (const std::bad_alloc &) {
        // The array keeps its old size; the nodes past newsize are empty.
    }
}

SQTable::HashNode *SQTable::Place(SQHash hash) {
    HashNode *mp = &_nodes[hash & (_numofnodes - 1)];
    if (mp->key.Free()) return mp;
    HashNode *n = &_nodes[_spare];
    HashNode *othern = &_nodes[mp->Hash() & (_numofnodes - 1)];
    HashNode *mpnext = Next(mp);
    if (mp > n && othern != mp) {
        // The colliding node is out of its main position: move it to the free node.
        while (othern + othern->key._next != mp) othern = Next(othern);
        othern->key._next = (SQInt32)(n - othern);
        std::memcpy(static_cast<void *>(n), mp, sizeof(HashNode));
        n->key._next = mpnext ? (SQInt32)(mpnext - n) : 0;
        std::memset(static_cast<void *>(mp), 0, sizeof(HashNode));
        return mp;
    }
    n->key._next = mpnext ? (SQInt32)(mpnext - n) : 0;
    mp->key._next = (SQInt32)(n - mp);
    return n;
}

bool SQTable::FindSpare() {
    for (;;) {
        const HashNode &ff = _nodes[_spare];
        if (ff.key.Free() && ff.key._next == 0) return true;
        if (_spare == 0) return false;
        _spare--;
    }
}

void SQTable::MoveIn(HashNode &from) {
    HashNode *to = Place(from.Hash());
    // The chain link of the new place stays; the rest of the node is from's.
    const SQInt32 next = to->key._next;
    std::memcpy(static_cast<void *>(to), &from, sizeof(HashNode));
    to->key._next = next;
    _usednodes++;
    if (!FindSpare()) assert(0 && "a rehash leaves free nodes");
}

SQTable *SQTable::Clone() {
    SQTable *nt = Create(_sharedstate, _numofnodes);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        if (!_nodes[i].key.Free()) nt->NewSlot(_nodes[i].key.Get(), _nodes[i].val);
    }
    nt->SetDelegate(_delegate);
    return nt;
}

// Lua's insertion: the key goes to its main position; a guest found there moves out to the free
// node, a resident stays and the new key takes the free node, chained behind it. When that was
// the last free node, the table is rehashed with the key in it.
bool SQTable::NewSlot(const SQObjectPtr &key, const SQObjectPtr &val) {
    assert(sqtype(key) != OT_NULL);
    const SQHash hash = sq_hashobject(key);
    HashNode *n = GetNode(key, hash & (_numofnodes - 1));
    if (n) {
        n->val = val;
        return false;
    }
    // Only a rehash that ran out of memory leaves no free node here.
    const HashNode &spare = _nodes[_spare];
    if (!(spare.key.Free() && spare.key._next == 0)) Rehash(true);
    HashNode *mp = Place(hash);
    mp->key.Set(key);
    mp->SetHash(hash);
    if (FindSpare()) {
        mp->val = val;
        _usednodes++;
        return true;
    }
    try {
        Rehash(true);
    } catch (const std::bad_alloc &) {
        mp->key.Null();  // as if removed: the table is whole, without the key
        throw;
    }
    GetNode(key, hash & (_numofnodes - 1))->val = val;
    return true;
}

bool SQTable::Set(const SQObjectPtr &key, const SQObjectPtr &val) {
    if (sqtype(key) == OT_NULL) return false;
    HashNode *n = GetNode(key, sq_hashobject(key) & (_numofnodes - 1));
    if (n) {
        n->val = val;
        return true;
    }
    return false;
}

void SQTable::Remove(const SQObjectPtr &key) {
    if (sqtype(key) == OT_NULL) return;
    HashNode *n = GetNode(key, sq_hashobject(key) & (_numofnodes - 1));
    if (n) {
        SQObjectPtr oldval = n->val, oldkey = n->key.Get();  // released after the node is consistent
        n->val.Null();
        n->key.Null();
        _usednodes--;
        Rehash(false);
    }
}

// The iterator is the index after the last node visited; weak references are resolved unless
// getweakrefs asks for them as they are. -1 at the end.
SQInteger SQTable::Next(bool getweakrefs, const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
    SQInteger idx = sqtype(refpos) == OT_NULL ? 0 : (SQInteger)tointeger(refpos);
    if (idx < 0) return -1;
    for (; idx < _numofnodes; idx++) {
        if (!_nodes[idx].key.Free()) {
            HashNode &n = _nodes[idx];
            outkey = n.key.Get();
            if (!getweakrefs && sqtype(n.val) == OT_WEAKREF)
                outval = _weakref(n.val)->_obj;
            else
                outval = n.val;
            return idx + 1;
        }
    }
    return -1;
}

void SQTable::Clear() {
    HashNode *old = _nodes;
    SQInteger oldsize = _numofnodes;
    AllocNodes(SQ_TABLE_MINPOWER2);
    _usednodes = 0;
    FreeNodes(old, oldsize);
}

void SQTable::Mark(SQGCMarker &marker) {
    if (_delegate) marker.Mark(_delegate);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        marker.Mark(_nodes[i].key.Get());
        marker.Mark(_nodes[i].val);
    }
}

void SQTable::Finalize() {
    HashNode *old = _nodes;
    SQInteger oldsize = _numofnodes;
    try {
        AllocNodes(SQ_TABLE_MINPOWER2);
    } catch (const std::bad_alloc &) {
        // Without memory for fresh nodes the old ones are emptied in place.
        for (SQInteger i = 0; i < oldsize; i++) {
            old[i].key._next = 0;
            old[i].key.Null();
            old[i].val.Null();
        }
        _spare = _numofnodes - 1;
        _usednodes = 0;
        SetDelegate(nullptr);
        return;
    }
    _usednodes = 0;
    SetDelegate(nullptr);
    FreeNodes(old, oldsize);
}

static_assert(sizeof(SQTable::HashNode) == 32, "a node holds a value, a key and a chain index in 32 bytes");
