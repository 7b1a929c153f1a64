/*
 * Implements the object model: reference counts and weak references, the collectable chain with
 * release of bounded native depth, marking for the cycle collector, delegation and type names, and
 * the life of userdata, outers, closures, function prototypes, classes, instances and generators.
 * Outers always come from a pool of the shared state; closures and instances come from one when
 * small enough, else from sq_vm_malloc, and their Destroy gives the block back to where it came
 * from. Creation takes all memory first and then fills it without further allocation, so a
 * throwing allocation leaves nothing half built. Finalize drops references to break cycles; the
 * destructor frees the rest. Generators move a frame's stack slots and exception traps between
 * themselves and a VM through Yield and Resume.
 */
#include "squirrel/sqobject.h"

#include "squirrel/squserdata.h"
#include "squirrel/sqvm.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
// Collectables freed while another one is being freed wait here, so that freeing a long chain of
// objects never nests deeper than kMaxReleaseDepth native frames.
constexpr int kMaxReleaseDepth = 32;
// Nesting of Destroy calls made by Release on this thread; only the outermost call, at depth zero,
// drains the queue.
thread_local int releaseDepth = 0;
// Linked through _pendingnext: queueing a release must not allocate.
thread_local SQCollectable *pendingReleases = nullptr;

// Drops one count held in a raw pointer field. Callers repoint the field first and call this last,
// so a release that re-enters sees the new value; null is allowed.
void ReleaseRef(SQRefCounted *p) {
    if (p && --p->_uiRef == 0) p->Release();
}
}  // namespace

SQInteger sq_ftoi(SQFloat f) {
    // Out-of-range values and NaN give INT_MIN, as the x86 conversion does, instead of undefined behaviour.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return (SQInteger)0x80000000u;
    return (SQInteger)f;
}

// Weak references outlive their target on their own count; clearing the slot here makes every one
// of them read null from now on.
SQRefCounted::~SQRefCounted() {
    if (_weakref) {
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
    }
}

// Made once per object and shared by every caller; it holds no count on the target, and it is
// returned with count zero, so the caller must own it at once.
SQWeakRef *SQRefCounted::GetWeakRef(SQObjectType type) {
    if (!_weakref) {
        _weakref = new SQWeakRef();
        _weakref->_obj._type = type;
        // Zeroing the whole word before storing the pointer keeps bits past a narrower pointer at
        // zero.
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = this;
    }
    return _weakref;
}

void SQWeakRef::Release() {
    // While the target lives its type is still counted, and its back pointer must be cleared so
    // that its destructor does not write into this freed weak reference; after the target died the
    // type is already null.
    if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
    delete this;
}

// Links at the head of the chain, so construction costs the same however many objects exist.
SQCollectable::SQCollectable(SQSharedState *ss) : _sharedstate(ss) {
    _next = ss->_gc_chain;
    if (_next) _next->_prev = this;
    ss->_gc_chain = this;
}

SQCollectable::~SQCollectable() {
    if (_prev)
        _prev->_next = _next;
    else
        _sharedstate->_gc_chain = _next;
    if (_next) _next->_prev = _prev;
}

// The weak reference is cleared first because _pendingnext shares its word, and so that weak
// references read null even while destruction waits in the queue.
void SQCollectable::Release() {
    if (_weakref) {
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
        _weakref = nullptr;
    }
    // Example: a chain of 1000 tables each holding the next. Destroy nests to depth 32, the 33rd
    // table is queued and this call returns; after unwinding to depth zero the loop destroys it,
    // nesting again up to 32, and so on.
    if (releaseDepth >= kMaxReleaseDepth) {
        _pendingnext = pendingReleases;
        pendingReleases = this;
        return;
    }
    ++releaseDepth;
    Destroy();
    --releaseDepth;
    // Objects queued by a Destroy inside this loop join the same list and are taken by the same
    // loop.
    if (releaseDepth == 0) {
        while (pendingReleases) {
            SQCollectable *next = pendingReleases;
            pendingReleases = next->_pendingnext;
            next->_pendingnext = nullptr;  // shares its word with _weakref, which the destructors read
            ++releaseDepth;
            next->Destroy();
            --releaseDepth;
        }
    }
}

