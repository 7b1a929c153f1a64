#include "render/raytrace/geometry_trees.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// An eight-lane leaf test, compiled for AVX2 and chosen where the CPU has it.
#define ZE_WIDE_LEAF_TEST 1
#endif

#include "core/bounds.h"
#include "core/log.h"
#include "core/stopwatch.h"
#include "render/material.h"
#include "render/raytrace/ray_hit.h"
#include "render/raytrace/ray_math.h"

namespace {

constexpr f32 InsideTolerance = -0.000001f;

bool IsDoubleSided(const zGeometry* geometry, u32 materialIndex) {
    const zMaterial* material = geometry->GetMaterial(materialIndex);
    return material && (material->GetFlags() & MaterialFlagDoubleSided);
}

void RecordHit(zRayHit& hit, zGeometry* geometry, u32 polygon, f32 distance, u32 fanTriangle, f32 w1, f32 w2,
               bool backFace) {
    hit.found = 1;
    hit.polygon = i32(polygon);
    hit.distance = distance;
    hit.fanTriangle = fanTriangle;
    hit.w1 = w1;
    hit.w2 = w2;
    hit.w0 = 1.0f - w1 - w2;
    hit.geometry = geometry;
    hit.backFace = backFace ? 1 : 0;
}

u32 DominantAxis(const zVector& n) {
    const f32 x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    if (x >= y && x >= z) return 0;
    if (y >= z) return 1;
    return 2;
}

// The walk's tree: binned surface-area splits over the fan triangles.
constexpr u32 SplitBins = 16;
constexpr u32 LeafMostLanes = 8;
constexpr u32 SmallRun = 256;
constexpr u32 BoxMostDepth = BIHMaxDepth - 1; // of binary splits: it bounds the walk's stack

// Four floats of which the build uses three (x, y, z).
#if defined(__SSE2__)
using Quad = __m128;
inline Quad QuadLoad(const f32* p) {
    return _mm_loadu_ps(p);
}
inline Quad QuadSet(f32 value) {
    return _mm_set1_ps(value);
}
inline Quad QuadMin(Quad a, Quad b) {
    return _mm_min_ps(a, b);
}
inline Quad QuadMax(Quad a, Quad b) {
    return _mm_max_ps(a, b);
}
inline Quad QuadAdd(Quad a, Quad b) {
    return _mm_add_ps(a, b);
}
inline Quad QuadSub(Quad a, Quad b) {
    return _mm_sub_ps(a, b);
}
inline Quad QuadMul(Quad a, Quad b) {
    return _mm_mul_ps(a, b);
}
inline void QuadStore(f32* p, Quad a) {
    _mm_storeu_ps(p, a);
}
#else
struct Quad {
    f32 v[4];
};
inline Quad QuadLoad(const f32* p) {
    return {{p[0], p[1], p[2], 0.0f}};
}
inline Quad QuadSet(f32 value) {
    return {{value, value, value, value}};
}
template <typename Op> inline Quad QuadEach(Quad a, Quad b, Op op) {
    return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
// As the SSE instructions: the second operand when either is NaN.
inline Quad QuadMin(Quad a, Quad b) {
    return QuadEach(a, b, [](f32 x, f32 y) { return x < y ? x : y; });
}
inline Quad QuadMax(Quad a, Quad b) {
    return QuadEach(a, b, [](f32 x, f32 y) { return x > y ? x : y; });
}
inline Quad QuadAdd(Quad a, Quad b) {
    return QuadEach(a, b, [](f32 x, f32 y) { return x + y; });
}
inline Quad QuadSub(Quad a, Quad b) {
    return QuadEach(a, b, [](f32 x, f32 y) { return x - y; });
}
inline Quad QuadMul(Quad a, Quad b) {
    return QuadEach(a, b, [](f32 x, f32 y) { return x * y; });
}
inline void QuadStore(f32* p, Quad a) {
    std::copy(a.v, a.v + 4, p);
}
#endif

struct SplitBox {
    Quad lo = QuadSet(FLT_MAX);
    Quad hi = QuadSet(-FLT_MAX);

    void Grow(const SplitBox& other) {
        lo = QuadMin(lo, other.lo);
        hi = QuadMax(hi, other.hi);
    }
    void Grow(Quad point) {
        lo = QuadMin(lo, point);
        hi = QuadMax(hi, point);
    }
    void Get(f32 low[4], f32 high[4]) const {
        QuadStore(low, lo);
        QuadStore(high, hi);
    }
    f32 HalfArea() const {
        f32 e[4];
        QuadStore(e, QuadSub(hi, lo));
        return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
    }
};

// A fan triangle as the build moves it: its box (each corner read as four
// floats, the id beside it the unused fourth), its primitive and which fan
// triangle of the polygon it is.
struct BuildRef {
    f32 lo[3];
    u32 primitive;
    f32 hi[3];
    u32 fan;

    Quad Low() const { return QuadLoad(lo); }
    Quad High() const { return QuadLoad(hi); }
    // The centre, doubled: the build only compares centres.
    Quad Centre() const { return QuadAdd(Low(), High()); }
};

// A run of refs with its bounds and, once split, how it parts (left 0: a leaf).
struct SplitRun {
    u32 begin = 0;
    u32 count = 0;
    u32 depth = 0; // of binary splits, which bounds the walk's stack
    SplitBox box;
    u32 left = 0;
    SplitBox sideBox[2];
};

inline f32 Blocks(u32 lanes) {
    return f32((lanes + LaneWidth - 1) / LaneWidth);
}

// The most nodes refs may need (see WalkTreeBuild::nodes).
inline size_t BoxNodesFor(size_t refs) {
    return (refs * 4 + 6) / 7 + 1;
}

// A leaf's run of refs and its lanes.
struct LeafRun {
    u32 begin;
    u32 count;
    u32 firstLane;
};

struct WalkTreeBuild {
    BuildRef* refs;
    // Room for 4/7 of a node per ref: a node of fewer than eight children
    // holds leaves only, two or more, and one of eight holds a node or more
    // and leaves beside; each leaf holds a ref or more.
    zBoxNode* nodes;
    u32 nodeCount;
    size_t nodeRoom;
    LeafRun* leaves; // room for one per ref
    u32 leafCount;
    u32 lanes; // handed out, whole blocks

    // Parts the run by the cheapest plane of the bins on the three axes, left
    // run first; leaves it whole when that costs no more. A side costs its
    // area times its blocks: a block's lanes are tested at once.
    void Split(SplitRun& run) const {
        run.left = 0;
        if (run.count <= 1 || run.depth >= BoxMostDepth) return;
        // Up to two blocks, a leaf costs no more than any split below (a
        // split's cost is never negative): binning would only confirm it.
        // A NaN area still goes through, as it always compares false.
        const f32 runArea = run.box.HalfArea();
        if (run.count <= LeafMostLanes && Blocks(run.count) <= 2.0f && !std::isnan(runArea)) return;
        // The bins span the run's box, where its centres lie. A small run
        // has fewer bins, on its longest axis only: it is binned often, and
        // its choice matters little.
        f32 low[4], high[4], scale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        run.box.Get(low, high);
        const u32 binCount = std::min(SplitBins, std::max(4u, run.count / 2));
        u32 longest = 0;
        for (u32 k = 1; k < 3; ++k)
            if (high[k] - low[k] > high[longest] - low[longest]) longest = k;
        bool any = false;
        for (u32 k = 0; k < 3; ++k) {
            const f32 extent = high[k] - low[k];
            if (run.count <= SmallRun && k != longest) continue;
            scale[k] = extent > 0.0f ? f32(binCount) * 0.999f / extent : 0.0f;
            any = any || extent > 0.0f;
        }
        if (!any) return;
        const Quad scales = QuadLoad(scale);
        const Quad base = QuadAdd(run.box.lo, run.box.lo); // centres are doubled
        const Quad halfScales = QuadMul(scales, QuadSet(0.5f));
        // The bin of a centre on each axis: the same arithmetic when binning
        // and when parting. A NaN place (from NaN corners) goes to bin 0.
        const auto binsOf = [base, halfScales, binCount](const BuildRef& ref, u32 bin[3]) {
            const Quad place4 = QuadMul(QuadSub(ref.Centre(), base), halfScales);
            const Quad clamped = QuadMin(QuadMax(place4, QuadSet(0.0f)), QuadSet(f32(binCount - 1)));
#if defined(__SSE2__)
            alignas(16) i32 whole[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_cvttps_epi32(clamped));
            for (u32 k = 0; k < 3; ++k)
                bin[k] = u32(whole[k]);
#else
            for (u32 k = 0; k < 3; ++k)
                bin[k] = u32(i32(clamped.v[k]));
#endif
        };
        SplitBox bins[3][SplitBins];
        u32 binRefs[3][SplitBins] = {};
        BuildRef* const first = refs + run.begin;
        for (u32 i = 0; i < run.count; ++i) {
            const BuildRef& ref = first[i];
            u32 bin[3];
            binsOf(ref, bin);
            const Quad lo = ref.Low(), hi = ref.High();
            for (u32 k = 0; k < 3; ++k) {
                if (scale[k] == 0.0f) continue;
                SplitBox& box = bins[k][bin[k]];
                box.lo = QuadMin(box.lo, lo);
                box.hi = QuadMax(box.hi, hi);
                ++binRefs[k][bin[k]];
            }
        }
        f32 bestCost = FLT_MAX;
        u32 bestBin = 0, bestAxis = 0;
        for (u32 k = 0; k < 3; ++k) {
            if (scale[k] == 0.0f) continue;
            f32 rightCost[SplitBins] = {};
            SplitBox sweep;
            u32 sweepCount = 0;
            for (u32 b = binCount - 1; b > 0; --b) {
                sweep.Grow(bins[k][b]);
                sweepCount += binRefs[k][b];
                rightCost[b] = sweepCount > 0 ? sweep.HalfArea() * Blocks(sweepCount) : 0.0f;
            }
            sweep = SplitBox();
            sweepCount = 0;
            for (u32 b = 0; b + 1 < binCount; ++b) {
                sweep.Grow(bins[k][b]);
                sweepCount += binRefs[k][b];
                if (sweepCount == 0 || sweepCount == run.count) continue;
                const f32 cost = sweep.HalfArea() * Blocks(sweepCount) + rightCost[b + 1];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestBin = b;
                    bestAxis = k;
                }
            }
        }
        // A leaf when no plane parts the refs, or when testing them all costs
        // no more than two steps and the two sides.
        if (bestCost == FLT_MAX) return;
        if (run.count <= LeafMostLanes && runArea * Blocks(run.count) <= 2.0f * runArea + bestCost) return;
        for (u32 b = 0; b < binCount; ++b)
            run.sideBox[b <= bestBin ? 0 : 1].Grow(bins[bestAxis][b]);
        BuildRef* middle = std::partition(first, first + run.count, [&](const BuildRef& ref) {
            u32 bin[3];
            binsOf(ref, bin);
            return bin[bestAxis] <= bestBin;
        });
        run.left = u32(middle - first);
    }

    SplitRun Side(const SplitRun& parent, u32 side) const {
        SplitRun run;
        run.begin = side == 0 ? parent.begin : parent.begin + parent.left;
        run.count = side == 0 ? parent.left : parent.count - parent.left;
        run.depth = parent.depth + 1;
        run.box = parent.sideBox[side];
        Split(run);
        return run;
    }

    // Fills node index with the runs that up to three levels of splits of run
    // give, the largest split first, and gives the box of what it holds.
    SplitBox Fill(u32 index, const SplitRun& run) {
        SplitRun runs[BoxChildren];
        u32 runCount = 1;
        runs[0] = run;
        for (;;) {
            u32 widest = BoxChildren;
            for (u32 i = 0; i < runCount; ++i)
                if (runs[i].left > 0 && (widest == BoxChildren || runs[i].count > runs[widest].count))
                    widest = i;
            if (widest == BoxChildren || runCount == BoxChildren) break;
            const SplitRun parent = runs[widest];
            runs[widest] = Side(parent, 0);
            runs[runCount++] = Side(parent, 1);
        }
        zBoxNode node;
        // Child nodes side by side, their own children after them all.
        for (u32 slot = 0; slot < runCount; ++slot) {
            if (runs[slot].left == 0) continue;
            assert(nodeCount < nodeRoom);
            node.child[slot] = nodeCount++;
            node.count[slot] = 0;
        }
        SplitBox whole;
        for (u32 slot = 0; slot < BoxChildren; ++slot) {
            SplitBox box;
            if (slot >= runCount) {
                node.child[slot] = BoxChildLeaf;
                node.count[slot] = 0;
                box.lo = box.hi = QuadSet(FLT_MAX);
            } else if (runs[slot].left > 0) {
                box = Fill(node.child[slot], runs[slot]);
                whole.Grow(box);
            } else {
                node.child[slot] = BoxChildLeaf | lanes;
                node.count[slot] = runs[slot].count;
                leaves[leafCount++] = {runs[slot].begin, runs[slot].count, lanes};
                lanes += (runs[slot].count + LaneWidth - 1) / LaneWidth * LaneWidth;
                f32 low[4], high[4];
                runs[slot].box.Get(low, high);
                // Hits lie within the box up to rounding: the margin keeps them in.
                for (u32 k = 0; k < 3; ++k) {
                    low[k] -= BIHClipMargin + std::fabs(low[k]) * 1e-6f;
                    high[k] += BIHClipMargin + std::fabs(high[k]) * 1e-6f;
                }
                box.lo = QuadLoad(low);
                box.hi = QuadLoad(high);
                whole.Grow(box);
            }
            f32 low[4], high[4];
            box.Get(low, high);
            for (u32 k = 0; k < 3; ++k) {
                node.bounds[k][slot] = low[k];
                node.bounds[3 + k][slot] = high[k];
            }
        }
        nodes[index] = node;
        return whole;
    }
};

} // namespace

