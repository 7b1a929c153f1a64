// What building a string costs, counted in allocations: a concatenation makes the one string it
// gives and no string for a number's text. The allocations of a run are counted with the
// allocator's failure switch (sq_vm_failallocationsafter): the fewest successes that let a fresh
// VM compile and run the script. Each case runs its loop twice as many times in a second script;
// the difference, over the added iterations, is what one iteration allocates.
#include <gtest/gtest.h>

#include "squirrel/sqmem.h"
#include "squirrel/squirrel.h"

#include <cstring>
#include <string>

namespace {

void Quiet(HSQUIRRELVM, const SQChar *, ...) {}

// Whether a fresh VM compiles and runs source when the allocator grants successes allocations.
bool RunsWith(const std::string &source, SQInteger successes) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, Quiet, Quiet);
    sq_vm_failallocationsafter(successes);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), (SQInteger)source.size(), "count", SQFalse));
    if (ok) {
        sq_pushroottable(v);
        ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    }
    sq_vm_failallocationsafter(-1);
    sq_close(v);
    return ok;
}

SQInteger AllocationsToRun(const std::string &source) {
    SQInteger high = 1024;
    while (!RunsWith(source, high)) high *= 2;
    SQInteger low = 0;  // fails with low successes (or low is 0)
    while (low + 1 < high) {
        SQInteger mid = low + (high - low) / 2;
        if (RunsWith(source, mid))
            high = mid;
        else
            low = mid;
    }
    return high;
}

// A loop over iterations fresh values of i (never seen before, so every result is a new string)
// running body; x is a local holding a string.
std::string Loop(const char *body, int iterations) {
    return "local x = \"\"; local keep = [];\n"
           "for (local i = 100000; i < " +
           std::to_string(100000 + iterations) + "; i++) {\n" + body + "\n}\n";
}

// Allocations per iteration of body, measured over iterations added iterations.
double AllocationsPerIteration(const char *body, int iterations = 1000) {
    SQInteger once = AllocationsToRun(Loop(body, iterations));
    SQInteger twice = AllocationsToRun(Loop(body, 2 * iterations));
    return double(twice - once) / iterations;
}

struct Case {
    const char *body;
    double most;  // allocations one iteration may make
};

}  // namespace

TEST(StringBuilding, ANumberJoinedToAStringMakesNoStringOfItsOwn) {
    // One new string per iteration; 1.1 leaves room for the string table's growth.
    const Case cases[] = {
        {"x = \"k\" + i;", 1.1},
        {"x = i + \"k\";", 1.1},
        {"x = \"k\" + (i * 0.5);", 1.1},
        {"x = \"\" + -i;", 1.1},
        {"x = \"k\"; x += i;", 1.1},
        {"x = i.tostring();", 1.1},
    };
    for (const Case &c : cases) EXPECT_LE(AllocationsPerIteration(c.body), c.most) << c.body;
}

TEST(StringBuilding, AChainFromAStringMakesOneString) {
    const Case cases[] = {
        {"x = \"k\" + i + \"_\" + (i % 97);", 1.1},
        {"x = \"k\" + i + \"_\" + i + \"_\" + i + \"_\" + i + \"_\" + i;", 1.1},
        {"x = \"[\" + i + \"]\" + 0.5 + true;", 1.1},
        // Two strings: the chain's and the sum's.
        {"x = \"k\"; x += \"_\" + i + \"_\" + i;", 2.1},
        // Two strings: the first sum's (a string on its right only) and the chain's after it.
        {"local y = i; x = y + \"_\" + i + \"_\" + i;", 2.1},
        // Past one join's operands: one string per group of operands.
        {"x = \"\" + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i;", 2.1},
    };
    for (const Case &c : cases) EXPECT_LE(AllocationsPerIteration(c.body), c.most) << c.body;
}