// Sends each collectable type to its own overload; every other type is skipped.
void SQGCMarker::Mark(const SQObject &o) {
    switch (sqtype(o)) {
    case OT_TABLE: Mark(_table(o)); break;
    case OT_ARRAY: Mark(_array(o)); break;
    case OT_USERDATA: Mark(_userdata(o)); break;
    case OT_CLOSURE: Mark(_closure(o)); break;
    case OT_NATIVECLOSURE: Mark(_nativeclosure(o)); break;
    case OT_GENERATOR: Mark(_generator(o)); break;
    case OT_THREAD: Mark(_thread(o)); break;
    case OT_CLASS: Mark(_class(o)); break;
    case OT_INSTANCE: Mark(_instance(o)); break;
    case OT_OUTER: Mark(_outer(o)); break;
    case OT_WEAKREF: break;  // weak: does not keep the target alive
    default: break;
    }
}

// Refuses to delegate to itself or to a table whose delegate chain reaches this object. Example: A
// delegates to B; B->SetDelegate(A) walks A, finds A's delegate is B and returns false. The new
// delegate is counted before the old is released, so setting the same table again never frees it.
bool SQDelegable::SetDelegate(SQTable *mt) {
    SQTable *temp = mt;
    if (temp == this) return false;
    while (temp) {
        if (temp->_delegate == this) return false;  // cycle detected
        temp = temp->_delegate;
    }
    if (mt) mt->_uiRef++;
    SQTable *old = _delegate;
    _delegate = mt;
    ReleaseRef(old);
    return true;
}

// Looks the metamethod's name up in the delegate only; without a delegate the answer is false.
bool SQDelegable::GetMetaMethod(SQVM *v, SQMetaMethod mm, SQObjectPtr &res) {
    if (_delegate) return _delegate->GetStr(_string(_ss(v)->_metamethods[mm]), res);
    return false;
}

// Both closure kinds and function prototypes read as "function"; an unknown type gives null.
const SQChar *IdType2Name(SQObjectType type) {
    switch (_RAW_TYPE(type)) {
    case _RT_NULL: return "null";
    case _RT_INTEGER: return "integer";
    case _RT_FLOAT: return "float";
    case _RT_BOOL: return "bool";
    case _RT_STRING: return "string";
    case _RT_TABLE: return "table";
    case _RT_ARRAY: return "array";
    case _RT_GENERATOR: return "generator";
    case _RT_CLOSURE:
    case _RT_NATIVECLOSURE: return "function";
    case _RT_USERDATA: return "userdata";
    case _RT_USERPOINTER: return "userpointer";
    case _RT_THREAD: return "thread";
    case _RT_FUNCPROTO: return "function";
    case _RT_CLASS: return "class";
    case _RT_INSTANCE: return "instance";
    case _RT_WEAKREF: return "weakref";
    case _RT_OUTER: return "outer";
    default: return nullptr;
    }
}

const SQChar *GetTypeName(const SQObjectPtr &obj1) { return IdType2Name(sqtype(obj1)); }

// Only types flagged SQOBJECT_CANBEFALSE can be false; a float compares as a float, so -0.0 is
// false too, and any other such type is false when its integer word is zero.
bool SQ_IsFalse(const SQObject &o) {
    if ((sqtype(o) & SQOBJECT_CANBEFALSE) &&
        ((sqtype(o) == OT_FLOAT) ? (_float(o) == SQFloat(0.0)) : (_integer(o) == 0)))
        return true;
    return false;
}

// ---- user data

SQUserData *SQUserData::Create(SQSharedState *ss, SQInteger size) {
    SQUserData *ud = new (size) SQUserData(ss);
    ud->_size = size;
    return ud;
}