// ---- IGeometryBIH ----

IGeometryBIH::~IGeometryBIH() {
    IGeometryBIH::Clear();
}

void IGeometryBIH::Clear() {
    m_boxNodes.Free();
    m_boxNodeCount = 0;
    m_blocks.Free();
    m_laneOrder.Free();
    m_records.Free();
    m_fans.Free();
    m_polygonOf.Free();
    m_geometry = nullptr;
    zBIH::Clear();
}

bool IGeometryBIH::BuildFromGeometry(zGeometry* geometry) {
    Clear();
    m_geometry = geometry;
    const u32 polygonCount = geometry->GetPolygonCount();
    const zPolygon* polygons = geometry->GetPolygons();
    size_t fanTotal = 0;
    for (u32 p = 0; p < polygonCount; ++p)
        fanTotal += polygons[p].cornerCount >= 3 ? polygons[p].cornerCount - 2u : 0u;
    zLargeArray<zVector> boxes;
    if (!boxes.Allocate(size_t(polygonCount) * 2 + 2)) {
        GetLog() << "[!] Failed to allocate volume objects.\n";
        Clear();
        return false;
    }
    geometry->SetKeepMask(geometry->GetKeepMask() | GeometryKeepMesh);
    if (!m_polygonOf.Allocate(size_t(polygonCount) + 1) || !m_records.Allocate(size_t(polygonCount) + 1) ||
        !m_fans.Allocate(fanTotal + 1)) {
        GetLog() << "[!] Failed to allocate point in polygon acceleration array.\n";
        Clear();
        return false;
    }
    geometry->ComputePolygonNormals(true);
    zVector* normals = geometry->GetPolygonNormals();
    const zVector* vertices = geometry->GetVertices();
    u32 primitives = 0, fanUsed = 0;
    for (u32 p = 0; p < polygonCount; ++p) {
        const zPolygon& polygon = polygons[p];
        zPointInPolygon& record = m_records[p];
        record = zPointInPolygon{};
        if (!normals || polygon.cornerCount < 3) continue;
        const zVector n = normals[p].Normalize();
        if (n.Length2() < 0.25f) continue; // no area
        normals[p] = zVector(n.x, n.y, n.z, 0.0f);
        const zVector& q0 = vertices[polygon.bindings[0]];
        record.normal = normals[p];
        record.planeOffset = -n.Dot(q0);
        const u32 k = DominantAxis(n);
        record.axisA = u8((k + 1) % 3);
        record.axisB = u8((k + 2) % 3);
        record.q0a = RayAxis(q0, record.axisA);
        record.q0b = RayAxis(q0, record.axisB);
        record.material = polygon.material;
        const u32 fanCount = polygon.cornerCount - 2u;
        record.firstFan = fanUsed;
        record.fanCount = fanCount;
        fanUsed += fanCount;
        for (u32 i = 1; i <= fanCount; ++i) {
            // The edges from Q0 on the two axes only.
            const zVector& q1 = vertices[polygon.bindings[i]];
            const zVector& q2 = vertices[polygon.bindings[i + 1]];
            const f32 e1a = RayAxis(q1, record.axisA) - record.q0a,
                      e1b = RayAxis(q1, record.axisB) - record.q0b;
            const f32 e2a = RayAxis(q2, record.axisA) - record.q0a,
                      e2b = RayAxis(q2, record.axisB) - record.q0b;
            const f32 det = e1a * e2b - e2a * e1b;
            zFanTriangle& fan = m_fans[record.firstFan + i - 1];
            const f32 inverse = det != 0.0f ? 1.0f / det : 0.0f;
            fan.valid = det != 0.0f && std::isfinite(inverse);
            fan.c[0] = fan.valid ? -e2a * inverse : 0.0f;
            fan.c[1] = fan.valid ? e2b * inverse : 0.0f;
            fan.c[2] = fan.valid ? -e1b * inverse : 0.0f;
            fan.c[3] = fan.valid ? e1a * inverse : 0.0f;
        }
        // As zVector::Min and Max, corner after corner.
        f32 lo[3] = {q0.x, q0.y, q0.z}, hi[3] = {q0.x, q0.y, q0.z};
        for (u32 i = 1; i < polygon.cornerCount; ++i) {
            const zVector& corner = vertices[polygon.bindings[i]];
            const f32 c[3] = {corner.x, corner.y, corner.z};
            for (u32 a = 0; a < 3; ++a) {
                lo[a] = c[a] < lo[a] ? c[a] : lo[a];
                hi[a] = c[a] > hi[a] ? c[a] : hi[a];
            }
        }
        boxes[2 * primitives] = zVector(lo[0], lo[1], lo[2]);
        boxes[2 * primitives + 1] = zVector(hi[0], hi[1], hi[2]);
        m_polygonOf[primitives++] = p;
    }
    if (!Build(primitives, boxes.Get())) {
        Clear();
        return false;
    }
    boxes.Free();
    if (!BuildWalkTree(primitives, fanUsed)) {
        GetLog() << "[!] Failed to allocate BIH box nodes.\n";
        Clear();
        return false;
    }
    return true;
}

