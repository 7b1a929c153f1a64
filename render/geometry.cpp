/*
 * Implements the zGeometry mesh resource: storage allocators that keep the per-polygon and
 * per-binding arrays sized to the current counts, set-up and release through the engine's
 * renderer, bounds, material lookup, octree optimisation and proxy links. Allocation follows a
 * fixed order: vertices and polygons, then the corner counts on each polygon, then
 * AllocateBindings, then the arrays sized by m_bindingCount. Each allocator frees whatever was
 * derived from the array it replaces. The destructor (keep 0) and FreeData (the keep mask) both
 * release parts through FreeParts, and Setup and Optimize add bits to that mask. A file-scope
 * factory pointer supplies the ray trees that BuildTree makes.
 */
#include "render/geometry.h"

#include <cassert>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/log.h"
#include "core/profiler_sections.h"
#include "render/material.h"
#include "render/octree.h"
#include "render/renderer.h"
#include "render/resource_event.h"

namespace {

// Read by BuildTree on each call. While it is null, every BuildTree on a geometry without a tree
// logs a failure and returns false.
zGeometryTreeFactory g_treeFactory = nullptr;

} // namespace

// The base leaves hit untouched, so a tree kind that does not override this reports no hit.
void zGeometryTree::Intersect(zRayHit&, const zVector&, const zVector&, f32) {}

// Affects only later BuildTree calls. A geometry that already has a tree keeps it, because
// BuildTree returns early.
void SetGeometryTreeFactory(zGeometryTreeFactory factory) {
    g_treeFactory = factory;
}

// Both host pointers come from dynamic_cast on the engine object, so each is null when the engine
// does not implement that interface.
zGeometry::zGeometry(zRenderHost* engine)
    : m_engine(engine), m_host(dynamic_cast<zGeometryHost*>(engine)),
      m_materialHost(dynamic_cast<zMaterialHost*>(engine)) {
    assert(engine);
}

zGeometry::~zGeometry() {
    // One record carries only the geometry pointer and is sent both before and after the release.
    // Listeners therefore see the parts still present at DestroyBegin and all gone at Destroyed.
    zResourceEventRecord record;
    record.geometry = this;
    m_engine->SendEvent(ResourceEventDestroyBegin, &record);
    // Keep 0 clears every bit, so everything FreeParts handles goes. The skin is outside FreeParts
    // and is freed separately.
    FreeParts(0);
    FreeSkin();
    m_engine->SendEvent(ResourceEventDestroyed, &record);
}

bool zGeometry::Setup() {
    // Every return path below ends this section before returning.
    BeginProfilerSection("Geometry Setup");
    UpdateMaterialFlags();
    if (m_vertices.IsEmpty() || m_polygons.IsEmpty()) {
        // An optimised geometry whose own arrays were freed still has leaves.
        if (m_octree) m_octree->SetupLeaves();
        EndProfilerSection("Geometry Setup");
        return true;
    }
    // The centre is the plain mean of the vertex positions: (0,0,0), (2,0,0) and (0,4,0) give
    // (2/3, 4/3, 0). Forcing w to 1 marks it as a point.
    zVector sum(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < m_vertices.GetCount(); ++i)
        sum = sum.Add(m_vertices[i]);
    m_center = sum.MulReal(1.0f / f32(m_vertices.GetCount()));
    m_center.w = 1.0f;

    // These bits were just set by UpdateMaterialFlags above, so they reflect the current
    // materials. Passing false keeps normals and frames that already exist.
    if (m_renderWord & GeometryRenderLit) ComputeVertexNormals(false);
    if (m_renderWord & GeometryRenderTangents) ComputeTangentFrames(false);

    // The skinned flag is added before each material's Setup so that the set-up sees it.
    const bool skinned = !m_skinWeights.IsEmpty();
    for (u32 i = 0; i < m_materials.GetCount(); ++i) {
        zMaterial* material = m_materials[i].Get();
        if (!material) continue;
        if (skinned) material->SetFlags(material->GetFlags() | MaterialFlagSkinned);
        material->Setup();
    }
    // After this, a FreeData call keeps materials, proxies and renderer data.
    m_keepMask |= GeometryKeepMaterials | GeometryKeepProxies | GeometryKeepRenderData;
    GetMinMax(m_bounds);

    // An optimised geometry sets up its leaves instead of handing itself to the renderer.
    if (m_octree) {
        m_octree->SetupLeaves();
        EndProfilerSection("Geometry Setup");
        return true;
    }
    zRenderer* renderer = m_engine->GetRenderer();
    // Without a renderer, set-up fails.
    const bool done = renderer && renderer->SetupGeometry(this);
    EndProfilerSection("Geometry Setup");
    return done;
}