// The hook is cleared before it runs so that a release reaching this object again does not call it
// twice; it receives the data and its size.
SQUserData::~SQUserData() {
    if (_hook) {
        SQRELEASEHOOK hook = _hook;
        _hook = nullptr;
        hook(Data(), _size);
    }
    SetDelegate(nullptr);
}

// ---- closures

SQOuter *SQOuter::Create(SQSharedState *ss, SQObjectPtr *outer) {
    // Every outer takes its block from the _outers pool, and Destroy returns it there.
    SQOuter *o = new (ss->_outers.Alloc()) SQOuter(ss);
    o->_valptr = outer;
    return o;
}

void SQOuter::Destroy() {
    // The pool is fetched before the destructor runs, because _sharedstate cannot be read
    // afterwards.
    SQBlockPool &pool = _sharedstate->_outers;
    this->~SQOuter();
    pool.Free(this);
}

// A closure followed by kPooledValues inline values: the block size of _smallclosures.
const size_t SQClosure::kPooledBytes = sizeof(SQClosure) + sizeof(SQObjectPtr) * SQClosure::kPooledValues;

SQClosure *SQClosure::Create(SQSharedState *ss, SQFunctionProto *func) {
    // The closure and its values share one block. Example: with 2 outers and 1 default parameter,
    // the outers are values[0] and values[1] and the default is values[2].
    size_t nouters = func->_outervalues.size(), ndefaults = func->_defaultparams.size();
    // Nothing below allocates: the closure is whole once its memory is.
    void *mem = nouters + ndefaults <= kPooledValues
                    ? ss->_smallclosures.Alloc()
                    : sq_vm_malloc(sizeof(SQClosure) + sizeof(SQObjectPtr) * (nouters + ndefaults));
    SQClosure *c = new (mem) SQClosure(ss);
    // One past the closure object: the start of the values trailing it in the block.
    SQObjectPtr *values = reinterpret_cast<SQObjectPtr *>(c + 1);
    for (size_t i = 0; i < nouters + ndefaults; i++) new (&values[i]) SQObjectPtr();
    c->_outervalues = SQInlineValues{values, nouters};
    c->_defaultparams = SQInlineValues{values + nouters, ndefaults};
    c->_function = func;
    return c;
}

// Same prototype, so the same counts and the same choice of pool or heap as the original.
SQClosure *SQClosure::Clone() {
    SQClosure *ret = Create(_sharedstate, Proto());
    ret->_env = _env;
    ret->SetBase(_base);
    for (size_t i = 0; i < _outervalues.size(); i++) ret->_outervalues[i] = _outervalues[i];
    for (size_t i = 0; i < _defaultparams.size(); i++) ret->_defaultparams[i] = _defaultparams[i];
    return ret;
}

void SQClosure::Destroy() {
    // Decided before DestroyPooled, because the destructor empties both views and the counts would
    // then read zero.
    const bool pooled = _outervalues.size() + _defaultparams.size() <= kPooledValues;
    DestroyPooled(this, pooled, _sharedstate->_smallclosures);
}

// The values live in the closure's own block, so they are destroyed by hand; their pointer and
// count are saved before the views are reset.
SQClosure::~SQClosure() {
    SetBase(nullptr);
    SQObjectPtr *values = _outervalues._items;
    size_t count = _outervalues.size() + _defaultparams.size();
    _outervalues = SQInlineValues();
    _defaultparams = SQInlineValues();
    for (size_t i = 0; i < count; i++) values[i].~SQObjectPtr();
}

// The new base is counted before the old one is released, as in SetDelegate.
void SQClosure::SetBase(SQClass *base) {
    if (base) base->_uiRef++;
    SQClass *old = _base;
    _base = base;
    ReleaseRef(old);
}

void SQClosure::Mark(SQGCMarker &marker) {
    marker.Mark(_env);
    if (_base) marker.Mark(_base);
    for (auto &o : _outervalues) marker.Mark(o);
    for (auto &o : _defaultparams) marker.Mark(o);
}

// The inline values stay constructed, as nulls, so the destructor can still destroy them.
void SQClosure::Finalize() {
    _env.Null();
    SetBase(nullptr);
    for (auto &o : _outervalues) o.Null();
    for (auto &o : _defaultparams) o.Null();
}