// The walk's tree over the fan triangles of the primitives: refs in
// primitive order, split into leaves, then the leaves' lanes filled.
bool IGeometryBIH::BuildWalkTree(u32 primitives, size_t lanes) {
    if (primitives == 0) return true;
    zLargeArray<BuildRef> refs;
    zLargeArray<u32> positionOf;
    zLargeArray<LeafRun> leaves;
    if (!refs.Allocate(lanes) || !positionOf.Allocate(primitives) || !leaves.Allocate(lanes) ||
        !m_boxNodes.Allocate(BoxNodesFor(lanes)))
        return false;
    const zVector* vertices = m_geometry->GetVertices();
    const zPolygon* polygons = m_geometry->GetPolygons();
    SplitRun root;
    root.count = u32(lanes);
    u32 lane = 0;
    for (u32 primitive = 0; primitive < primitives; ++primitive) {
        const zPolygon& polygon = polygons[m_polygonOf[primitive]];
        const zVector& q0 = vertices[polygon.bindings[0]];
        for (u32 fan = 0; fan + 2 < polygon.cornerCount; ++fan) {
            BuildRef& ref = refs[lane++];
            const zVector& q1 = vertices[polygon.bindings[fan + 1]];
            const zVector& q2 = vertices[polygon.bindings[fan + 2]];
            ref.lo[0] = std::min({q0.x, q1.x, q2.x});
            ref.lo[1] = std::min({q0.y, q1.y, q2.y});
            ref.lo[2] = std::min({q0.z, q1.z, q2.z});
            ref.hi[0] = std::max({q0.x, q1.x, q2.x});
            ref.hi[1] = std::max({q0.y, q1.y, q2.y});
            ref.hi[2] = std::max({q0.z, q1.z, q2.z});
            ref.primitive = primitive;
            ref.fan = fan;
            root.box.lo = QuadMin(root.box.lo, ref.Low());
            root.box.hi = QuadMax(root.box.hi, ref.High());
        }
    }
    const u32* indices = GetIndices();
    for (u32 position = 0; position < primitives; ++position)
        positionOf[indices[position]] = position;
    WalkTreeBuild build{refs.Get(), m_boxNodes.Get(), 1, BoxNodesFor(lanes), leaves.Get(), 0, 0};
    build.Split(root);
    build.Fill(0, root);
    m_boxNodeCount = build.nodeCount;
    lane = build.lanes;
    if (!m_blocks.Allocate(lane / LaneWidth) || !m_laneOrder.Allocate(lane)) return false;
    for (u32 leafIndex = 0; leafIndex < build.leafCount; ++leafIndex) {
        const LeafRun& leaf = leaves[leafIndex];
        const u32 padded = (leaf.count + LaneWidth - 1) / LaneWidth * LaneWidth;
        for (u32 i = 0; i < padded; ++i) {
            const u32 at = leaf.firstLane + i;
            zLaneBlock& block = m_blocks[at / LaneWidth];
            const u32 slot = at % LaneWidth;
            if (i >= leaf.count) {
                // A free lane: no plane to cross, no weights.
                for (u32 k = 0; k < 3; ++k)
                    block.normal[k][slot] = 0.0f;
                block.planeDistance[slot] = block.q0[0][slot] = block.q0[1][slot] = 0.0f;
                for (u32 k = 0; k < 4; ++k)
                    block.c[k][slot] = 0.0f;
                block.axes[slot] = block.polygon[slot] = 0;
                m_laneOrder[at] = {0, 0};
                continue;
            }
            const BuildRef& ref = refs[leaf.begin + i];
            const u32 p = m_polygonOf[ref.primitive];
            const zPointInPolygon& record = m_records[p];
            const zFanTriangle& fan = m_fans[record.firstFan + ref.fan];
            block.normal[0][slot] = record.normal.x;
            block.normal[1][slot] = record.normal.y;
            block.normal[2][slot] = record.normal.z;
            block.planeDistance[slot] = -record.planeOffset;
            block.q0[0][slot] = record.q0a;
            block.q0[1][slot] = record.q0b;
            for (u32 k = 0; k < 4; ++k)
                block.c[k][slot] = fan.c[k];
            block.axes[slot] = u32(record.axisA) | u32(record.axisB) << 2 | (fan.valid ? LaneFanValid : 0u) |
                               u32(record.material) << 16;
            block.polygon[slot] = p;
            m_laneOrder[at] = {positionOf[ref.primitive], ref.fan};
        }
    }
    return true;
}

