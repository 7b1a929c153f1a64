// Classes and their instances. A class keeps one table from member name to slot: fields get
// a per-instance copy of their default value, methods and static members live in the class.
// A function under a metamethod name (_add, _tostring, ...) is kept in the metamethod table
// only: it is no member, so iteration, 'in' and lookups never see it.
// A class is locked once it has an instance: fields can no longer be added. Members change only
// through new-slot; '=' on a class, or on a method or static reached through an instance, fails.
#pragma once

#include "squirrel/sqtable.h"

#define SQ_MEMBER_TYPE_METHOD 0x01000000
#define SQ_MEMBER_TYPE_FIELD 0x02000000
#define sq_ismethod(o) (_integer(o) & SQ_MEMBER_TYPE_METHOD)
#define sq_isfield(o) (_integer(o) & SQ_MEMBER_TYPE_FIELD)
#define SQ_MEMBER_IDX_MASK 0x00FFFFFF
#define sq_member_idx(o) (_integer(o) & SQ_MEMBER_IDX_MASK)

struct SQInstance;

struct SQClassMember {
    SQObjectPtr val;
    SQObjectPtr attrs;
};

struct SQClass : public SQCollectable {
    SQTable *_members;
    SQClass *_base;
    sqvector<SQClassMember> _defaultvalues;
    sqvector<SQClassMember> _methods;
    SQObjectPtr _metamethods[MT_LAST];
    SQObjectPtr _attributes;
    SQUserPointer _typetag = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    bool _locked = false;
    SQInteger _constructoridx = -1;
    SQInteger _udsize = 0;
    // Tells this class from any other one ever made, even at the same address.
    const uint64_t _serial;

    static SQClass *Create(SQSharedState *ss, SQClass *base) { return new SQClass(ss, base); }
    ~SQClass() override;
    bool NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
    bool Get(const SQObjectPtr &key, SQObjectPtr &val) {
        SQObjectPtr idx;
        if (_members->Get(key, idx)) {
            if (sq_isfield(idx))
                val = sq_realval(_defaultvalues[(size_t)sq_member_idx(idx)].val);
            else
                val = _methods[(size_t)sq_member_idx(idx)].val;
            return true;
        }
        return false;
    }
    bool GetConstructor(SQObjectPtr &ctor) {
        if (_constructoridx != -1) {
            ctor = _methods[(size_t)_constructoridx].val;
            return true;
        }
        return false;
    }
    bool SetAttributes(const SQObjectPtr &key, const SQObjectPtr &val);
    bool GetAttributes(const SQObjectPtr &key, SQObjectPtr &outval);
    void Lock() {
        _locked = true;
        if (_base) _base->Lock();
    }
    SQInstance *CreateInstance();
    SQInteger Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
    void Mark(SQGCMarker &marker) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_CLASS; }

private:
    SQClass(SQSharedState *ss, SQClass *base);
};

struct SQInstance : public SQDelegable {
    SQClass *_class;
    SQUserPointer _userpointer = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    SQInteger _nvalues;
    bool _pooled = false;  // its block came from the shared state's pool of instances
    SQObjectPtr *_values;  // _nvalues slots allocated after the object, then the class's user data

    // An instance of at most kPooledBytes, values and user data included, comes from the shared
    // state's pool of instances, the others from the allocator: scripts and natives make small
    // values (vectors) by the million.
    static constexpr size_t kPooledValues = 4;
    static const size_t kPooledBytes;
    static SQInstance *Create(SQSharedState *ss, SQClass *theclass);
    SQInstance *Clone(SQSharedState *ss);
    void Destroy() override;
    ~SQInstance() override;
    bool Get(const SQObjectPtr &key, SQObjectPtr &val) {
        SQObjectPtr idx;
        if (_class->_members->Get(key, idx)) {
            if (sq_isfield(idx))
                val = sq_realval(_values[sq_member_idx(idx)]);
            else
                val = _class->_methods[(size_t)sq_member_idx(idx)].val;
            return true;
        }
        return false;
    }
    // The slot of member key (this instance's field or the class's method), or null.
    SQObjectPtr *GetMemberSlot(const SQObjectPtr &key, bool &isfield) {
        const SQObjectPtr *idx = _class->_members->GetSlot(key);
        if (!idx) return nullptr;
        return MemberSlot(_integer(*idx), isfield);
    }
    // Where a lookup last found a string key in a class. A class that has an instance neither
    // drops a member nor moves one, so the member found stays right for that class (told by
    // its serial, as the cache holds no reference) and that key (alive as a key of the class).
    struct MemberCache {
        const SQClass *cls = nullptr;
        uint64_t serial = 0;
        const SQRefCounted *key = nullptr;
        SQInteger idx = 0;
    };
    // Whether cache holds the string key for this instance's class.
    bool Remembers(const SQObject &key, const MemberCache &cache) const {
        return cache.cls == _class && cache.key == key._unVal.pRefCounted && cache.serial == _class->_serial;
    }
    // The slot of the string key as cache remembers it for this instance's class; null when
    // cache holds another key or class.
    SQObjectPtr *CachedMemberSlot(const SQObjectPtr &key, bool &isfield, const MemberCache &cache) {
        return Remembers(key, cache) ? MemberSlot(cache.idx, isfield) : nullptr;
    }
    // The slot of the class's method (or static member) that cache holds for the string key;
    // null when cache holds a field, another key or another class.
    const SQObjectPtr *CachedMethodSlot(const SQObject &key, const MemberCache &cache) const {
        if (Remembers(key, cache) && !(cache.idx & SQ_MEMBER_TYPE_FIELD))
            return &_class->_methods[(size_t)(cache.idx & SQ_MEMBER_IDX_MASK)].val;
        return nullptr;
    }
    // GetMemberSlot, trying cache first for a string key and remembering the member found.
    SQObjectPtr *GetMemberSlot(const SQObjectPtr &key, bool &isfield, MemberCache &cache) {
        if (sqtype(key) != OT_STRING) return GetMemberSlot(key, isfield);
        if (SQObjectPtr *slot = CachedMemberSlot(key, isfield, cache)) return slot;
        const SQObjectPtr *idx = _class->_members->GetSlot(key);
        if (!idx) return nullptr;
        cache.cls = _class;
        cache.serial = _class->_serial;
        cache.key = key._unVal.pRefCounted;
        cache.idx = _integer(*idx);
        return MemberSlot(cache.idx, isfield);
    }
    bool Set(const SQObjectPtr &key, const SQObjectPtr &val) {
        SQObjectPtr idx;
        if (_class->_members->Get(key, idx) && sq_isfield(idx)) {
            _values[sq_member_idx(idx)] = val;
            return true;
        }
        return false;
    }
    bool InstanceOf(SQClass *trg);
    bool GetMetaMethod(SQMetaMethod mm, SQObjectPtr &res) {
        if (sqtype(_class->_metamethods[mm]) != OT_NULL) {
            res = _class->_metamethods[mm];
            return true;
        }
        return false;
    }
    void Mark(SQGCMarker &marker) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_INSTANCE; }

private:
    SQInstance(SQSharedState *ss, SQClass *c);
    // The slot of the member at idx, a value of the class's members table.
    SQObjectPtr *MemberSlot(SQInteger idx, bool &isfield) {
        isfield = (idx & SQ_MEMBER_TYPE_FIELD) != 0;
        SQInteger at = idx & SQ_MEMBER_IDX_MASK;
        return isfield ? &_values[at] : &_class->_methods[(size_t)at].val;
    }
};