// ---- function prototypes

void SQFunctionProto::Prepare(bool fuse) {
    if (fuse)
        SQFuseInstructions(_instructions.data(), (SQInteger)_instructions.size(), _literals.data(),
                           (SQInteger)_literals.size());
    // -1 for functions with variable arguments or generators, otherwise the declared parameter
    // count.
    _plaincallargs = (_varparams || _bgenerator) ? -1 : (SQInteger)_parameters.size();
}

// Binary search for the last record starting at or before op. Example: records at ops 0, 4 and 9
// with op 6: lo 0, hi 3; mid 1 (op 4) sets lo 1; mid 2 (op 9) sets hi 2; record 1 is taken. An op
// before the first record gives the first record; a marker's negative line gives its absolute
// value.
SQInteger SQFunctionProto::GetLine(SQInteger op) const {
    if (_lineinfos.empty()) return 0;
    // Last record starting at or before op.
    size_t lo = 0, hi = _lineinfos.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (_lineinfos[mid]._op <= op)
            lo = mid;
        else
            hi = mid;
    }
    SQInteger line = _lineinfos[lo]._line;
    return line < 0 ? -line : line;
}

// Markers at or before the instruction just executed toggle the flag, so an odd number of them
// means that instruction lies in moved code.
SQInteger SQFunctionProto::GetFrameLine(SQInteger nextInstruction) const {
    // Moved code (between a marker pair, see SQLineInfo) has the line of its marker.
    bool moved = false;
    SQInteger movedLine = 0, normalCount = 0;
    for (const SQLineInfo &record : _lineinfos) {
        bool marker = record._line < 0;
        if (record._op <= nextInstruction - 1 && marker) {
            moved = !moved;
            movedLine = -record._line;
        }
        if (!marker) normalCount++;
    }
    if (moved) return movedLine;
    if (normalCount == 0) return 0;
    // Finds the index-th record that is not a marker by a linear scan, so each probe of the search
    // below costs one pass over the records.
    auto normal = [this](SQInteger index) -> const SQLineInfo & {
        for (const SQLineInfo &record : _lineinfos)
            if (record._line >= 0 && index-- == 0) return record;
        return _lineinfos.front();  // not reached: index < normalCount
    };
    SQInteger last = normalCount - 1;
    SQInteger lo = 0, hi = last, probe = 0;
    // Stops at a record starting exactly at nextInstruction or followed by one starting at or
    // after it. Example: records starting at 0, 5 and 10: nextInstruction 7 stops at record 1; so
    // does 10, since the next one starts at 10.
    while (lo <= hi) {
        probe = lo + (hi - lo) / 2;
        SQInteger start = normal(probe)._op;
        if (start > nextInstruction) {
            hi = probe - 1;
        } else if (start == nextInstruction || (probe < last && normal(probe + 1)._op >= nextInstruction)) {
            break;
        } else {
            lo = probe + 1;
        }
    }
    return normal(probe)._line;
}

// Counts the locals live at nop in declaration order; the nseq-th gets its stack value pushed and
// its name returned, and null means fewer were live.
const SQChar *SQFunctionProto::GetLocal(SQVM *vm, SQInteger stackbase, SQInteger nseq, SQInteger nop) {
    for (auto &lvi : _localvarinfos) {
        if (lvi._start_op <= nop && lvi._end_op >= nop) {
            if (nseq == 0) {
                vm->Push(vm->_stack[(size_t)(stackbase + lvi._pos)]);
                return _stringval(lvi._name);
            }
            nseq--;
        }
    }
    return nullptr;
}

// ---- classes

namespace {
// Shared by every VM of the process, hence atomic; each class gets its own serial, starting at 1.
std::atomic<uint64_t> g_classSerials{0};
}  // namespace

