/*
 * Tests the bounding interval hierarchy's build and traversal, the large-page table allocator, and
 * the fast ray-box slab test. Primitive boxes are passed to Build as one flat array of min/max
 * corner pairs. RecordingBIH replaces the leaf intersection, so each traversal leaves a list of
 * the leaves it reached with their ray intervals, and it can fake a hit to test early exits. Most
 * traversal tests use NineBoxes, which splits once on x into a left leaf of five boxes and a right
 * leaf of four.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/bounds.h"
#include "core/random.h"
#include "markup/block_allocator.h"
#include "render/raytrace/bih.h"
#include "render/raytrace/large_array.h"
#include "render/raytrace/ray_hit.h"
#include "render/raytrace/ray_math.h"
#include "tests/support/log_capture.h"

namespace {

// One IntersectLeaf call: the leaf node reached and the ray's parameter interval clipped to it.
struct LeafCall {
    const zBIHNode* leaf;
    f32 tnear;
    f32 tfar;
};

// Records the leaves a ray reaches; optionally reports a hit at a distance.
struct RecordingBIH : zBIH {
    // Appended in visiting order, so tests can check near-to-far ordering; tests clear it between
    // walks on the same tree.
    std::vector<LeafCall> calls;
    // Values at or below zero report no hit; a positive value marks the frame as found at that ray
    // distance.
    f32 hitAt = -1.0f;
    void IntersectLeaf(const zBIHNode& leaf, f32 tnear, f32 tfar, zBIHTraversal& frame, void*) override {
        calls.push_back({&leaf, tnear, tfar});
        if (hitAt > 0.0f) {
            frame.found = 1;
            frame.hitDistance = hitAt;
        }
    }
};

// Flattens each (min, max) pair into two consecutive vectors, so the primitive count is half the
// vector's size.
std::vector<zVector> Boxes(const std::vector<std::pair<zVector, zVector>>& pairs) {
    std::vector<zVector> boxes;
    for (const auto& pair : pairs) {
        boxes.push_back(pair.first);
        boxes.push_back(pair.second);
    }
    return boxes;
}

// Boxes [i, i + 0.5] x [0, 1] x [0, 1], i = 0..8.
std::vector<zVector> NineBoxes() {
    std::vector<std::pair<zVector, zVector>> pairs;
    for (int i = 0; i < 9; ++i)
        pairs.push_back({zVector(f32(i), 0, 0), zVector(f32(i) + 0.5f, 1, 1)});
    return Boxes(pairs);
}

std::vector<zVector> IdenticalBoxes(u32 count) {
    return Boxes(std::vector<std::pair<zVector, zVector>>(count, {zVector(0, 0, 0), zVector(1, 1, 1)}));
}

// With the default max of -1, these tests see no distance limit: the far leaf's tfar reaches the
// root box's exit.
void Walk(RecordingBIH& tree, const zVector& origin, const zVector& direction, f32 max = -1.0f,
          u8 mode = RaySearchNearest) {
    zBIHTraversal frame;
    frame.searchMode = mode;
    tree.Traverse(frame, origin, direction, max, nullptr);
}

// Leaf limit, nodes, leaves and depth per case; every interior node has two children, so nodes = 2
// x leaves - 1, e.g. 2 x 65 - 1 = 129.
TEST(BIHBuild, NodeLeafAndDepthCounts) {
    struct Case {
        const char* name;
        std::vector<zVector> boxes;
        u32 leafLimit;
        u32 nodes, leaves, depth;
    };
    const std::vector<Case> cases = {
        {"three boxes under the limit", IdenticalBoxes(3), 3, 1, 1, 0},
        {"nine boxes split once", NineBoxes(), 8, 3, 2, 1},
        // Identical boxes never separate: one empty child per level to the limit.
        {"ten identical boxes", IdenticalBoxes(10), 8, 129, 65, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RecordingBIH tree;
        tree.SetLeafLimit(c.leafLimit);
        ASSERT_TRUE(tree.Build(u32(c.boxes.size() / 2), c.boxes.data()));
        EXPECT_EQ(tree.GetNodeCount(), c.nodes);
        EXPECT_EQ(tree.GetLeafCount(), c.leaves);
        EXPECT_EQ(tree.GetDepth(), c.depth);
        // rfind at position 0 only matches at the start, so this checks that the log begins with
        // the build line.
        EXPECT_EQ(log.Text().rfind("Building bounding interval hierarchy BIH...\nDone in ", 0), 0u)
            << log.Text();
        const std::string tail = std::to_string(c.nodes) + " nodes, " + std::to_string(c.leaves) +
                                 " leaves, depth = " + std::to_string(c.depth) + "\n";
        EXPECT_NE(log.Text().find(tail), std::string::npos) << log.Text();
    }
}

// The union is [0, 8.5] x [0, 1] x [0, 1], widened by 0.0001 on each side. Boxes 0 to 4 go left,
// and their largest max x, 4.5, becomes leftClip 4.5001. Boxes 5 to 8 go right, and their smallest
// min x, 5, becomes rightClip 4.9999.
TEST(BIHBuild, RootBoxIsTheUnionWidenedAndClipsBoundEachSide) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = NineBoxes();
    ASSERT_TRUE(tree.Build(9, boxes.data()));
    EXPECT_FLOAT_EQ(tree.GetRootMin().x, -0.0001f);
    EXPECT_FLOAT_EQ(tree.GetRootMin().y, -0.0001f);
    EXPECT_FLOAT_EQ(tree.GetRootMax().x, 8.5001f);
    EXPECT_FLOAT_EQ(tree.GetRootMax().z, 1.0001f);
    const zBIHNode* root = tree.GetRoot();
    ASSERT_EQ(root->kind, 0);
    EXPECT_FLOAT_EQ(root->leftClip, 4.5001f);
    EXPECT_FLOAT_EQ(root->rightClip, 4.9999f);
    EXPECT_EQ(root->children[0].count, 5u);
    EXPECT_EQ(root->children[1].count, 4u);
}

// An empty build still succeeds; it leaves a null root, and the walk must then call no leaf.
TEST(BIHBuild, NoPrimitivesIsAnEmptyTreeThatEveryRayMisses) {
    RecordingBIH tree;
    EXPECT_TRUE(tree.Build(0, nullptr));
    EXPECT_EQ(tree.GetRoot(), nullptr);
    Walk(tree, zVector(0, 0, -1), zVector(0, 0, 1));
    EXPECT_TRUE(tree.calls.empty());
}

TEST(BIHTraverse, RayMissingTheRootBoxReachesNoLeaf) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = NineBoxes();
    ASSERT_TRUE(tree.Build(9, boxes.data()));
    zBIHTraversal frame;
    // At y = 5 the ray passes above the root box's y range of [-0.0001, 1.0001], so the frame's
    // hitDistance is left at -1.
    tree.Traverse(frame, zVector(-1, 5, 0.5f), zVector(1, 0, 0), -1.0f, nullptr);
    EXPECT_TRUE(tree.calls.empty());
    EXPECT_EQ(frame.hitDistance, -1.0f);
}

TEST(BIHTraverse, LeavesComeNearFirstWithOrderedIntervals) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = NineBoxes();
    ASSERT_TRUE(tree.Build(9, boxes.data()));
    const zBIHNode* root = tree.GetRoot();

    // From x = -1 along +x, t = x + 1: the left leaf spans t from 0.9999 (root min) to 5.5001
    // (leftClip), and the right from 5.9999 (rightClip) to 9.5001 (root max).
    Walk(tree, zVector(-1, 0.5f, 0.5f), zVector(1, 0, 0));
    ASSERT_EQ(tree.calls.size(), 2u);
    EXPECT_EQ(tree.calls[0].leaf, &root->children[0]);
    EXPECT_EQ(tree.calls[1].leaf, &root->children[1]);
    EXPECT_NEAR(tree.calls[0].tnear, 0.9999f, 1e-5);
    EXPECT_NEAR(tree.calls[0].tfar, 5.5001f, 1e-5);
    EXPECT_NEAR(tree.calls[1].tnear, 5.9999f, 1e-5);
    EXPECT_NEAR(tree.calls[1].tfar, 9.5001f, 1e-5);

    // The reversed ray sees the right leaf first.
    tree.calls.clear();
    Walk(tree, zVector(10, 0.5f, 0.5f), zVector(-1, 0, 0));
    ASSERT_EQ(tree.calls.size(), 2u);
    EXPECT_EQ(tree.calls[0].leaf, &root->children[1]);
    EXPECT_EQ(tree.calls[1].leaf, &root->children[0]);
    EXPECT_LE(tree.calls[0].tfar, tree.calls[1].tnear);
}

TEST(BIHTraverse, MaximumDistanceStopsBeforeTheFarLeaf) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = NineBoxes();
    ASSERT_TRUE(tree.Build(9, boxes.data()));
    // The limit cuts the left leaf's interval to [0.9999, 2.0], and the right leaf's entry at
    // 5.9999 lies past it.
    Walk(tree, zVector(-1, 0.5f, 0.5f), zVector(1, 0, 0), 2.0f);
    ASSERT_EQ(tree.calls.size(), 1u);
    EXPECT_EQ(tree.calls[0].leaf, &tree.GetRoot()->children[0]);
    EXPECT_FLOAT_EQ(tree.calls[0].tfar, 2.0f);
    // Starting beyond the limit: nothing.
    tree.calls.clear();
    // From x = -5 the root box is entered at t = 4.9999, already past 2.0.
    Walk(tree, zVector(-5, 0.5f, 0.5f), zVector(1, 0, 0), 2.0f);
    EXPECT_TRUE(tree.calls.empty());
}

TEST(BIHTraverse, ParallelRayInTheGapVisitsNeitherChild) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = NineBoxes();
    ASSERT_TRUE(tree.Build(9, boxes.data()));
    // A ray parallel to the split axis with x = 4.7 lies between leftClip 4.5001 and rightClip
    // 4.9999, inside neither child's slab.
    Walk(tree, zVector(4.7f, -1, 0.5f), zVector(0, 1, 0));
    EXPECT_TRUE(tree.calls.empty());
    // Inside a side it reaches that side only.
    Walk(tree, zVector(4.2f, -1, 0.5f), zVector(0, 1, 0));
    // The first walk recorded nothing, so this size counts only the second walk.
    ASSERT_EQ(tree.calls.size(), 1u);
    EXPECT_EQ(tree.calls[0].leaf, &tree.GetRoot()->children[0]);
}

TEST(BIHTraverse, AHitSkipsLaterNodes) {
    struct Case {
        const char* name;
        u8 mode;
        f32 hitAt;
        size_t leaves;
    };
    // On the +x ray the far (right) leaf is entered at t = 5.9999. A nearest hit at 3 lies before
    // it, so that leaf is skipped; one at 7 lies beyond it, so the leaf is still visited.
    const Case cases[] = {
        {"any hit ends the walk", RaySearchAny, 50.0f, 1},
        {"a nearest hit before the far leaf skips it", RaySearchNearest, 3.0f, 1},
        {"a nearest hit beyond the far leaf's entry keeps it", RaySearchNearest, 7.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBIH tree;
        const std::vector<zVector> boxes = NineBoxes();
        ASSERT_TRUE(tree.Build(9, boxes.data()));
        tree.hitAt = c.hitAt;
        Walk(tree, zVector(-1, 0.5f, 0.5f), zVector(1, 0, 0), -1.0f, c.mode);
        EXPECT_EQ(tree.calls.size(), c.leaves);
    }
}

// Ten identical boxes give a chain 64 nodes deep. Random rays from a fixed seed must each report
// ordered intervals, and at least one ray must reach a leaf.
TEST(BIHTraverse, DegenerateDeepTreeKeepsItsStackInBounds) {
    RecordingBIH tree;
    const std::vector<zVector> boxes = IdenticalBoxes(10);
    ASSERT_TRUE(tree.Build(10, boxes.data()));
    ASSERT_EQ(tree.GetDepth(), 64u);
    SeedRand(7);
    size_t reached = 0;
    for (int i = 0; i < 1000; ++i) {
        zVector origin, direction;
        origin.Randomize(-2.0f, 3.0f);
        direction.Randomize(-1.0f, 1.0f);
        tree.calls.clear();
        Walk(tree, origin, direction.Normalize());
        for (const LeafCall& call : tree.calls)
            EXPECT_LE(call.tnear, call.tfar);
        reached += tree.calls.empty() ? 0 : 1;
    }
    EXPECT_GT(reached, 0u);
}

TEST(LargeArray, AFreedTableOfHugePagesServesTheNextOfItsSize) {
    // Tables from two huge pages up come from the block allocator, which
    // keeps what they give back; smaller ones from the heap.
    const size_t count = 2 * LargePageSize / sizeof(u32) + 1; // three huge pages
    const size_t before = LargePageBytesInUse();
    const u32* first;
    {
        zLargeArray<u32> table;
        ASSERT_TRUE(table.Allocate(count));
        EXPECT_EQ(LargePageBytesInUse(), before + 3 * LargePageSize);
        // Writing the last element touches the third page.
        table[count - 1] = 7;
        first = table.Get();
    }
    EXPECT_EQ(LargePageBytesInUse(), before);
    zLargeArray<u32> again;
    ASSERT_TRUE(again.Allocate(count));
    // The block allocator hands the freed three-page block back for the next table of the same
    // size.
    EXPECT_EQ(again.Get(), first);
    zLargeArray<u32> small;
    ASSERT_TRUE(small.Allocate(16));
    // The 16-element table does not change the large-page count; only the three-page table is
    // counted.
    EXPECT_EQ(LargePageBytesInUse(), before + 3 * LargePageSize);
}

TEST(BIHTraverse, RootSlabTestGivesTheBoxTestsBits) {
    // The walks' slab test against zMinMax's: the same answer and, on a hit,
    // the same bits, through flat axes, signed zeros, NaN and random rays.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const zVector low(-1, -2, 0.5f), high(1, 2, 3);
    struct Case {
        const char* name;
        zVector origin, direction;
    } cases[] = {
        {"from outside", zVector(-5, 0, 1), zVector(1, 0.1f, 0.2f)},
        {"origin inside", zVector(0, 0, 1), zVector(-0.3f, 1, 0.5f)},
        {"behind the ray", zVector(5, 0, 1), zVector(1, 0, 0)},
        {"flat axis within the slab", zVector(-5, 1, 1), zVector(1, 1e-7f, 0)},
        {"flat axis outside the slab", zVector(-5, 3, 1), zVector(1, -1e-6f, 0)},
        {"flat axis on the bound", zVector(-5, 2, 3), zVector(1, 0, 0)},
        {"negative zero step", zVector(-5, 0, 1), zVector(1, -0.0f, -0.0f)},
        {"through an edge", zVector(-2, -3, 1), zVector(1, 1, 0)},
        {"exit at the entry", zVector(-2, 1, 3.5f), zVector(1, 1, -0.5f)},
        {"origin on a face, leaving", zVector(1, 0, 1), zVector(1, 0.5f, 0)},
        {"NaN step", zVector(-5, 0, 1), zVector(1, nan, 0)},
        {"NaN origin", zVector(nan, 0, 1), zVector(1, 0.5f, 0)},
        {"diagonal miss", zVector(-5, 0, 1), zVector(1, 1, 0)},
    };
    // Outputs start at different values (-1 against -2) so that an output left unwritten on a hit
    // shows up. memcmp compares the bits, so it tells +0 from -0 and treats equal NaN bits as
    // equal.
    const auto expectSame = [&](const zVector& origin, const zVector& direction) {
        f32 enter = -1, exit = -1, fastEnter = -2, fastExit = -2;
        const bool hit = zMinMax(low, high).IntersectRayRange(origin, direction, enter, exit);
        ASSERT_EQ(RayBoxRange(low, high, origin, direction, fastEnter, fastExit), hit);
        if (!hit) return;
        EXPECT_EQ(std::memcmp(&enter, &fastEnter, sizeof(f32)), 0) << enter << " " << fastEnter;
        EXPECT_EQ(std::memcmp(&exit, &fastExit, sizeof(f32)), 0) << exit << " " << fastExit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.origin, c.direction);
    }
    SeedRand(11);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        zVector origin, direction;
        origin.Randomize(-4.0f, 4.0f);
        direction.Randomize(-1.0f, 1.0f);
        // Some rays along an axis or two.
        if (i % 4 == 1) direction.x = 0.0f;
        if (i % 8 == 2) direction.y = direction.z = 0.0f;
        expectSame(origin, direction);
    }
}

} // namespace
