/*
 * Defines one atomic counter per work kind, in counting builds only.
 */
#include "core/work_count.h"

#if ZE_WORK_COUNTS
std::atomic<u64> g_workCounts[WorkKindCount];
#endif