bool IGeometryBIH::WalksBefore(u32 a, u32 b, u32 rightFirst) const {
    const zLaneOrder& first = m_laneOrder[a];
    const zLaneOrder& second = m_laneOrder[b];
    if (first.position == second.position) return first.fan < second.fan; // one polygon
    // Down the interval tree to where the two part: the near side of that
    // split comes first. A node's run starts where its leftmost leaf's does.
    const u32* indices = GetIndices();
    const zBIHNode* node = GetRoot();
    while (node->kind != BIHNodeLeaf) {
        const zBIHNode* start = &node->children[1];
        while (start->kind != BIHNodeLeaf)
            start = &start->children[0];
        const u32 rightStart = u32(start->indices - indices);
        const u32 firstSide = first.position >= rightStart ? 1u : 0u;
        const u32 secondSide = second.position >= rightStart ? 1u : 0u;
        if (firstSide != secondSide) return firstSide == ((rightFirst >> node->kind) & 1u);
        node = &node->children[firstSide];
    }
    return first.position < second.position; // one leaf
}

namespace {

// The ray by axis number, for the polygon tests of both walks: picking a
// projection axis is then a load.
struct LaneRay {
    f32 origin[3];
    f32 direction[3];

    LaneRay(const zVector& rayOrigin, const zVector& rayDirection) {
        for (u32 k = 0; k < 3; ++k) {
            origin[k] = RayAxis(rayOrigin, k);
            direction[k] = RayAxis(rayDirection, k);
        }
    }

    // True when the ray crosses the plane within [tnear, tfar]; the products
    // written out, in zVector::Dot's order.
    bool Plane(const f32 n[3], f32 planeDistance, f32 tnear, f32 tfar, f32& t, f32& denom) const {
        denom = n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2];
        if (denom == 0.0f) return false;
        t = (planeDistance - (n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2])) / denom;
        return !(t < tnear || t > tfar);
    }
};

// The weights of the point (pa, pb) in a fan triangle; true when inside.
inline bool FanWeights(const f32 c0, const f32 c1, const f32 c2, const f32 c3, f32 pa, f32 pb, f32& w1,
                       f32& w2) {
    w1 = c1 * pa + c0 * pb;
    w2 = c2 * pa + c3 * pb;
    const f32 w0 = 1.0f - w1 - w2;
    return !((w1 < InsideTolerance) | (w2 < InsideTolerance) | (w0 < InsideTolerance));
}

// Materials do not change during a query: the last one looked up.
struct SidedMaterials {
    zGeometry* geometry;
    u32 material = ~0u;
    bool doubleSided = false;

    bool IsDoubleSided(u32 index) {
        if (index != material) {
            material = index;
            doubleSided = ::IsDoubleSided(geometry, index);
        }
        return doubleSided;
    }
};

} // namespace

void IGeometryBIH::IntersectLeaf(const zBIHNode& leaf, f32 tnear, f32 tfar, zBIHTraversal& frame,
                                 void* user) {
    zRayHit& hit = *static_cast<zRayHit*>(user);
    const LaneRay ray(frame.origin, frame.direction);
    SidedMaterials sided{m_geometry};
    for (u32 i = 0; i < leaf.count; ++i) {
        const u32 p = m_polygonOf[leaf.indices[i]];
        const zPointInPolygon& record = m_records[p];
        hit.rayCount += record.fanCount;
        const f32 normal[3] = {record.normal.x, record.normal.y, record.normal.z};
        f32 t, denom;
        if (!ray.Plane(normal, -record.planeOffset, tnear, tfar, t, denom)) continue;
        // The first polygon met keeps a tie.
        if (hit.found && hit.distance <= t) continue;
        if (denom > 0.0f && !sided.IsDoubleSided(record.material)) continue;
        const f32 pa = (ray.origin[record.axisA] + ray.direction[record.axisA] * t) - record.q0a;
        const f32 pb = (ray.origin[record.axisB] + ray.direction[record.axisB] * t) - record.q0b;
        const zFanTriangle* fans = m_fans.Get() + record.firstFan;
        u32 k = 0;
        f32 w1 = 0.0f, w2 = 0.0f;
        while (k < record.fanCount && !(fans[k].valid && FanWeights(fans[k].c[0], fans[k].c[1], fans[k].c[2],
                                                                    fans[k].c[3], pa, pb, w1, w2)))
            ++k;
        if (k == record.fanCount) continue;
        RecordHit(hit, m_geometry, p, t, k, w1, w2, denom >= 0.0f);
        // The walk skips what lies beyond. An any-hit query only still
        // looks for a hit at distance 0, the one that tells it apart.
        frame.found = 1;
        frame.hitDistance = hit.searchMode == RaySearchAny && t > 0.0f ? std::numeric_limits<f32>::min() : t;
    }
}

namespace {

struct BoxRay {
#if defined(__SSE2__)
    __m128 origin[3]; // each in all four lanes
    __m128 inverse[3];
#else
    f32 origin[3];
    f32 inverse[3];
#endif
    // Per axis the row of the bounds the ray enters through (the minima
    // where the inverse is positive) and the one it leaves through. As a
    // box's minimum is not above its maximum, and rounding keeps order, they
    // give the smaller and the larger of the two distances exactly.
    u32 nearRow[3];
    u32 farRow[3];
};

// Which children of the node the ray enters within [tnear, tfar] (bit i for
// child i), and where.
inline u32 EnterChildren(const zBoxNode& node, const BoxRay& ray, f32 tnear, f32 tfar,
                         f32 entry[BoxChildren]) {
#if defined(__SSE2__)
    u32 mask = 0;
    for (u32 half = 0; half < BoxChildren; half += 4) {
        __m128 nearT = _mm_set1_ps(tnear), farT = _mm_set1_ps(tfar);
        for (u32 k = 0; k < 3; ++k) {
            nearT = _mm_max_ps(
                nearT, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.nearRow[k]] + half), ray.origin[k]),
                                  ray.inverse[k]));
            farT = _mm_min_ps(
                farT, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.farRow[k]] + half), ray.origin[k]),
                                 ray.inverse[k]));
        }
        _mm_storeu_ps(entry + half, nearT);
        mask |= u32(_mm_movemask_ps(_mm_cmple_ps(nearT, farT))) << half;
    }
    return mask;
#else
    u32 mask = 0;
    for (u32 slot = 0; slot < BoxChildren; ++slot) {
        f32 enter = tnear, leave = tfar;
        for (u32 k = 0; k < 3; ++k) {
            const f32 t0 = (node.bounds[k][slot] - ray.origin[k]) * ray.inverse[k];
            const f32 t1 = (node.bounds[3 + k][slot] - ray.origin[k]) * ray.inverse[k];
            enter = std::max(enter, std::min(t0, t1));
            leave = std::min(leave, std::max(t0, t1));
        }
        entry[slot] = enter;
        mask |= enter <= leave ? 1u << slot : 0u;
    }
    return mask;
#endif
}

