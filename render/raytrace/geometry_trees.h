// The ray trees of one geometry, queried in the geometry's own space.
//
// zGeometryBIH holds an IGeometryBIH: a zBIH over the polygons with one
// point-in-polygon record per polygon (the plane, the two axes of the
// projection and, per fan triangle, the inverse of its projected edges), so
// a polygon test is a plane test and two weight sums. Polygons of fewer than
// three corners or of no area stay out of the tree, and a degenerate fan
// triangle of a valid polygon never holds a point. A hit ends the walk of
// everything beyond it; an any-hit query (RaySearchAny in the hit record)
// ends at its first hit above distance 0. This is the tree a geometry builds
// on first use.
//
// Queries walk a second tree, made for speed, over the polygons' fan
// triangles: split by surface area, eight children to a node, each with the
// box of what it holds, nodes in one array and the leaves' fan triangles in
// blocks of four lanes tested at once. A lane's test is the same arithmetic
// as the interval walk's polygon test, and a tie between equal distances
// goes to what the interval walk meets first (the near side of the split
// where their leaves part, else the earlier in the leaf, else the earlier
// fan triangle), so both walks find the same nearest hit. An any-hit query
// may stop at another hit, beyond 0 exactly when the interval walk's is.
// The interval tree stays: it gives that order, and Traverse still walks it.
//
// zGeometryKDTree is a kd-tree over the geometry's triangles only (quads and
// larger polygons do not enter), split at the mean of the centroids, with
// ropes between neighbouring leaves for a stackless walk. A leaf accepts
// only hits that lie within it, so a nearer triangle in a later leaf is never
// missed, and the walk ends unless the exit distance grows.
//
// Both cull back faces unless the polygon's material is DoubleSided, and
// report the fan triangle and its weights in the hit.
#pragma once

#include <memory>
#include <vector>

#include "render/geometry.h"
#include "render/raytrace/bih.h"
#include "render/raytrace/large_array.h"

// The records below are written whole by the build, so they carry no
// initialisers: making an array of them fills nothing.
struct zFanTriangle {
    // Weight of Q(i) = c1 pa + c0 pb, of Q(i+1) = c2 pa + c3 pb, with pa, pb
    // the projected point relative to Q0.
    f32 c[4];
    bool valid; // false for a triangle of no projected area
};

// Everything the polygon test reads, in one record.
struct zPointInPolygon {
    zVector normal;  // unit face normal
    f32 planeOffset; // -(normal . Q0)
    f32 q0a;         // Q0 on the two axes of the projection
    f32 q0b;
    u8 axisA;
    u8 axisB;
    u16 material;
    u32 firstFan; // into the tree's fan triangles
    u32 fanCount; // corner count - 2; 0: not in the tree
};

// Four fan triangles side by side, as the walk tests them at once: per lane
// the polygon's plane and projection (as in its record) and the fan
// triangle's weights. A free lane has no normal, so no ray crosses it.
constexpr u32 LaneFanValid = 0x10; // in axes: axisA | axisB << 2 | valid | material << 16
constexpr u32 LaneWidth = 4;

struct alignas(64) zLaneBlock {
    f32 normal[3][LaneWidth];
    f32 planeDistance[LaneWidth]; // normal . Q0
    f32 q0[2][LaneWidth];         // Q0 on the two axes of the projection
    f32 c[4][LaneWidth];          // the fan triangle's weights
    u32 axes[LaneWidth];
    u32 polygon[LaneWidth];
};

// Where a lane's polygon stands in the interval walk (its place in the
// interval tree's index array) and which of its fan triangles it is.
struct zLaneOrder {
    u32 position;
    u32 fan;
};

// A node of the walk's tree with the boxes of up to eight children, each the
// box of the fan triangles below it widened by a margin, laid out to test all
// at once: per axis the minima of the eight, then the maxima. A child is a
// leaf (BoxChildLeaf, its first lane, a multiple of four, and its lane count)
// or a node; a free slot is an empty leaf whose box is a point far away.
// Eight children rather than four make the tree shallower: a walk waits for
// fewer nodes one after another.
constexpr u32 BoxChildLeaf = 0x80000000u;
constexpr u32 BoxChildren = 8;

struct alignas(64) zBoxNode {
    f32 bounds[6][BoxChildren]; // x min, y min, z min, x max, y max, z max
    u32 child[BoxChildren];
    u32 count[BoxChildren];
};