void zGeometry::Free() {
    if (zRenderer* renderer = m_engine->GetRenderer()) renderer->FreeGeometry(this);
}

void zGeometry::FreeData() {
    FreeParts(m_keepMask);
}

void zGeometry::FreeTables() {
    m_vertexPolygons.Free();
    m_vertexPolygonPool.Free();
    m_vertexNeighbours.Free();
    m_vertexNeighbourPool.Free();
    m_homogeneous.Free();
}

void zGeometry::FreeParts(u32 keep) {
    // Renderer data goes first, while the mesh arrays still exist.
    if (!(keep & GeometryKeepRenderData)) Free();
    if (!(keep & GeometryKeepMaterials)) {
        m_materials.Free();
        // Restores the same -1 the member starts with.
        m_farDistance = -1.0f;
    }
    if (!(keep & GeometryKeepMesh)) {
        m_vertices.Free();
        m_polygons.Free();
        m_bindings.Free();
        m_bindingCount = 0;
        m_firstBinding.Free();
        m_polygonNormals.Free();
        m_bindingNormals.Free();
        m_polygonTangents.Free();
        m_bindingTangents.Free();
        // The ray tree is built over the polygons, so it goes with the mesh.
        delete m_tree;
        m_tree = nullptr;
    }
    if (!(keep & GeometryKeepTables)) FreeTables();
    if (!(keep & GeometryKeepOctree)) m_octree.reset();
    if (!(keep & GeometryKeepProxies)) {
        // Dropping the shared references releases the proxies. Only the two proxy flags are
        // cleared, so GeometryNotDrawn survives.
        m_lodProxy = nullptr;
        m_shadowProxy = nullptr;
        m_lodDistance = DefaultLodDistance;
        m_flags &= ~(GeometryNotDrawnBeyondLod | GeometryNoShadow);
    }
    if (!(keep & GeometryKeepChannels)) {
        m_bindingColors.Free();
        for (auto& channel : m_uvs)
            channel.Free();
        m_uvCount = 0;
    }
}

namespace {

// zVector::ApplyMatrix and zMinMax::AddPoint written out, in their order, over
// the points from begin: a scene's object boxes come from every vertex of each.
void TransformedBounds(const zVector* points, u32 begin, u32 count, const f32* e, f32 lo[3], f32 hi[3]) {
    // Starts at begin rather than 0, since callers seed lo and hi with the already transformed
    // first point and pass 1.
    for (u32 i = begin; i < count; ++i) {
        const zVector& v = points[i];
        // e is read as three rows of four: e[3], e[7] and e[11] add the translation, and the
        // vertex w is ignored (taken as 1).
        const f32 point[3] = {e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3],
                              e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7],
                              e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11]};
        for (u32 k = 0; k < 3; ++k) {
            // Strict comparisons keep the earlier value on a tie, which decides the sign of a zero
            // bound.
            if (point[k] < lo[k]) lo[k] = point[k];
            if (point[k] > hi[k]) hi[k] = point[k];
        }
    }
}

