// Work counts: the steps a piece of code takes where a careless change would
// make its cost grow with the square of its input (bytes scanned again, list
// nodes searched, handles walked). A test runs the code at two sizes and
// compares the counts, a ratio that is the same on any machine where a ratio
// of times is not. The counts exist in builds made with ZE_WORK_COUNTS (the
// test build); elsewhere CountWork compiles to nothing.
#pragma once

#include "core/types.h"

#if ZE_WORK_COUNTS
#include <atomic>
#endif

enum zWorkKind : u32 {
    WorkListSearch,    // zList nodes visited by Find and index access
    WorkMarkupScan,    // bytes and entries the ZML reader looks at: quoted text, the name table, #append's index
    WorkSceneSearch,   // scene items visited by walks, ordered inserts, sorts, uid probes and alive checks
    WorkScriptHandles, // script handles visited by invalidations
    WorkVorbisOpens,   // Ogg headers handed to the Vorbis decoder, which may walk them for seconds
    WorkKindCount
};

#if ZE_WORK_COUNTS
extern std::atomic<u64> g_workCounts[WorkKindCount];
inline void CountWork(zWorkKind kind, u64 steps) { g_workCounts[kind].fetch_add(steps, std::memory_order_relaxed); }
inline u64 GetWorkCount(zWorkKind kind) { return g_workCounts[kind].load(std::memory_order_relaxed); }
#else
inline void CountWork(zWorkKind, u64) {}
inline u64 GetWorkCount(zWorkKind) { return 0; }
#endif