// The lanes of a block (bit i for lane i, of lanes) whose fan triangle holds
// the ray's crossing of its plane within [tnear, tfar], as bits, with the
// distances, the plane denominators and the weights: per lane the same
// arithmetic as the interval walk's polygon test.
inline u32 TestBlock(const zLaneBlock& block, const LaneRay& ray, u32 lanes, f32 tnear, f32 tfar,
                     f32 t[LaneWidth], f32 denom[LaneWidth], f32 w1[LaneWidth], f32 w2[LaneWidth]) {
#if defined(__SSE2__)
    const __m128 n0 = _mm_load_ps(block.normal[0]), n1 = _mm_load_ps(block.normal[1]);
    const __m128 n2 = _mm_load_ps(block.normal[2]);
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_set1_ps(ray.direction[0])),
                                           _mm_mul_ps(n1, _mm_set1_ps(ray.direction[1]))),
                                _mm_mul_ps(n2, _mm_set1_ps(ray.direction[2])));
    const __m128 o = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(n0, _mm_set1_ps(ray.origin[0])), _mm_mul_ps(n1, _mm_set1_ps(ray.origin[1]))),
        _mm_mul_ps(n2, _mm_set1_ps(ray.origin[2])));
    const __m128 distance = _mm_div_ps(_mm_sub_ps(_mm_load_ps(block.planeDistance), o), d);
    // Not out of reach, which a NaN distance is not either.
    const __m128 out = _mm_or_ps(
        _mm_or_ps(_mm_cmplt_ps(distance, _mm_set1_ps(tnear)), _mm_cmpgt_ps(distance, _mm_set1_ps(tfar))),
        _mm_cmpeq_ps(d, _mm_setzero_ps()));
    u32 crossed = lanes & ~u32(_mm_movemask_ps(out));
    if (crossed == 0) return 0;
    // The crossing on each axis, then the two of each lane's projection.
    __m128 point[3];
    for (u32 k = 0; k < 3; ++k)
        point[k] =
            _mm_add_ps(_mm_set1_ps(ray.origin[k]), _mm_mul_ps(_mm_set1_ps(ray.direction[k]), distance));
    const __m128i axes = _mm_load_si128(reinterpret_cast<const __m128i*>(block.axes));
    const auto pick = [&point](__m128i axis) {
        const __m128 x = _mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_setzero_si128()));
        const __m128 y = _mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_set1_epi32(1)));
        const __m128 z = _mm_castsi128_ps(_mm_cmpeq_epi32(axis, _mm_set1_epi32(2)));
        return _mm_or_ps(_mm_or_ps(_mm_and_ps(x, point[0]), _mm_and_ps(y, point[1])),
                         _mm_and_ps(z, point[2]));
    };
    const __m128 pa = _mm_sub_ps(pick(_mm_and_si128(axes, _mm_set1_epi32(3))), _mm_load_ps(block.q0[0]));
    const __m128 pb =
        _mm_sub_ps(pick(_mm_and_si128(_mm_srli_epi32(axes, 2), _mm_set1_epi32(3))), _mm_load_ps(block.q0[1]));
    const __m128 weight1 =
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.c[1]), pa), _mm_mul_ps(_mm_load_ps(block.c[0]), pb));
    const __m128 weight2 =
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.c[2]), pa), _mm_mul_ps(_mm_load_ps(block.c[3]), pb));
    const __m128 weight0 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), weight1), weight2);
    const __m128 tolerance = _mm_set1_ps(InsideTolerance);
    const __m128 outside =
        _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(weight1, tolerance), _mm_cmplt_ps(weight2, tolerance)),
                  _mm_cmplt_ps(weight0, tolerance));
    const __m128i valid =
        _mm_cmpeq_epi32(_mm_and_si128(axes, _mm_set1_epi32(LaneFanValid)), _mm_set1_epi32(LaneFanValid));
    crossed &= ~u32(_mm_movemask_ps(outside)) & u32(_mm_movemask_ps(_mm_castsi128_ps(valid)));
    _mm_storeu_ps(t, distance);
    _mm_storeu_ps(denom, d);
    _mm_storeu_ps(w1, weight1);
    _mm_storeu_ps(w2, weight2);
    return crossed;
#else
    u32 inside = 0;
    for (u32 i = 0; i < LaneWidth; ++i) {
        const f32 n[3] = {block.normal[0][i], block.normal[1][i], block.normal[2][i]};
        if (!(lanes >> i & 1u) || !(block.axes[i] & LaneFanValid)) continue;
        if (!ray.Plane(n, block.planeDistance[i], tnear, tfar, t[i], denom[i])) continue;
        const u32 a = block.axes[i] & 3u, b = (block.axes[i] >> 2) & 3u;
        const f32 pa = (ray.origin[a] + ray.direction[a] * t[i]) - block.q0[0][i];
        const f32 pb = (ray.origin[b] + ray.direction[b] * t[i]) - block.q0[1][i];
        if (FanWeights(block.c[0][i], block.c[1][i], block.c[2][i], block.c[3][i], pa, pb, w1[i], w2[i]))
            inside |= 1u << i;
    }
    return inside;
#endif
}

// A leaf test takes at most two blocks, tested before any of their hits is
// taken; a larger leaf is tested in parts of two blocks.
static_assert(LeafMostLanes <= 2 * LaneWidth, "a split leaf is one test");
constexpr u32 LeafLanes = 2 * LaneWidth;

// The lanes of a leaf of count lanes from blocks, as TestBlock's bits and
// values side by side.
u32 TestLeaf(const zLaneBlock* blocks, const LaneRay& ray, u32 count, f32 tnear, f32 tfar, f32 t[LeafLanes],
             f32 denom[LeafLanes], f32 w1[LeafLanes], f32 w2[LeafLanes]) {
    u32 inside = TestBlock(blocks[0], ray, count >= LaneWidth ? 0xfu : (1u << count) - 1u, tnear, tfar, t,
                           denom, w1, w2);
    if (count > LaneWidth)
        inside |= TestBlock(blocks[1], ray, (1u << (count - LaneWidth)) - 1u, tnear, tfar, t + LaneWidth,
                            denom + LaneWidth, w1 + LaneWidth, w2 + LaneWidth)
                  << LaneWidth;
    return inside;
}

#if defined(ZE_WIDE_LEAF_TEST)
#define ZE_AVX2 __attribute__((target("avx2")))
// A row of a block beside the same row of the next block.
constexpr size_t BlockFloats = sizeof(zLaneBlock) / sizeof(f32);

ZE_AVX2 inline __m256 LoadPair(const void* row) {
    const f32* first = static_cast<const f32*>(row);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(first)), _mm_load_ps(first + BlockFloats),
                                1);
}

// Per lane the crossing on the axis numbered in axis.
ZE_AVX2 inline __m256 PickAxis(const __m256 point[3], __m256i axis) {
    const __m256 y = _mm256_castsi256_ps(_mm256_cmpeq_epi32(axis, _mm256_set1_epi32(1)));
    const __m256 z = _mm256_castsi256_ps(_mm256_cmpeq_epi32(axis, _mm256_set1_epi32(2)));
    return _mm256_blendv_ps(_mm256_blendv_ps(point[0], point[1], y), point[2], z);
}