// The same four points at a time, each lane keeping its own bounds: the
// result is the one-by-one result but for the sign of a zero bound (which of
// +0 and -0 came first), so a zero bound is left to the one-by-one walk
// (false).
bool TransformedBoundsAtOnce(const zVector* points, u32 count, const f32* e, f32 lo[3], f32 hi[3]) {
#if defined(__SSE2__)
    // Each _mm_loadu_ps below reads one vertex's x, y, z and w as four contiguous floats.
    static_assert(sizeof(zVector) == 4 * sizeof(f32), "x, y, z, w side by side");
    __m128 low[3], high[3], m[12];
    for (u32 k = 0; k < 3; ++k) {
        low[k] = _mm_set1_ps(lo[k]);
        high[k] = _mm_set1_ps(hi[k]);
    }
    for (u32 k = 0; k < 12; ++k)
        m[k] = _mm_set1_ps(e[k]);
    // Starts at 1 because the seeds already hold point 0. With count 10, the groups 1-4 and 5-8
    // run here, i ends at 9, and the scalar walk takes vertex 9.
    u32 i = 1;
    for (; i + 4 <= count; i += 4) {
        __m128 x = _mm_loadu_ps(&points[i].x), y = _mm_loadu_ps(&points[i + 1].x);
        __m128 z = _mm_loadu_ps(&points[i + 2].x), w = _mm_loadu_ps(&points[i + 3].x);
        // Turns four rows of x,y,z,w into one register of the four x values, one of the y values,
        // and so on.
        _MM_TRANSPOSE4_PS(x, y, z, w);
        for (u32 k = 0; k < 3; ++k) {
            const __m128 point =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[4 * k], x), _mm_mul_ps(m[4 * k + 1], y)),
                                      _mm_mul_ps(m[4 * k + 2], z)),
                           m[4 * k + 3]);
            // min: the first operand when it is less, as AddPoint's test.
            low[k] = _mm_min_ps(point, low[k]);
            // Each lane keeps its own maximum until the lanes are folded below.
            high[k] = _mm_max_ps(point, high[k]);
        }
    }
    // Folds the four lanes of each axis into the scalar seeds.
    for (u32 k = 0; k < 3; ++k) {
        alignas(16) f32 lanes[2][4];
        _mm_store_ps(lanes[0], low[k]);
        _mm_store_ps(lanes[1], high[k]);
        for (u32 lane = 0; lane < 4; ++lane) {
            if (lanes[0][lane] < lo[k]) lo[k] = lanes[0][lane];
            if (lanes[1][lane] > hi[k]) hi[k] = lanes[1][lane];
        }
    }
    // Handles the zero to three points left over after the groups of four.
    TransformedBounds(points, i, count, e, lo, hi);
    // Any zero bound rejects the whole result, and the caller redoes the entire walk one point at
    // a time.
    for (u32 k = 0; k < 3; ++k)
        if (lo[k] == 0.0f || hi[k] == 0.0f) return false;
    return true;
#else
    (void)points;
    (void)count;
    (void)e;
    (void)lo;
    (void)hi;
    // Without SSE2, the caller always takes the one-by-one walk.
    return false;
#endif
}

} // namespace

zMinMax& zGeometry::GetMinMax(zMinMax& out, const zMatrix4* matrix) const {
    const u32 count = m_vertices.GetCount();
    // With no vertices (for instance after Optimize freed the mesh), the stored box stands in.
    if (count == 0) {
        out = m_bounds;
        if (matrix) {
            const zVector& lo = m_bounds.min;
            const zVector& hi = m_bounds.max;
            zVector corners[8];
            for (int i = 0; i < 8; ++i) {
                // Bits 0, 1 and 2 of i pick hi or lo per axis. i = 5 (binary 101) gives (hi.x,
                // lo.y, hi.z).
                corners[i] = zVector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
            }
            matrix->TransformPoints(corners, corners, 8);
            out.Set(corners[0], corners[0]);
            for (int i = 1; i < 8; ++i)
                out.AddPoint(corners[i]);
        }
        return out;
    }
    zVector first = m_vertices[0];
    // The first point is transformed separately so that it can seed the bounds.
    if (matrix) matrix->TransformPoints(&first, &first, 1);
    out.Set(first, first);
    if (matrix) {
        f32 lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
        // On false, the seeds go back to the first point and every later vertex is walked again,
        // so nothing from the SIMD pass survives.
        if (!TransformedBoundsAtOnce(m_vertices.Get(), count, matrix->e, lo, hi)) {
            for (u32 k = 0; k < 3; ++k)
                lo[k] = hi[k] = k == 0 ? first.x : k == 1 ? first.y : first.z;
            TransformedBounds(m_vertices.Get(), 1, count, matrix->e, lo, hi);
        }
        out.Set(zVector(lo[0], lo[1], lo[2]), zVector(hi[0], hi[1], hi[2]));
    } else {
        for (u32 i = 1; i < count; ++i)
            out.AddPoint(m_vertices[i]);
    }
    // Bounds built from a matrix are points with w 1. Otherwise w is copied from the first vertex,
    // whatever AddPoint left there.
    out.min.w = out.max.w = matrix ? 1.0f : m_vertices[0].w;
    return out;
}