SQClass::SQClass(SQSharedState *ss, SQClass *base)
    : SQCollectable(ss), _members(nullptr), _base(nullptr), _serial(++g_classSerials) {
    // Everything that allocates comes first: when it throws, the destructor does not run, so the
    // references are taken only after it.
    SQObjectPtr members(base ? base->_members->Clone() : SQTable::Create(ss, 0));
    if (base) {
        _constructoridx = base->_constructoridx;
        _udsize = base->_udsize;
        _defaultvalues = base->_defaultvalues;
        _methods = base->_methods;
        for (int i = 0; i < MT_LAST; i++) _metamethods[i] = base->_metamethods[i];
        _base = base;
        _base->_uiRef++;
    }
    _members = _table(members);
    _members->_uiRef++;
}

// Members and base are counted references taken in the constructor; each is released here.
SQClass::~SQClass() {
    ReleaseRef(_members);
    _members = nullptr;
    ReleaseRef(_base);
    _base = nullptr;
}

// Functions and static values become methods or metamethods, other values fields. A locked class
// still takes functions and statics but no new fields. The member table maps each key to a kind
// tag ORed with an index: the first field is SQ_MEMBER_TYPE_FIELD | 0, the next | 1.
bool SQClass::NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic) {
    SQObjectPtr temp;
    bool isFunction = sqtype(val) == OT_CLOSURE || sqtype(val) == OT_NATIVECLOSURE;
    bool belongsToStatic = isFunction || bstatic;
    if (_locked && !belongsToStatic) return false;
    // A key that is already a field keeps its slot; only its default value changes, whatever the
    // new value's type.
    if (_members->Get(key, temp) && sq_isfield(temp)) {
        _defaultvalues[(size_t)sq_member_idx(temp)].val = val;
        return true;
    }
    if (belongsToStatic) {
        SQObjectPtr theval = val;
        if (sqtype(val) == OT_CLOSURE) {
            // The class stores a clone carrying this class's base, leaving the given closure
            // untouched.
            theval = _closure(val)->Clone();
            _closure(theval)->SetBase(_base);
        }
        // A function under a metamethod name is a metamethod only, not a member.
        SQInteger mmidx;
        if (isFunction && (mmidx = ss->GetMetaMethodIdxByName(key)) != -1) {
            _metamethods[mmidx] = theval;
            return true;
        }
        if (sqtype(temp) == OT_NULL) {
            bool isconstructor;
            SQVM::IsEqual(ss->_constructoridx, key, isconstructor);
            // The index the method is about to take, since _methods.size() is read before
            // push_back.
            if (isconstructor) _constructoridx = (SQInteger)_methods.size();
            SQClassMember m;
            m.val = theval;
            _members->NewSlot(key, SQObjectPtr((SQInteger)(SQ_MEMBER_TYPE_METHOD | (SQInteger)_methods.size())));
            _methods.push_back(m);
        } else {
            _methods[(size_t)sq_member_idx(temp)].val = theval;
        }
        return true;
    }
    SQClassMember m;
    m.val = val;
    _members->NewSlot(key, SQObjectPtr((SQInteger)(SQ_MEMBER_TYPE_FIELD | (SQInteger)_defaultvalues.size())));
    _defaultvalues.push_back(m);
    return true;
}

SQInstance *SQClass::CreateInstance() {
    // After the first instance the class refuses new fields, which keeps every instance's value
    // count equal to _defaultvalues.size().
    if (!_locked) Lock();
    return SQInstance::Create(_sharedstate, this);
}

SQInteger SQClass::Next(const SQObjectPtr &refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
    SQObjectPtr oval;
    // Iterates the member table; a method yields its method value, a field its default, read
    // through a weak reference.
    SQInteger idx = _members->Next(false, refpos, outkey, oval);
    if (idx != -1) {
        if (sq_ismethod(oval))
            outval = _methods[(size_t)sq_member_idx(oval)].val;
        else
            outval = sq_realval(_defaultvalues[(size_t)sq_member_idx(oval)].val);
    }
    return idx;
}

