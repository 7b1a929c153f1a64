// State shared by a VM and all its threads: the string table, the registry and constant
// tables, default delegates, host references, handlers and the cycle collector.
#pragma once

#include "squirrel/sqstring.h"
#include "squirrel/sqtable.h"

#include <atomic>
#include <unordered_map>

struct SQRefEntry {
    SQObjectPtr obj;
    SQUnsignedInteger refs = 0;
};

using SQRefTable = std::unordered_map<SQRefCounted *, SQRefEntry, std::hash<SQRefCounted *>, std::equal_to<SQRefCounted *>,
                                      SQAllocator<std::pair<SQRefCounted *const, SQRefEntry>>>;

struct SQSharedState : SQAllocated {
    SQSharedState();
    ~SQSharedState();
    // Small tables (SQTable::Create); first, so that it outlives every table the members hold.
    SQBlockPool _smalltables;
    // Outers, small closures and small instances (SQOuter::Create, SQClosure::Create,
    // SQInstance::Create), for the same reason.
    SQBlockPool _outers;
    SQBlockPool _smallclosures;
    SQBlockPool _smallinstances;
    void Init();
    // Releases every object, running every remaining release hook.
    void Close();

    SQChar *GetScratchPad(SQInteger size);
    SQInteger GetMetaMethodIdxByName(const SQObjectPtr &name);
    // Frees every collectable that no root reaches; returns how many were freed.
    SQInteger CollectGarbage(SQVM *vm);
    void FindUnreachable(sqvector<SQCollectable *> &garbage);
    // Takes the objects only cycles keep alive out of the collector's hands: an array of them,
    // newest first, or null when there are none.
    SQObjectPtr ResurrectUnreachable();

    void AddRef(SQObject &obj);
    bool Release(SQObject &obj);
    SQUnsignedInteger GetRefCount(SQObject &obj);

    SQStringTable *_stringtable;
    SQObjectPtrVec _metamethods;
    SQObjectPtr _metamethodsmap;
    SQObjectPtr _registry;
    SQObjectPtr _consts;
    SQObjectPtr _constructoridx;
    SQObjectPtr _outofmemory;  // the error of a failed allocation, made before it is needed
    SQCollectable *_gc_chain = nullptr;
    SQObjectPtr _root_vm;
    SQRefTable _refs_table;

    SQObjectPtr _table_default_delegate;
    SQObjectPtr _array_default_delegate;
    SQObjectPtr _string_default_delegate;
    SQObjectPtr _number_default_delegate;
    SQObjectPtr _generator_default_delegate;
    SQObjectPtr _closure_default_delegate;
    SQObjectPtr _thread_default_delegate;
    SQObjectPtr _class_default_delegate;
    SQObjectPtr _instance_default_delegate;
    SQObjectPtr _weakref_default_delegate;

    SQCOMPILERERROR _compilererrorhandler = nullptr;
    SQPRINTFUNCTION _printfunc = nullptr;
    SQPRINTFUNCTION _errorfunc = nullptr;
    bool _debuginfo = false;
    bool _notifyallexceptions = false;
    // sq_setstopflag's flag; never null.
    const std::atomic<bool> *_stopflag = &_neverstop;
    static const std::atomic<bool> _neverstop;
    static const std::atomic<bool> _alwaysraised;
    // sq_setstopletsin: a call from the host, with no script running, starts though the flag is up.
    bool _stopletsin = false;
    // Fused opcodes and the compiler's target-register shortcuts (sq_setshortcuts); off, the
    // compiler and the closure reader give the plain instruction stream.
    bool _shortcuts = true;
    // Set from the start of sq_close: strings that die then are freed with the string table.
    bool _closing = false;

private:
    sqvector<SQChar> _scratchpad;
};

#define _ss(vm) ((vm)->_sharedstate)
#define SQSTR(ss, s) SQObjectPtr(SQString::Create(ss, s, -1))
