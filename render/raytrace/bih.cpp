/*
 * Builds a bounding interval hierarchy over primitive boxes and walks rays through it. Build pads
 * the union of the boxes into a root box and fills an index array. Subdivide then partitions that
 * array in place at the midpoint of each node's longest axis and stores the sides' clip planes,
 * taking nodes in pairs from NewPair's blocks. Traverse walks near child first with an explicit
 * stack and hands leaves to the derived IntersectLeaf, whose hits shorten the walk.
 */
#include "render/raytrace/bih.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "core/bounds.h"
#include "core/log.h"
#include "core/stopwatch.h"
#include "render/raytrace/ray_hit.h"
#include "render/raytrace/ray_math.h"

zBIH::~zBIH() {
    Clear();
}

// Dropping the blocks frees every node at once, so the root pointer is reset with them.
void zBIH::Clear() {
    m_nodeBlocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_root = nullptr;
    m_indices.Free();
    m_nodeCount = 0;
    m_leafCount = 0;
    m_depth = 0;
}

bool zBIH::Build(u32 count, const zVector* boxes) {
    // Only the tree: derived trees build their own records before this.
    zBIH::Clear();
    GetLog() << "Building bounding interval hierarchy BIH...\n";
    zStopwatch watch;
    watch.Start();
    // With no primitives the root stays null, so Traverse returns at once with no hit.
    if (count == 0) {
        m_rootMin = m_rootMax = zVector(0.0f, 0.0f, 0.0f);
        GetLog() << "Done in " << watch.GetElapsedMs() << "ms. 0 nodes, 0 leaves, depth = 0\n";
        return true;
    }
    if (!m_indices.Allocate(count)) {
        GetLog() << "[!] Failed to allocate BIH indice array.\n";
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        m_indices[i] = i;

    // Primitive 0's minimum and maximum seed the bounds; the loop adds the rest.
    zVector lo = boxes[0], hi = boxes[1];
    for (u32 i = 1; i < count; ++i) {
        lo = lo.Min(boxes[2 * i]);
        hi = hi.Max(boxes[2 * i + 1]);
    }
    // The margin moves the root box outward, so primitives lying on its faces no longer touch
    // them.
    const zVector margin(BIHClipMargin, BIHClipMargin, BIHClipMargin);
    m_rootMin = lo.Sub(margin);
    m_rootMax = hi.Add(margin);

    m_nodeCount = 1;
    m_leafCount = 0;
    m_depth = 0;
    // About two nodes per leaf's worth of primitives fill the first block.
    m_blockSize = std::max(64u, count / std::max(1u, m_leafLimit) * 4 + 2);
    // The root is the first node of a pair whose second slot stays unused, hence the node count of
    // 1. With 1000 primitives and leaf limit 8, the first block holds max(64, 125 * 4 + 2) = 502
    // nodes.
    m_root = NewPair();
    if (!m_root) {
        GetLog() << "[!] Failed to allocate BIH root node.\n";
        zBIH::Clear();
        return false;
    }
    // Subdivide reorders m_indices in place and leaves point into it, so the array lives as long
    // as the tree.
    if (!Subdivide(*m_root, m_rootMin, m_rootMax, m_indices.Get(), count, 0, boxes)) {
        zBIH::Clear();
        return false;
    }
    GetLog() << "Done in " << watch.GetElapsedMs() << "ms. " << m_nodeCount << " nodes, " << m_leafCount
             << " leaves, depth = " << m_depth << "\n";
    return true;
}

zBIHNode* zBIH::NewPair() {
    // Every block has the even size set in Build and pairs step by two, so a pair fits whole or a
    // new block starts.
    if (m_nodeBlocks.empty() || m_blockUsed + 2 > m_blockSize) {
        std::unique_ptr<zLargeArray<zBIHNode>> block(new (std::nothrow) zLargeArray<zBIHNode>);
        if (!block || !block->Allocate(m_blockSize)) return nullptr;
        // push_back may throw; catching it keeps failure a null return, and the unique_ptr frees
        // the unused block.
        try {
            m_nodeBlocks.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_blockUsed = 0;
    }
    zBIHNode* pair = &(*m_nodeBlocks.back())[m_blockUsed];
    m_blockUsed += 2;
    pair[0] = pair[1] = zBIHNode();
    return pair;
}

void zBIH::MakeLeaf(zBIHNode& node, u32* indices, u32 count, u32 depth) {
    node.kind = BIHNodeLeaf;
    node.indices = indices;
    node.count = count;
    ++m_leafCount;
    m_depth = std::max(m_depth, depth);
}

bool zBIH::Subdivide(zBIHNode& node, zVector boxMin, zVector boxMax, u32* indices, u32 count, u32 depth,
                     const zVector* boxes) {
    if (count <= m_leafLimit || depth >= BIHMaxDepth) {
        MakeLeaf(node, indices, count, depth);
        return true;
    }
    const zVector extent = boxMax.Sub(boxMin);
    u32 axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > RayAxis(extent, axis)) axis = 2;
    const f32 split = (RayAxis(boxMin, axis) + RayAxis(boxMax, axis)) * 0.5f;

    // Centres above the plane go to the end; each side's bound on the axis
    // is found as its primitives are sorted (the order changes at most the
    // sign of a zero bound, which the margin takes away).
    u32 left = 0, right = count;
    f32 leftMax = -FLT_MAX, rightMin = FLT_MAX;
    // Partitions in place. With centres 1, 5, 2 and split 3, the first stays (left 1), the second
    // swaps with the last (right 2), and the swapped-in one, tested at the same place, stays (left
    // 2).
    while (left < right) {
        const u32 index = indices[left];
        const f32 low = RayAxis(boxes[2 * index], axis), high = RayAxis(boxes[2 * index + 1], axis);
        if ((low + high) * 0.5f > split) {
            rightMin = std::min(rightMin, low);
            std::swap(indices[left], indices[--right]);
        } else {
            leftMax = std::max(leftMax, high);
            ++left;
        }
    }

    node.children = NewPair();
    if (!node.children) {
        GetLog() << "[!] Failed to allocate BIH node children.\n";
        return false;
    }
    m_nodeCount += 2;
    node.kind = u8(axis);
    // An empty side clips everything away.
    node.leftClip = left > 0 ? leftMax + BIHClipMargin : -FLT_MAX;
    node.rightClip = left < count ? rightMin - BIHClipMargin : FLT_MAX;

    // Each child's box is its half of the parent's box at the split, whatever its primitives'
    // extents; only the clips follow the primitives.
    zVector leftMax3 = boxMax, rightMin3 = boxMin;
    SetRayAxis(leftMax3, axis, split);
    SetRayAxis(rightMin3, axis, split);
    return Subdivide(node.children[0], boxMin, leftMax3, indices, left, depth + 1, boxes) &&
           Subdivide(node.children[1], rightMin3, boxMax, indices + left, count - left, depth + 1, boxes);
}

void zBIH::Traverse(zBIHTraversal& frame, const zVector& origin, const zVector& direction, f32 maxDistance,
                    void* user) {
    // The results are reset first, so a reused frame reports no hit when the tree is empty or the
    // ray misses the root box.
    frame.hitDistance = -1.0f;
    frame.stackCount = 0;
    frame.steps = 0;
    frame.found = 0;
    if (!m_root) return;
    f32 tnear, tfar;
    if (!RayBoxRange(m_rootMin, m_rootMax, origin, direction, tnear, tfar)) return;
    if (maxDistance > 0.0f) {
        if (tnear >= maxDistance) return;
        tfar = std::min(tfar, maxDistance);
    }
    frame.origin = origin;
    frame.direction = direction;

    const zBIHNode* node = m_root;
    for (;;) {
        bool leave = false;
        if (frame.found) {
            // Nothing beyond the hit can replace it: the far end of the walk comes in.
            leave = frame.hitDistance <= tnear || frame.searchMode == RaySearchAny;
            tfar = std::min(tfar, frame.hitDistance);
        }
        if (!leave && node->kind != BIHNodeLeaf) {
            const u32 axis = node->kind;
            const f32 d = RayAxis(direction, axis), o = RayAxis(origin, axis);
            const zBIHNode* leftChild = &node->children[0];
            const zBIHNode* rightChild = &node->children[1];
            ++frame.steps;
            // A ray parallel to the split axis keeps one coordinate. Below leftClip it needs the
            // left child, and above rightClip the right. In the overlap of the two it needs both,
            // with the right stacked, and in the gap between them it needs neither.
            if (d == 0.0f) {
                if (o < node->leftClip) {
                    if (o > node->rightClip && frame.stackCount < BIHMaxDepth)
                        frame.stack[frame.stackCount++] = {rightChild, tnear, tfar};
                    node = leftChild;
                    continue;
                }
                if (o > node->rightClip) {
                    node = rightChild;
                    continue;
                }
                leave = true;
            } else {
                const f32 tL = (node->leftClip - o) / d, tR = (node->rightClip - o) / d;
                const zBIHNode* nearChild = d > 0.0f ? leftChild : rightChild;
                const zBIHNode* farChild = d > 0.0f ? rightChild : leftChild;
                const f32 tn = d > 0.0f ? tL : tR; // where the near child ends
                const f32 tf = d > 0.0f ? tR : tL; // where the far child starts
                // Here the near child ends before the interval begins, so only the far one can be
                // reached, and only if it starts within tfar. Otherwise, with d > 0, tnear 0, tfar
                // 10, tL 4 and tR 3, the far child is stacked with [3, 10] and the near one walked
                // on [0, 4].
                if (tn <= tnear) {
                    if (tfar < tf) {
                        leave = true;
                    } else {
                        tnear = std::max(tnear, tf);
                        node = farChild;
                        continue;
                    }
                } else {
                    if (tf < tfar && frame.stackCount < BIHMaxDepth)
                        frame.stack[frame.stackCount++] = {farChild, std::max(tnear, tf), tfar};
                    tfar = std::min(tfar, tn);
                    node = nearChild;
                    continue;
                }
            }
        } else if (!leave) {
            // IntersectLeaf may set frame.found and hitDistance, which the next pass uses to cut
            // the popped intervals.
            IntersectLeaf(*node, tnear, tfar, frame, user);
        }
        // Popped entries carry their own interval, narrowed again by any hit at the loop's top.
        if (frame.stackCount == 0) return;
        const zBIHTraversal::Entry& entry = frame.stack[--frame.stackCount];
        node = entry.node;
        tnear = entry.tnear;
        tfar = entry.tfar;
    }
}