bool SQClass::SetAttributes(const SQObjectPtr &key, const SQObjectPtr &val) {
    SQObjectPtr idx;
    // False when the key is no member; otherwise the attributes of the field or method it names.
    if (_members->Get(key, idx)) {
        if (sq_isfield(idx))
            _defaultvalues[(size_t)sq_member_idx(idx)].attrs = val;
        else
            _methods[(size_t)sq_member_idx(idx)].attrs = val;
        return true;
    }
    return false;
}

bool SQClass::GetAttributes(const SQObjectPtr &key, SQObjectPtr &outval) {
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        outval = (sq_isfield(idx) ? _defaultvalues[(size_t)sq_member_idx(idx)].attrs
                                  : _methods[(size_t)sq_member_idx(idx)].attrs);
        return true;
    }
    return false;
}

void SQClass::Mark(SQGCMarker &marker) {
    marker.Mark(_members);
    if (_base) marker.Mark(_base);
    marker.Mark(_attributes);
    for (auto &m : _defaultvalues) {
        marker.Mark(m.val);
        marker.Mark(m.attrs);
    }
    for (auto &m : _methods) {
        marker.Mark(m.val);
        marker.Mark(m.attrs);
    }
    for (auto &m : _metamethods) marker.Mark(m);
}

void SQClass::Finalize() {
    _attributes.Null();
    // Moved into locals so that _defaultvalues and _methods are already empty while the old
    // members are destroyed; the members table stays until the destructor.
    sqvector<SQClassMember> a, b;
    a.swap(_defaultvalues);
    b.swap(_methods);
    for (auto &m : _metamethods) m.Null();
    SQClass *base = _base;
    _base = nullptr;
    ReleaseRef(base);
}

// ---- instances

SQInstance::SQInstance(SQSharedState *ss, SQClass *c) : SQDelegable(ss) {
    this->_class = c;
    c->_uiRef++;
    // The values sit right after the object and start as copies of the class defaults; the user
    // data area, when any, follows them.
    _nvalues = (SQInteger)c->_defaultvalues.size();
    _values = reinterpret_cast<SQObjectPtr *>(this + 1);
    for (SQInteger i = 0; i < _nvalues; i++) new (&_values[i]) SQObjectPtr(c->_defaultvalues[(size_t)i].val);
    if (c->_udsize > 0) _userpointer = reinterpret_cast<SQUserPointer>(_values + _nvalues);
}

const size_t SQInstance::kPooledBytes = sizeof(SQInstance) + sizeof(SQObjectPtr) * SQInstance::kPooledValues;

SQInstance *SQInstance::Create(SQSharedState *ss, SQClass *theclass) {
    // Example: 3 fields and _udsize 16 need sizeof(SQInstance) plus 3 handles plus 16 bytes; at
    // most kPooledBytes takes a pool block. _pooled keeps the choice for Destroy.
    size_t size = sizeof(SQInstance) + sizeof(SQObjectPtr) * theclass->_defaultvalues.size() +
                  (size_t)(theclass->_udsize > 0 ? theclass->_udsize : 0);
    const bool pooled = size <= kPooledBytes;
    // Nothing below allocates: the instance is whole once its memory is.
    SQInstance *inst = new (pooled ? ss->_smallinstances.Alloc() : sq_vm_malloc(size)) SQInstance(ss, theclass);
    inst->_pooled = pooled;
    return inst;
}

void SQInstance::Destroy() { DestroyPooled(this, _pooled, _sharedstate->_smallinstances); }

// Only the values are copied over the fresh defaults; the user data area is not.
SQInstance *SQInstance::Clone(SQSharedState *ss) {
    SQInstance *newinst = Create(ss, _class);
    for (SQInteger i = 0; i < _nvalues; i++) newinst->_values[i] = _values[i];
    return newinst;
}

SQInstance::~SQInstance() {
    if (_hook) {
        SQRELEASEHOOK hook = _hook;
        _hook = nullptr;
        // The hook gets the user pointer and a size of zero; it is cleared first so that it runs
        // once.
        hook(_userpointer, 0);
    }
    for (SQInteger i = 0; i < _nvalues; i++) _values[i].~SQObjectPtr();
    _nvalues = 0;
    ReleaseRef(_class);
}