// TestLeaf with both blocks in one eight-lane register: the same operations
// in the same order (no fused multiply-add), so the same bits.
ZE_AVX2 u32 TestLeafWide(const zLaneBlock* blocks, const LaneRay& ray, u32 count, f32 tnear, f32 tfar,
                         f32 t[LeafLanes], f32 denom[LeafLanes], f32 w1[LeafLanes], f32 w2[LeafLanes]) {
    if (count <= LaneWidth) return TestLeaf(blocks, ray, count, tnear, tfar, t, denom, w1, w2);
    const auto& load = LoadPair;
    const zLaneBlock& block = blocks[0];
    const __m256 n0 = load(block.normal[0]), n1 = load(block.normal[1]), n2 = load(block.normal[2]);
    const __m256 d = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(n0, _mm256_set1_ps(ray.direction[0])),
                                                 _mm256_mul_ps(n1, _mm256_set1_ps(ray.direction[1]))),
                                   _mm256_mul_ps(n2, _mm256_set1_ps(ray.direction[2])));
    const __m256 o = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(n0, _mm256_set1_ps(ray.origin[0])),
                                                 _mm256_mul_ps(n1, _mm256_set1_ps(ray.origin[1]))),
                                   _mm256_mul_ps(n2, _mm256_set1_ps(ray.origin[2])));
    const __m256 distance = _mm256_div_ps(_mm256_sub_ps(load(block.planeDistance), o), d);
    const __m256 out = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(distance, _mm256_set1_ps(tnear), _CMP_LT_OQ),
                                                 _mm256_cmp_ps(distance, _mm256_set1_ps(tfar), _CMP_GT_OQ)),
                                    _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_EQ_OQ));
    u32 crossed = ((1u << count) - 1u) & ~u32(_mm256_movemask_ps(out));
    if (crossed == 0) return 0;
    __m256 point[3];
    for (u32 k = 0; k < 3; ++k)
        point[k] = _mm256_add_ps(_mm256_set1_ps(ray.origin[k]),
                                 _mm256_mul_ps(_mm256_set1_ps(ray.direction[k]), distance));
    const __m256i axes = _mm256_castps_si256(load(block.axes));
    const __m256 pa =
        _mm256_sub_ps(PickAxis(point, _mm256_and_si256(axes, _mm256_set1_epi32(3))), load(block.q0[0]));
    const __m256 pb =
        _mm256_sub_ps(PickAxis(point, _mm256_and_si256(_mm256_srli_epi32(axes, 2), _mm256_set1_epi32(3))),
                      load(block.q0[1]));
    const __m256 weight1 =
        _mm256_add_ps(_mm256_mul_ps(load(block.c[1]), pa), _mm256_mul_ps(load(block.c[0]), pb));
    const __m256 weight2 =
        _mm256_add_ps(_mm256_mul_ps(load(block.c[2]), pa), _mm256_mul_ps(load(block.c[3]), pb));
    const __m256 weight0 = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), weight1), weight2);
    const __m256 tolerance = _mm256_set1_ps(InsideTolerance);
    const __m256 outside = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(weight1, tolerance, _CMP_LT_OQ),
                                                     _mm256_cmp_ps(weight2, tolerance, _CMP_LT_OQ)),
                                        _mm256_cmp_ps(weight0, tolerance, _CMP_LT_OQ));
    const __m256i valid = _mm256_cmpeq_epi32(_mm256_and_si256(axes, _mm256_set1_epi32(LaneFanValid)),
                                             _mm256_set1_epi32(LaneFanValid));
    crossed &= ~u32(_mm256_movemask_ps(outside)) & u32(_mm256_movemask_ps(_mm256_castsi256_ps(valid)));
    _mm256_storeu_ps(t, distance);
    _mm256_storeu_ps(denom, d);
    _mm256_storeu_ps(w1, weight1);
    _mm256_storeu_ps(w2, weight2);
    return crossed;
}

bool WideLeafTestUsable() {
    static const bool usable = __builtin_cpu_supports("avx2");
    return usable;
}
#endif

std::atomic<bool> wideLeafTest{true};

} // namespace

bool SetWideLeafTest(bool enable) {
    wideLeafTest.store(enable, std::memory_order_relaxed);
#if defined(ZE_WIDE_LEAF_TEST)
    return enable && WideLeafTestUsable();
#else
    return false;
#endif
}

void IGeometryBIH::Walk(zRayHit& hit, const zVector& origin, const zVector& direction,
                        f32 maxDistance) const {
    if (m_boxNodeCount == 0) return;
    // The interval walk's reach: the root box, up to the maximum distance.
    f32 tnear, tfar;
    if (!RayBoxRange(GetRootMin(), GetRootMax(), origin, direction, tnear, tfar)) return;
    if (maxDistance > 0.0f) {
        if (tnear >= maxDistance) return;
        tfar = std::min(tfar, maxDistance);
    }
    BoxRay ray;
    u32 rightFirst = 0; // per axis: the right child is the near one
    for (u32 k = 0; k < 3; ++k) {
        const f32 d = RayAxis(direction, k);
        f32 inverse = 1.0f / d;
        // Finite, so that a box plane through the origin gives 0, not NaN.
        if (!std::isfinite(inverse)) inverse = std::copysign(FLT_MAX, d);
#if defined(__SSE2__)
        ray.origin[k] = _mm_set1_ps(RayAxis(origin, k));
        ray.inverse[k] = _mm_set1_ps(inverse);
#else
        ray.origin[k] = RayAxis(origin, k);
        ray.inverse[k] = inverse;
#endif
        rightFirst |= d < 0.0f ? 1u << k : 0u;
        ray.nearRow[k] = inverse < 0.0f ? 3 + k : k;
        ray.farRow[k] = inverse < 0.0f ? k : 3 + k;
    }
    const LaneRay laneRay(origin, direction);
    SidedMaterials sided{m_geometry};
#if defined(ZE_WIDE_LEAF_TEST)
    const bool wide = wideLeafTest.load(std::memory_order_relaxed) && WideLeafTestUsable();
#endif
    struct Entry {
        u32 child;
        u32 count; // leaves
        f32 tnear;
    };
    // A visit pushes all children but one, and there are fewer levels
    // than binary splits.
    Entry stack[(BoxChildren - 1) * BIHMaxDepth];
    u32 stackCount = 0;
    f32 limit = tfar;         // nothing beyond can still be taken
    u32 child = 0, count = 0; // the root
    u32 best = 0;             // the lane of the hit
    // A child's memory, all lines asked for at once; a stacked child's while
    // the nearer ones are walked.
    const auto Prefetch = [this](const Entry& entry) {
#if defined(__GNUC__)
        if (entry.child & BoxChildLeaf) {
            // A lane's data spreads over its whole block.
            const char* run =
                reinterpret_cast<const char*>(m_blocks.Get() + (entry.child & ~BoxChildLeaf) / LaneWidth);
            const u32 bytes = (entry.count + LaneWidth - 1) / LaneWidth * u32(sizeof(zLaneBlock));
            for (u32 line = 0; line < bytes; line += 64)
                __builtin_prefetch(run + line);
        } else {
            const char* node = reinterpret_cast<const char*>(&m_boxNodes[entry.child]);
            for (u32 line = 0; line < sizeof(zBoxNode); line += 64)
                __builtin_prefetch(node + line);
        }
#else
        (void)entry;
#endif
    };
    for (;;) {
        if (child & BoxChildLeaf) {
            const u32 first = child & ~BoxChildLeaf;
            hit.rayCount += count;
            // A leaf no plane could part holds more lanes than one test takes:
            // its parts are tested in turn, each against the limit so far.
            for (u32 done = 0; done < count; done += LeafLanes) {
                const u32 part = std::min(count - done, LeafLanes);
                f32 t[LeafLanes], denom[LeafLanes], w1[LeafLanes], w2[LeafLanes];
                const zLaneBlock* blocks = m_blocks.Get() + (first + done) / LaneWidth;
#if defined(ZE_WIDE_LEAF_TEST)
                u32 inside = wide ? TestLeafWide(blocks, laneRay, part, tnear, limit, t, denom, w1, w2)
                                  : TestLeaf(blocks, laneRay, part, tnear, limit, t, denom, w1, w2);
#else
                u32 inside = TestLeaf(blocks, laneRay, part, tnear, limit, t, denom, w1, w2);
#endif
                for (; inside != 0; inside &= inside - 1) {
                    const u32 lane = u32(__builtin_ctz(inside)), i = first + done + lane;
                    // The part was tested against the limit it was entered with.
                    if (t[lane] > limit) continue;
                    // A tie goes to what the interval walk meets first.
                    if (hit.found && hit.distance <= t[lane] &&
                        !(hit.distance == t[lane] && WalksBefore(i, best, rightFirst)))
                        continue;
                    const zLaneBlock& block = blocks[lane / LaneWidth];
                    const u32 slot = lane % LaneWidth;
                    if (denom[lane] > 0.0f && !sided.IsDoubleSided(block.axes[slot] >> 16)) continue;
                    // The fan triangle's number is read once the walk ends.
                    RecordHit(hit, m_geometry, block.polygon[slot], t[lane], 0, w1[lane], w2[lane],
                              denom[lane] >= 0.0f);
                    best = i;
#if defined(__GNUC__)
                    __builtin_prefetch(&m_laneOrder[i]);
#endif
                    // As the interval walk: an any-hit query only still looks for a hit at 0.
                    limit = hit.searchMode == RaySearchAny && t[lane] > 0.0f ? std::numeric_limits<f32>::min()
                                                                             : t[lane];
                }
            }
        } else {
            const zBoxNode& node = m_boxNodes[child];
            f32 entry[BoxChildren];
            u32 entered = EnterChildren(node, ray, tnear, limit, entry);
            if (entered != 0) {
                const u32 firstSlot = u32(__builtin_ctz(entered));
                if ((entered & (entered - 1)) == 0) {
                    child = node.child[firstSlot];
                    count = node.count[firstSlot];
                    Prefetch(Entry{child, count, 0.0f});
                    continue;
                }
                // The nearest entry next, the others stacked farthest first
                // (ties do not depend on the order).
                Entry next[BoxChildren];
                u32 nextCount = 0;
                for (; entered != 0; entered &= entered - 1) {
                    const u32 slot = u32(__builtin_ctz(entered));
                    Entry candidate{node.child[slot], node.count[slot], entry[slot]};
                    u32 at = nextCount++;
                    for (; at > 0 && next[at - 1].tnear < candidate.tnear; --at)
                        next[at] = next[at - 1];
                    next[at] = candidate;
                }
                for (u32 i = 0; i + 1 < nextCount; ++i) {
                    stack[stackCount++] = next[i];
                    Prefetch(next[i]);
                }
                Prefetch(next[nextCount - 1]);
                child = next[nextCount - 1].child;
                count = next[nextCount - 1].count;
                continue;
            }
        }
        do {
            if (stackCount == 0) {
                if (hit.found) hit.fanTriangle = m_laneOrder[best].fan;
                return;
            }
            --stackCount;
        } while (stack[stackCount].tnear > limit);
        child = stack[stackCount].child;
        count = stack[stackCount].count;
    }
}