class IGeometryBIH : public zBIH {
  public:
    IGeometryBIH() = default;
    ~IGeometryBIH() override;
    bool BuildFromGeometry(zGeometry* geometry);
    // The interval walk's leaf test; user: the zRayHit of the query.
    void IntersectLeaf(const zBIHNode& leaf, f32 tnear, f32 tfar, zBIHTraversal& frame, void* user) override;
    // The query: the hit Traverse would find, through the box nodes.
    // maxDistance <= 0: no limit.
    void Walk(zRayHit& hit, const zVector& origin, const zVector& direction, f32 maxDistance) const;
    void Clear() override;

    const zPointInPolygon* GetRecords() const { return m_records.Get(); }
    const zFanTriangle* GetFans() const { return m_fans.Get(); }
    zGeometry* GetGeometry() const { return m_geometry; }

  private:
    bool BuildWalkTree(u32 primitives, size_t lanes);
    // True when lane a comes before lane b in the interval walk of a ray
    // whose direction is negative on the axes of rightFirst.
    bool WalksBefore(u32 a, u32 b, u32 rightFirst) const;

    zGeometry* m_geometry = nullptr;
    zLargeArray<zPointInPolygon> m_records; // one per polygon
    zLargeArray<zFanTriangle> m_fans;
    zLargeArray<u32> m_polygonOf;     // primitive -> polygon
    zLargeArray<zBoxNode> m_boxNodes; // the root first; room for one per lane
    u32 m_boxNodeCount = 0;
    zLargeArray<zLaneBlock> m_blocks;
    zLargeArray<zLaneOrder> m_laneOrder; // by lane
};

class zGeometryBIH : public zGeometryTree {
  public:
    bool Build(zGeometry* geometry) override;
    void Clear() override;
    void Intersect(zRayHit& hit, const zVector& origin, const zVector& direction, f32 maxDistance) override;
    const IGeometryBIH& GetTree() const { return m_tree; }

  private:
    zGeometry* m_geometry = nullptr;
    IGeometryBIH m_tree;
};

constexpr u32 KDNone = ~0u;

struct zKDNode {
    u8 axis = 0;
    u32 ropes[6] = {KDNone, KDNone, KDNone, KDNone, KDNone, KDNone}; // x min, x max, y min, ...
    f32 box[6] = {0, 0, 0, 0, 0, 0};                                 // x min, x max, y min, ...
    f32 split = 0.0f;
    u32 left = KDNone;
    u32 right = KDNone;
    bool leaf = false;
    u32 first = 0; // leaves: the run of the triangle list
    u32 count = 0;
};

class zGeometryKDTree : public zGeometryTree {
  public:
    static constexpr u32 LeafTriangles = 20;
    static constexpr u32 MaxDepth = 50;
    static constexpr f32 MinExtent = 0.1f;

    bool Build(zGeometry* geometry) override;
    void Clear() override;
    void Intersect(zRayHit& hit, const zVector& origin, const zVector& direction, f32 maxDistance) override;

    u32 GetNodeCount() const { return u32(m_nodes.size()); }
    u32 GetLeafCount() const;
    u32 GetTriangleCount() const { return u32(m_triangles.size()); }

  private:
    struct Triangle {
        u32 vertices[3];
        u32 polygon;
    };
    // Build without the allocation guard.
    bool BuildTree(zGeometry* geometry);
    bool BuildNode(u32 node, const std::vector<u32>& triangles, u32 depth);
    void LinkRopes(u32 node);
    u32 FindLeaf(u32 node, const zVector& point, const zVector& direction) const;

    zGeometry* m_geometry = nullptr;
    std::vector<zVector> m_positions;
    std::vector<Triangle> m_triangles;
    std::vector<zKDNode> m_nodes;
    std::vector<u32> m_leafTriangles;
};

// The walk tests a leaf's two blocks at once with eight-lane (AVX2)
// instructions where the CPU has them, else one block at a time; both give
// the same bits. Off: always one block at a time (for tests). Returns
// whether the eight-lane test is in use.
bool SetWideLeafTest(bool enable);

// Installs the factory through which geometries make these trees
// (GeometryTreeBIH, GeometryTreeKD).
void RegisterGeometryTrees();