void zGeometry::UpdateMaterialFlags() {
    // Recomputed from scratch: flags a material dropped must not linger.
    m_renderWord = 0;
    m_materialFlags = 0;
    // The geometry stays rigid unless some material is a soft body.
    m_rigid = 1;
    bool smoothing = false;
    for (u32 i = 0; i < m_materials.GetCount(); ++i) {
        const zMaterial* material = m_materials[i].Get();
        if (!material) continue;
        const u32 flags = material->GetFlags();
        m_materialFlags |= flags;
        if (flags & MaterialFlagSoftBody) m_rigid = 0;
        if (flags & MaterialFlagNormalMapTangent) m_renderWord |= GeometryRenderTangents;
        // Smoothing counts only from a material that is not shadeless.
        if ((flags & MaterialFlagSmoothing) && !(flags & MaterialFlagShadeless)) smoothing = true;
    }
    // ForceVertexNormal is tested on the OR of all materials' flags, so one material is enough to
    // set it.
    if (smoothing || (m_materialFlags & MaterialFlagForceVertexNormal)) m_renderWord |= GeometryRenderLit;
}

bool zGeometry::AllocateMaterials(u32 count, bool create) {
    // The old materials are released even when the new allocation then fails.
    m_materials.Free();
    if (count == 0) {
        GetLog() << "[*] No materials allocated for geometry '" << m_name << "'.\n";
        return true;
    }
    if (!m_materials.Allocate(count)) {
        GetLog() << "[!] Could not allocate material array for geometry '" << m_name << "'.\n";
        return false;
    }
    // Without create, the slots stay as Allocate left them, to be filled by SetMaterial.
    if (create) {
        for (u32 i = 0; i < count; ++i) {
            zMaterial* material = new (std::nothrow) zMaterial(m_engine, m_materialHost);
            // On failure, the materials made so far are released along with the array.
            if (!material) {
                m_materials.Free();
                GetLog() << "[!] Could not allocate material array for geometry '" << m_name << "'.\n";
                return false;
            }
            m_materials[i] = material;
        }
    }
    return true;
}

zMaterial* zGeometry::GetMaterial(u32 index) const {
    if (m_materials.IsEmpty()) return nullptr;
    // An index past the end falls back to material 0: index 7 with three materials returns
    // material 0.
    if (index >= m_materials.GetCount()) index = 0;
    return m_materials[index].Get();
}

zMaterial* zGeometry::FindMaterial(const char* name) const {
    const zString wanted(name);
    // found starts at 0, so a name with no match returns material 0. Null slots are skipped.
    u32 found = 0;
    for (u32 i = 0; i < m_materials.GetCount(); ++i) {
        const zMaterial* material = m_materials[i].Get();
        if (material && material->GetName() == wanted) {
            found = i;
            break;
        }
    }
    return GetMaterial(found);
}

void zGeometry::SetMaterial(u32 index, zMaterial* material) {
    // The bound is checked only by assert.
    assert(index < m_materials.GetCount());
    m_materials[index] = material;
}

bool zGeometry::BuildTree(u32 kind) {
    // An existing tree counts as success even when kind differs.
    if (m_tree) return true;
    m_tree = g_treeFactory ? g_treeFactory(kind) : nullptr;
    if (!m_tree) {
        GetLog() << "[!] Failed to allocate geotree.\n";
        return false;
    }
    if (!m_tree->Build(this)) {
        // A failed build leaves no tree, so a later call tries again.
        delete m_tree;
        m_tree = nullptr;
        return false;
    }
    return true;
}

void zGeometry::ComputeBindingTotal() {
    u32 total = 0;
    // A triangle and a quad give 3 + 4 = 7 bindings.
    for (u32 i = 0; i < m_polygons.GetCount(); ++i)
        total += m_polygons[i].cornerCount;
    m_bindingCount = total;
}