// ---- zGeometryBIH ----

bool zGeometryBIH::Build(zGeometry* geometry) {
    m_geometry = geometry;
    return m_tree.BuildFromGeometry(geometry);
}

void zGeometryBIH::Clear() {
    m_geometry = nullptr;
    m_tree.Clear();
}

void zGeometryBIH::Intersect(zRayHit& hit, const zVector& origin, const zVector& direction, f32 maxDistance) {
    hit.distance = -1.0f;
    hit.polygon = -1;
    hit.rayCount = 0;
    hit.found = 0;
    hit.origin = origin;
    hit.direction = direction;
    if (!m_geometry) return;
    // hit.searchMode is the caller's: an any-hit query ends at the first hit
    // at a distance above 0 (whose nearest hit is then above 0 too).
    m_tree.Walk(hit, origin, direction, maxDistance);
}

// ---- zGeometryKDTree ----

namespace {

// Separating-axis test of a triangle against a box (centre, half sizes):
// the box axes, the triangle's plane and the nine edge cross products.
// Touching counts as overlapping.
bool OverlapsOnAxis(const zVector& axis, const zVector v[3], const zVector& half) {
    if (axis.Length2() < 1e-24f) return true;
    const f32 p0 = axis.Dot(v[0]), p1 = axis.Dot(v[1]), p2 = axis.Dot(v[2]);
    const f32 radius = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return !(std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius);
}

bool TriangleOverlapsBox(const zVector& a, const zVector& b, const zVector& c, const f32 box[6]) {
    const zVector centre((box[0] + box[1]) * 0.5f, (box[2] + box[3]) * 0.5f, (box[4] + box[5]) * 0.5f);
    // A little slack keeps triangles on a face in both boxes.
    const zVector half((box[1] - box[0]) * 0.5f + 1e-5f, (box[3] - box[2]) * 0.5f + 1e-5f,
                       (box[5] - box[4]) * 0.5f + 1e-5f);
    const zVector v[3] = {a.Sub(centre), b.Sub(centre), c.Sub(centre)};
    const zVector axes[3] = {zVector(1, 0, 0), zVector(0, 1, 0), zVector(0, 0, 1)};
    for (const zVector& axis : axes)
        if (!OverlapsOnAxis(axis, v, half)) return false;
    const zVector edges[3] = {v[1].Sub(v[0]), v[2].Sub(v[1]), v[0].Sub(v[2])};
    if (!OverlapsOnAxis(edges[0].Cross(edges[1]), v, half)) return false;
    for (const zVector& edge : edges)
        for (const zVector& axis : axes)
            if (!OverlapsOnAxis(edge.Cross(axis), v, half)) return false;
    return true;
}

} // namespace

void zGeometryKDTree::Clear() {
    m_geometry = nullptr;
    m_positions.clear();
    m_triangles.clear();
    m_nodes.clear();
    m_leafTriangles.clear();
}

u32 zGeometryKDTree::GetLeafCount() const {
    u32 leaves = 0;
    for (const zKDNode& node : m_nodes)
        leaves += node.leaf ? 1 : 0;
    return leaves;
}

bool zGeometryKDTree::Build(zGeometry* geometry) {
    try {
        return BuildTree(geometry);
    } catch (const std::bad_alloc&) {
        Clear();
        GetLog() << "[!] Failed to allocate KD-Tree nodes.\n";
        return false;
    }
}

bool zGeometryKDTree::BuildTree(zGeometry* geometry) {
    Clear();
    GetLog() << "Building KD-Tree...\n";
    zStopwatch watch;
    watch.Start();
    if (geometry->GetPolygonCount() == 0) return false;
    m_geometry = geometry;
    const zVector* vertices = geometry->GetVertices();
    const zPolygon* polygons = geometry->GetPolygons();
    m_positions.assign(vertices, vertices + geometry->GetVertexCount());
    for (u32 p = 0; p < geometry->GetPolygonCount(); ++p) {
        const zPolygon& polygon = polygons[p];
        if (polygon.cornerCount != 3) continue;
        m_triangles.push_back({{polygon.bindings[0], polygon.bindings[1], polygon.bindings[2]}, p});
    }
    zKDNode root;
    root.box[0] = root.box[2] = root.box[4] = FLT_MAX;
    root.box[1] = root.box[3] = root.box[5] = -FLT_MAX;
    for (const zVector& v : m_positions) {
        for (u32 k = 0; k < 3; ++k) {
            root.box[2 * k] = std::min(root.box[2 * k], RayAxis(v, k));
            root.box[2 * k + 1] = std::max(root.box[2 * k + 1], RayAxis(v, k));
        }
    }
    m_nodes.push_back(root);
    std::vector<u32> all(m_triangles.size());
    for (u32 i = 0; i < all.size(); ++i)
        all[i] = i;
    if (!BuildNode(0, all, 0)) {
        Clear();
        return false;
    }
    LinkRopes(0);
    GetLog() << "Done in " << watch.GetElapsedMs() << "ms.\n";
    return true;
}