bool SQInstance::InstanceOf(SQClass *trg) {
    // The walk starts at the instance's own class, so an instance is an instance of its class too.
    for (SQClass *parent = _class; parent; parent = parent->_base) {
        if (parent == trg) return true;
    }
    return false;
}

void SQInstance::Mark(SQGCMarker &marker) {
    marker.Mark(_class);
    for (SQInteger i = 0; i < _nvalues; i++) marker.Mark(_values[i]);
}

void SQInstance::Finalize() {
    // The class reference stays until the destructor.
    for (SQInteger i = 0; i < _nvalues; i++) _values[i].Null();
}

// ---- generators

bool SQGenerator::Yield(SQVM *v, SQInteger target) {
    (void)target;
    if (_state != eRunning) {
        v->Raise_Error("internal vm error, yielding dead generator");
        return false;
    }
    SQInteger size = v->_top - v->_stackbase;
    // Room first: nothing below may fail half way.
    _stack.resize((size_t)size);
    // Room is made first so that the push_back below cannot throw after the VM stack has been
    // changed.
    _etraps.reserve(_etraps.size() + (size_t)v->ci->_etraps);
    for (SQInteger n = 0; n < size; n++) {
        _stack[(size_t)n] = v->_stack[(size_t)(v->_stackbase + n)];
    }
    // Outers that point into the frame are closed while the slots still hold their values, before
    // they are nulled.
    v->CloseOuters(&v->_stack[(size_t)v->_stackbase]);
    for (SQInteger j = 0; j < size; j++) v->_stack[(size_t)(v->_stackbase + j)].Null();
    _ci = *v->ci;
    _ci._generator = nullptr;
    _ci._ingenerator = false;
    // Traps leave the VM's end with their stack base made relative to the frame. Example: VM traps
    // [t1, t2] are stored as t2, t1; Resume pops t1 first and the VM gets [t1, t2] back.
    for (SQInteger i = 0; i < _ci._etraps; i++) {
        SQExceptionTrap trap = v->_etraps.back();
        trap._stackbase -= v->_stackbase;
        _etraps.push_back(trap);
        v->_etraps.pop_back();
    }
    _state = eSuspended;
    return true;
}

bool SQGenerator::Resume(SQVM *v, SQInteger target) {
    if (_state == eDead) {
        v->Raise_Error("resuming dead generator");
        return false;
    }
    if (_state == eRunning) {
        v->Raise_Error("resuming active generator");
        return false;
    }
    SQInteger size = (SQInteger)_stack.size();
    v->_etraps.reserve(v->_etraps.size() + (size_t)_ci._etraps);  // nothing below may fail half way
    // Opens a frame of the saved size at the current top; on failure the generator is still
    // suspended and unchanged.
    if (!v->EnterFrame(v->_top, v->_top + size, false)) return false;
    v->ci->_generator = this;
    v->ci->_ingenerator = true;
    v->ci->_target = (SQInt32)target;
    v->ci->_closure = _ci._closure;
    v->ci->_ip = _ci._ip;
    v->ci->_literals = _ci._literals;
    v->ci->_ncalls = _ci._ncalls;
    v->ci->_etraps = _ci._etraps;
    v->ci->_root = _ci._root;
    for (SQInteger i = 0; i < _ci._etraps; i++) {
        SQExceptionTrap trap = _etraps.back();
        // Saved stack bases are relative; the new frame's base makes them absolute again.
        trap._stackbase += v->_stackbase;
        v->_etraps.push_back(trap);
        _etraps.pop_back();
    }
    for (SQInteger n = 0; n < size; n++) {
        v->_stack[(size_t)(v->_stackbase + n)] = _stack[(size_t)n];
        // The generator's copies are nulled so that while running it holds no counts on the
        // frame's values.
        _stack[(size_t)n].Null();
    }
    _state = eRunning;
    if (sqtype(v->_debughook) != OT_NULL) v->CallDebugHook('c');
    return true;
}