bool zGeometry::AllocateVertices(u32 count) {
    FreeTables();
    // Skin weights survive only when the vertex count is unchanged, keeping them one per vertex.
    if (m_skinWeights.GetCount() != count) m_skinWeights.Free();
    return m_vertices.Allocate(count);
}

// Everything laid out by the polygons' corners.
void zGeometry::FreeBindingData() {
    m_firstBinding.Free();
    m_bindingNormals.Free();
    m_bindingTangents.Free();
    m_bindingColors.Free();
    for (auto& channel : m_uvs)
        channel.Free();
    m_uvCount = 0;
    // Tables and the ray tree were built over the old corners, so they go too.
    FreeTables();
    delete m_tree;
    m_tree = nullptr;
}

bool zGeometry::AllocatePolygons(u32 count) {
    FreeBindingData();
    m_polygonNormals.Free();
    m_polygonTangents.Free();
    m_bindingCount = 0;
    m_bindings.Free();
    // The corner counts are left for the caller to set before AllocateBindings.
    return m_polygons.Allocate(count);
}

bool zGeometry::AllocateBindings() {
    FreeBindingData();
    // The total comes from the corner counts the caller has set.
    ComputeBindingTotal();
    if (!m_bindings.Allocate(m_bindingCount)) {
        // On failure, no polygon keeps a pointer into a pool that does not exist.
        for (u32 i = 0; i < m_polygons.GetCount(); ++i)
            m_polygons[i].bindings = nullptr;
        return false;
    }
    u32 next = 0;
    for (u32 i = 0; i < m_polygons.GetCount(); ++i) {
        // Corner counts 3, 0, 4 give pool+0, null and pool+3.
        m_polygons[i].bindings = m_polygons[i].cornerCount ? m_bindings.Get() + next : nullptr;
        next += m_polygons[i].cornerCount;
    }
    return true;
}

bool zGeometry::BuildFirstBindingTable() {
    // An existing table is reused, and having no polygons means failure.
    if (!m_firstBinding.IsEmpty() || m_polygons.IsEmpty()) return !m_firstBinding.IsEmpty();
    if (!m_firstBinding.Allocate(m_polygons.GetCount())) return false;
    u32 next = 0;
    for (u32 i = 0; i < m_polygons.GetCount(); ++i) {
        // Corner counts 3, 4, 3 give the entries 0, 3, 7.
        m_firstBinding[i] = next;
        next += m_polygons[i].cornerCount;
    }
    return true;
}

bool zGeometry::AllocatePolygonNormals() {
    return m_polygonNormals.Allocate(m_polygons.GetCount());
}

bool zGeometry::AllocateBindingNormals() {
    // These per-binding allocations use m_bindingCount as it stands, so AllocateBindings must come
    // first.
    return m_bindingNormals.Allocate(m_bindingCount);
}

bool zGeometry::AllocateBindingColors() {
    return m_bindingColors.Allocate(m_bindingCount);
}

bool zGeometry::AllocateUVChannels(u32 count) {
    // The bound is checked only by assert; the loop indexes m_uvs directly.
    assert(count <= GeometryMaxUVChannels);
    for (auto& channel : m_uvs)
        channel.Free();
    m_uvCount = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!m_uvs[i].Allocate(m_bindingCount)) {
            // A partial failure frees every channel and leaves m_uvCount at 0.
            for (auto& channel : m_uvs)
                channel.Free();
            return false;
        }
    }
    m_uvCount = count;
    return true;
}

bool zGeometry::AllocateBindingTangents() {
    return m_bindingTangents.Allocate(m_bindingCount);
}