bool zGeometryKDTree::BuildNode(u32 index, const std::vector<u32>& triangles, u32 depth) {
    const zKDNode node = m_nodes[index];
    bool thin = false;
    for (u32 k = 0; k < 3; ++k)
        thin = thin || node.box[2 * k + 1] - node.box[2 * k] <= MinExtent;
    if (triangles.size() < LeafTriangles || depth >= MaxDepth || thin) {
        zKDNode& leaf = m_nodes[index];
        leaf.leaf = true;
        leaf.first = u32(m_leafTriangles.size());
        leaf.count = u32(triangles.size());
        m_leafTriangles.insert(m_leafTriangles.end(), triangles.begin(), triangles.end());
        return true;
    }
    const u32 axis = node.axis;
    f32 mean = 0.0f, lo = FLT_MAX, hi = -FLT_MAX;
    for (u32 t : triangles) {
        f32 sum = 0.0f;
        for (u32 corner : m_triangles[t].vertices) {
            const f32 value = RayAxis(m_positions[corner], axis);
            sum += value;
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
        mean += sum * 0.33f;
    }
    mean /= f32(triangles.size());
    const f32 boxLo = node.box[2 * axis], boxHi = node.box[2 * axis + 1];
    const f32 middle = (boxLo + boxHi) * 0.5f;
    f32 split = middle > hi ? hi : (middle < lo ? lo : mean);
    if (!(split > boxLo && split < boxHi)) split = middle;

    zKDNode left, right;
    std::copy(node.box, node.box + 6, left.box);
    std::copy(node.box, node.box + 6, right.box);
    left.box[2 * axis + 1] = split;
    right.box[2 * axis] = split;
    left.axis = right.axis = u8((axis + 1) % 3);
    std::vector<u32> leftTriangles, rightTriangles;
    for (u32 t : triangles) {
        const Triangle& triangle = m_triangles[t];
        const zVector& a = m_positions[triangle.vertices[0]];
        const zVector& b = m_positions[triangle.vertices[1]];
        const zVector& c = m_positions[triangle.vertices[2]];
        if (TriangleOverlapsBox(a, b, c, left.box)) leftTriangles.push_back(t);
        if (TriangleOverlapsBox(a, b, c, right.box)) rightTriangles.push_back(t);
    }
    const u32 leftIndex = u32(m_nodes.size());
    m_nodes.push_back(left);
    m_nodes.push_back(right);
    zKDNode& inner = m_nodes[index];
    inner.split = split;
    inner.left = leftIndex;
    inner.right = leftIndex + 1;
    return BuildNode(leftIndex, leftTriangles, depth + 1) &&
           BuildNode(leftIndex + 1, rightTriangles, depth + 1);
}

void zGeometryKDTree::LinkRopes(u32 index) {
    zKDNode& node = m_nodes[index];
    for (u32 face = 0; face < 6; ++face) {
        u32 rope = node.ropes[face];
        const u32 faceAxis = face / 2;
        const bool maxFace = (face & 1) != 0;
        while (rope != KDNone && !m_nodes[rope].leaf) {
            const zKDNode& neighbour = m_nodes[rope];
            if (neighbour.axis == faceAxis)
                rope = maxFace ? neighbour.left : neighbour.right;
            else if (neighbour.split >= node.box[2 * neighbour.axis + 1])
                rope = neighbour.left;
            else if (neighbour.split <= node.box[2 * neighbour.axis])
                rope = neighbour.right;
            else
                break;
        }
        node.ropes[face] = rope;
    }
    if (node.leaf) return;
    const u32 axis = node.axis;
    zKDNode& left = m_nodes[node.left];
    zKDNode& right = m_nodes[node.right];
    std::copy(node.ropes, node.ropes + 6, left.ropes);
    std::copy(node.ropes, node.ropes + 6, right.ropes);
    left.ropes[2 * axis + 1] = node.right;
    right.ropes[2 * axis] = node.left;
    const u32 leftIndex = node.left, rightIndex = node.right;
    LinkRopes(leftIndex);
    LinkRopes(rightIndex);
}

u32 zGeometryKDTree::FindLeaf(u32 index, const zVector& point, const zVector& direction) const {
    while (!m_nodes[index].leaf) {
        const zKDNode& node = m_nodes[index];
        const f32 value = RayAxis(point, node.axis);
        bool right = value > node.split;
        if (value == node.split) right = RayAxis(direction, node.axis) > 0.0f;
        index = right ? node.right : node.left;
    }
    return index;
}

void zGeometryKDTree::Intersect(zRayHit& hit, const zVector& origin, const zVector& direction,
                                f32 maxDistance) {
    hit.found = 0;
    hit.rayCount = 1;
    hit.distance = -1.0f;
    hit.polygon = -1;
    hit.origin = origin;
    hit.direction = direction;
    if (m_nodes.empty() || m_triangles.empty()) return;
    constexpr f32 Parallel = 0.000001f;
    const zKDNode& root = m_nodes[0];
    const zMinMax rootBox(zVector(root.box[0], root.box[2], root.box[4]),
                          zVector(root.box[1], root.box[3], root.box[5]));
    f32 entry, exit;
    if (!rootBox.IntersectRayRange(origin, direction, entry, exit)) return;
    const bool limited = maxDistance > 0.0f;
    if (limited && entry >= maxDistance) return;

    u32 index = FindLeaf(0, origin.Add(direction.MulReal(entry)), direction);
    f32 previousExit = -FLT_MAX;
    for (;;) {
        const zKDNode& leaf = m_nodes[index];
        // Where the ray leaves this leaf, and through which face.
        f32 leafExit = FLT_MAX;
        u32 exitFace = 6;
        for (u32 k = 0; k < 3; ++k) {
            const f32 d = RayAxis(direction, k);
            if (std::fabs(d) < Parallel) continue;
            const u32 face = 2 * k + (d > 0.0f ? 1 : 0);
            const f32 t = (leaf.box[face] - RayAxis(origin, k)) / d;
            if (t < leafExit) {
                leafExit = t;
                exitFace = face;
            }
        }
        const f32 slack = 0.00001f * std::max(1.0f, std::fabs(leafExit));
        f32 best = FLT_MAX;
        for (u32 i = 0; i < leaf.count; ++i) {
            const Triangle& triangle = m_triangles[m_leafTriangles[leaf.first + i]];
            const zVector& q0 = m_positions[triangle.vertices[0]];
            const zVector e1 = m_positions[triangle.vertices[1]].Sub(q0);
            const zVector e2 = m_positions[triangle.vertices[2]].Sub(q0);
            const zVector pvec = direction.Cross(e2);
            const f32 det = e1.Dot(pvec);
            if (det > -Parallel && det < Parallel) continue;
            // The front face sees the normal (Q2 - Q0) x (Q1 - Q0) against the ray.
            const bool back = det > 0.0f;
            if (back && !IsDoubleSided(m_geometry, m_geometry->GetPolygons()[triangle.polygon].material))
                continue;
            const f32 inverse = 1.0f / det;
            const zVector tvec = origin.Sub(q0);
            const f32 u = tvec.Dot(pvec) * inverse;
            if (u < 0.0f || u > 1.0f) continue;
            const zVector qvec = tvec.Cross(e1);
            const f32 v = direction.Dot(qvec) * inverse;
            if (v < 0.0f || u + v > 1.0f) continue;
            const f32 t = e2.Dot(qvec) * inverse;
            if (t < 0.0f || t >= best || t > leafExit + slack || (limited && t > maxDistance)) continue;
            best = t;
            RecordHit(hit, m_geometry, triangle.polygon, t, 0, u, v, back);
        }
        if (hit.found) return;
        if (exitFace == 6 || !(leafExit > previousExit)) return;
        if (limited && leafExit >= maxDistance) return;
        previousExit = leafExit;
        const u32 rope = leaf.ropes[exitFace];
        if (rope == KDNone) return;
        index = FindLeaf(rope, origin.Add(direction.MulReal(leafExit)), direction);
    }
}

// ---- the factory ----

namespace {

zGeometryTree* MakeGeometryTree(u32 kind) {
    if (kind == GeometryTreeKD) return new (std::nothrow) zGeometryKDTree;
    return new (std::nothrow) zGeometryBIH;
}

} // namespace

void RegisterGeometryTrees() {
    SetGeometryTreeFactory(MakeGeometryTree);
}