bool zGeometry::Optimize(u32 leafBudget) {
    // The box is recomputed while the vertices still exist, since FreeData may drop them below.
    GetMinMax(m_bounds);
    // Any previous octree is deleted here. Under nothrow, a failed allocation leaves the pointer
    // null.
    m_octree.reset(new (std::nothrow) zOctreeNode(m_engine));
    std::vector<u32> polygons;
    if (m_octree && !m_polygons.IsEmpty()) {
        try {
            polygons.resize(m_polygons.GetCount());
        } catch (const std::bad_alloc&) {
            polygons.clear();
        }
    }
    // The leaves read the per-binding attributes through the first-binding
    // table.
    if (!m_octree || polygons.empty() || !BuildFirstBindingTable()) {
        GetLog() << "[!] Octree failed to allocate polygon list.\n";
        return false;
    }
    for (u32 i = 0; i < m_polygons.GetCount(); ++i)
        polygons[i] = i;
    zOctreeBuild run;
    // A leafBudget below the minimum is raised to it, and a leaf may hold up to twice the result.
    const u32 budget = leafBudget < OctreeMinimumLeafBudget ? OctreeMinimumLeafBudget : leafBudget;
    try {
        run.Prepare(*this);
        const u32 count = u32(polygons.size());
        m_octree->Build(*this, polygons.data(), count, run.Bounds(polygons.data(), count), OctreeDepthBudget,
                        2 * budget, run);
    } catch (const std::bad_alloc&) {
        // A partition list: a tree missing polygons must not replace the
        // source, which stays whole.
        GetLog() << "[!] Octree failed to allocate polygon list.\n";
        m_octree.reset();
        return false;
    }
    GetLog() << "Octree summary: " << run.leafCount << " leaves referencing " << run.polygonTotal
             << " polygon(s).\n";
    // FreeData below honours these bits together with any already set in the mask.
    m_keepMask |= GeometryKeepMaterials | GeometryKeepOctree | GeometryKeepProxies;
    if (!m_engine->GetKeepSource()) FreeData();
    return true;
}

bool zGeometry::AllocateSkin(u32 boneCount) {
    // The weights are sized by the current vertex count, so vertices must be allocated first.
    if (!AllocateSkinBones(boneCount) || !AllocateSkinWeights()) {
        FreeSkin();
        return false;
    }
    return true;
}

bool zGeometry::AllocateSkinBones(u32 boneCount) {
    // Freeing the skin first also drops any weights, and AllocateSkin makes them again after this.
    FreeSkin();
    if (!m_boneNames.Allocate(boneCount) || !m_boneBinds.Allocate(boneCount)) {
        FreeSkin();
        return false;
    }
    return true;
}

bool zGeometry::AllocateSkinWeights() {
    // One weight record per current vertex.
    return m_skinWeights.Allocate(m_vertices.GetCount());
}

void zGeometry::FreeSkin() {
    m_boneNames.Free();
    m_boneBinds.Free();
    m_skinWeights.Free();
}

bool zGeometry::ReachesThroughProxies(const zGeometry* target) const {
    // Proxy graphs are tiny; a visited list keeps a cycle elsewhere finite.
    std::vector<const zGeometry*> pending{this};
    std::vector<const zGeometry*> visited;
    while (!pending.empty()) {
        const zGeometry* geometry = pending.back();
        pending.pop_back();
        // This is tested before the visited check, so a start equal to target returns true at
        // once.
        if (geometry == target) return true;
        bool seen = false;
        for (const zGeometry* old : visited)
            seen = seen || old == geometry;
        if (seen) continue;
        visited.push_back(geometry);
        if (geometry->GetLodProxy()) pending.push_back(geometry->GetLodProxy());
        if (geometry->GetShadowProxy()) pending.push_back(geometry->GetShadowProxy());
    }
    return false;
}

namespace {

bool RefusesProxy(const zGeometry& geometry, const zGeometry* proxy) {
    // A null proxy is never refused, so passing null clears the link. Walking from the proxy finds
    // geometry itself when the proxy is the geometry or leads back to it.
    if (!proxy || !proxy->ReachesThroughProxies(&geometry)) return false;
    GetLog() << "[!] Proxy '" << proxy->GetName() << "' of geometry '" << geometry.GetName()
             << "' refers back to it, proxy refused.\n";
    return true;
}

} // namespace

bool zGeometry::SetLodProxy(zGeometry* proxy) {
    // On refusal, the current LOD proxy stays as it was.
    if (RefusesProxy(*this, proxy)) return false;
    m_lodProxy = proxy;
    return true;
}

bool zGeometry::SetShadowProxy(zGeometry* proxy) {
    // On refusal, the current shadow proxy stays as it was.
    if (RefusesProxy(*this, proxy)) return false;
    m_shadowProxy = proxy;
    return true;
}
