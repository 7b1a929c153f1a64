/*
 * Builds and caches Bullet collision shapes for a world: primitives keyed by type, dimensions and
 * scale, compounds keyed by their children, and convex hulls and triangle meshes keyed by geometry
 * name. Primitives and compounds sit in hash multimaps. A lookup there hashes the key with FNV-1a,
 * then confirms a hit by comparing bits exactly. Entries that only the cache still holds are swept
 * out once the cache has doubled. Convex and mesh shapes sit in lists searched by name and are
 * built from geometry loaded through the engine. Meshes fan polygons into triangles and remember
 * each triangle's source polygon, so a hit triangle can be mapped back to a material.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "core/log.h"
#include "engine/engine.h"
#include "physics/bullet_world.h"
#include "render/geometry.h"

namespace {

// A compound whose box is worked out as the library's, with the margin read
// directly: the same operations in the same order, so the same bits, without
// the library's three virtual margin calls and their spills. A body's box is
// asked for at every step.
class zCompoundShape : public btCompoundShape {
  public:
    void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override {
        btVector3 halfExtents = btScalar(0.5) * (m_localAabbMax - m_localAabbMin);
        btVector3 center = btScalar(0.5) * (m_localAabbMax + m_localAabbMin);
        // With no children the stored local bounds are ignored, so the result is a margin-sized
        // box around the transform's origin.
        if (m_children.size() == 0) {
            halfExtents.setValue(0, 0, 0);
            center.setValue(0, 0, 0);
        }
        const btScalar margin = btCompoundShape::getMargin();
        halfExtents += btVector3(margin, margin, margin);
        const btMatrix3x3 absolute = transform.getBasis().absolute();
        const btVector3 worldCenter = transform(center);
        // Each world extent is the dot of the margin-grown half extents with one row of the
        // absolute basis: half extents (1,2,0) turned 90° about z give world extents (2,1,0).
        const btVector3 extent = halfExtents.dot3(absolute[0], absolute[1], absolute[2]);
        aabbMin = worldCenter - extent;
        aabbMax = worldCenter + extent;
    }
};

// Byte strides of one packed vertex and one triangle's indices, as passed to the hull and the
// index-vertex array.
constexpr int PackedStride = 3 * sizeof(f32);
constexpr int IndexStride = 3 * sizeof(i32);

// The geometry of a collision shape, or null (logged) when it has nothing to
// build from.
zGeometry* LoadShapeGeometry(zEngine* engine, const char* name, bool needPolygons) {
    // A null engine or name gives null without logging; only geometry without vertices, or without
    // polygons when they are needed, is logged.
    zGeometry* geometry = engine && name ? engine->LoadGeometry(name, true, false) : nullptr;
    if (!geometry) return nullptr;
    if (geometry->GetVertexCount() == 0 || (needPolygons && geometry->GetPolygonCount() == 0)) {
        GetLog() << "[!] No geometry data in '" << name << "' to build collision shape.\n";
        return nullptr;
    }
    return geometry;
}

// Copies the vertices as packed x, y, z and returns their mean (w = 1).
zVector PackVertices(const zGeometry& geometry, f32* out) {
    const zVector* vertices = geometry.GetVertices();
    const u32 count = geometry.GetVertexCount();
    zVector sum(0.0f, 0.0f, 0.0f, 1.0f);
    for (u32 i = 0; i < count; ++i) {
        out[3 * i] = vertices[i].x;
        out[3 * i + 1] = vertices[i].y;
        out[3 * i + 2] = vertices[i].z;
        sum.x += vertices[i].x;
        sum.y += vertices[i].y;
        sum.z += vertices[i].z;
    }
    // Both callers pass only geometry that LoadShapeGeometry accepted, so count is at least one
    // here; vertices (0,0,0) and (2,0,0) give (1,0,0,1).
    return zVector(sum.x / f32(count), sum.y / f32(count), sum.z / f32(count), 1.0f);
}

// Scans the list front to back and returns the first entry whose name compares equal, or an empty
// pointer.
template <typename T> zSharedPtr<T> FindShape(const zList<zSharedPtr<T>>& cache, const char* name) {
    for (auto* node = cache.GetHead(); node; node = node->next)
        if (node->value->name == name) return node->value;
    return zSharedPtr<T>();
}

// FNV-1a over bytes, continuing from hash.
u64 HashBytes(u64 hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Xor then multiply per byte, so the result is order dependent and one call's output can seed
    // the next to chain several fields.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The FNV-1a 64-bit offset basis that starts each chain.
constexpr u64 HashStart = 14695981039346656037ull;

bool SameBits(const zVector& a, const zVector& b) {
    // Only x, y and z are compared, matching the hashed bytes. 0.0 and -0.0 therefore count as
    // different keys.
    return std::memcmp(&a, &b, 3 * sizeof(f32)) == 0;
}

// A match needs the same count and, in the same order, the same holder pointer, shape pointer and
// place bytes; this confirms a hash hit in GetCompound.
bool SameChildren(const zBulletCompound& compound, const zBulletCompound::Child* children, u32 count) {
    if (compound.childCount != count) return false;
    for (u32 i = 0; i < count; ++i) {
        const zBulletCompound::Child& child = compound.children[i];
        if (child.holder.Get() != children[i].holder.Get() || child.shape != children[i].shape ||
            std::memcmp(child.place, children[i].place, sizeof child.place) != 0)
            return false;
    }
    return true;
}

// Once the cache has doubled since the last sweep, the entries that only the
// cache holds leave it.
template <typename T> void SweepCache(std::unordered_multimap<u64, zSharedPtr<T>>& cache, size_t& sweepAt) {
    // After a sweep that leaves 40 entries, the next one runs at 80; a sweep that leaves 20 sets
    // it to 64.
    if (cache.size() < sweepAt) return;
    for (auto at = cache.begin(); at != cache.end();) {
        // A count of one means the cache's own pointer is the last holder.
        if (at->second->GetRefCount() == 1) {
            at = cache.erase(at);
        } else {
            ++at;
        }
    }
    sweepAt = std::max<size_t>(64, 2 * cache.size());
}

// Adds entry under hash; a cache that cannot grow leaves it out (it still
// works, unshared).
template <typename T> void AddToCache(std::unordered_multimap<u64, zSharedPtr<T>>& cache, size_t& sweepAt, u64 hash,
                                      const zSharedPtr<T>& entry) {
    // A bad_alloc from sweeping or inserting is swallowed, so the caller still gets its freshly
    // built entry.
    try {
        SweepCache(cache, sweepAt);
        cache.emplace(hash, entry);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

// Zero dimensions and unit scale, with w set to 1.
zBulletPrimitive::zBulletPrimitive() : dimensions(0.0f, 0.0f, 0.0f, 1.0f), scale(1.0f, 1.0f, 1.0f, 1.0f) {}
zBulletPrimitive::~zBulletPrimitive() = default;

zBulletCompound::zBulletCompound() = default;
zBulletCompound::~zBulletCompound() = default;

btCompoundShape* NewBulletCompoundShape() { return NewBulletObject<zCompoundShape>(); }

zSharedPtr<zBulletCompound> MakeBulletCompound(const zBulletCompound::Child* children, u32 count) {
    zSharedPtr<zBulletCompound> compound(new (std::nothrow) zBulletCompound);
    if (!compound) return compound;
    // At least one element is allocated, so the null check below means failure even when count is
    // zero.
    compound->children.reset(new (std::nothrow) zBulletCompound::Child[count ? count : 1]);
    compound->shape.reset(NewBulletCompoundShape());
    // Returning an empty pointer drops the partly built compound.
    if (!compound->children || !compound->shape) return zSharedPtr<zBulletCompound>();
    compound->childCount = count;
    for (u32 i = 0; i < count; ++i) {
        const zBulletCompound::Child& child = children[i];
        compound->children[i] = child;
        const f32* p = child.place;
        // place holds twelve floats: the basis rows in p[0..8] and the origin in p[9..11].
        const btTransform place(btMatrix3x3(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]),
                                btVector3(p[9], p[10], p[11]));
        // The compound takes the raw shape pointer; the copy kept in children, holder included, is
        // what SameChildren later compares.
        compound->shape->addChildShape(place, child.shape);
    }
    return compound;
}

zSharedPtr<zBulletPrimitive> zBulletWorld::GetPrimitive(u32 type, const zVector& dimensions, const zVector& scale) {
    // The hash covers the same bytes that SameBits compares, so equal keys always land in one
    // bucket range.
    u64 hash = HashBytes(HashStart, &type, sizeof type);
    hash = HashBytes(hash, &dimensions, 3 * sizeof(f32));
    hash = HashBytes(hash, &scale, 3 * sizeof(f32));
    const auto found = m_primitiveCache.equal_range(hash);
    for (auto at = found.first; at != found.second; ++at) {
        const zBulletPrimitive& cached = *at->second;
        // Hashes can collide, so a cached entry is returned only when its type and bits match
        // exactly.
        if (cached.type == type && SameBits(cached.dimensions, dimensions) && SameBits(cached.scale, scale))
            return at->second;
    }
    zSharedPtr<zBulletPrimitive> primitive(new (std::nothrow) zBulletPrimitive);
    if (!primitive) return primitive;
    // Box and cylinder take these half extents, so dimensions (2,4,6) give (1,2,3). The sphere
    // takes x as its radius. The cone takes half x and half z. The capsule takes half x and the
    // full z.
    const btVector3 half(0.5f * dimensions.x, 0.5f * dimensions.y, 0.5f * dimensions.z);
    btCollisionShape* shape = nullptr;
    switch (type) {
    case PhysicShapeBox: shape = NewBulletObject<btBoxShape>(half); break;
    case PhysicShapeSphere: shape = NewBulletObject<btSphereShape>(dimensions.x); break;
    case PhysicShapeCylinder: shape = NewBulletObject<btCylinderShapeZ>(half); break;
    case PhysicShapeCone: shape = NewBulletObject<btConeShapeZ>(half.x(), half.z()); break;
    case PhysicShapeCapsule: shape = NewBulletObject<btCapsuleShapeZ>(half.x(), dimensions.z); break;
    // An unknown type leaves shape null, so nothing is returned or cached.
    default: break;
    }
    if (!shape) return zSharedPtr<zBulletPrimitive>();
    // Scaling is set on the shape itself, which is why scale is part of the cache key.
    shape->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
    primitive->type = type;
    primitive->dimensions = dimensions;
    primitive->scale = scale;
    primitive->shape.reset(shape);
    AddToCache(m_primitiveCache, m_primitiveSweepAt, hash, primitive);
    return primitive;
}

zSharedPtr<zBulletCompound> zBulletWorld::GetCompound(const zBulletCompound::Child* children, u32 count) {
    // The key uses pointer identity of holders and shapes plus the raw place bytes, not the
    // contents of the shapes.
    u64 hash = HashBytes(HashStart, &count, sizeof count);
    for (u32 i = 0; i < count; ++i) {
        const zSharedObject* holder = children[i].holder.Get();
        hash = HashBytes(hash, &holder, sizeof holder);
        hash = HashBytes(hash, &children[i].shape, sizeof children[i].shape);
        hash = HashBytes(hash, children[i].place, sizeof children[i].place);
    }
    const auto found = m_compoundCache.equal_range(hash);
    for (auto at = found.first; at != found.second; ++at)
        if (SameChildren(*at->second, children, count)) return at->second;
    zSharedPtr<zBulletCompound> compound = MakeBulletCompound(children, count);
    if (!compound) return compound;
    // Only compounds taken from the cache are marked shared; MakeBulletCompound alone leaves the
    // flag unset.
    compound->shared = true;
    AddToCache(m_compoundCache, m_compoundSweepAt, hash, compound);
    return compound;
}

zBulletConvex::zBulletConvex() : centre(0.0f, 0.0f, 0.0f, 1.0f) {}
zBulletConvex::~zBulletConvex() = default;

zBulletMesh::zBulletMesh() : centre(0.0f, 0.0f, 0.0f, 1.0f) {}

// The tree shape is released first, then the array it reads, then the buffers the array points
// into.
zBulletMesh::~zBulletMesh() {
    shape.reset();
    array.reset();
    indices.reset();
    vertices.reset();
}

// Maps a Bullet triangle index to its source polygon's material. An out-of-range triangle or
// polygon index, or a missing table, gives null.
zMaterial* zBulletMesh::GetTriangleMaterial(i32 triangle) const {
    if (!geometry || !trianglePolygons || triangle < 0 || u32(triangle) >= triangleCount) return nullptr;
    const u32 polygon = trianglePolygons[triangle];
    if (polygon >= geometry->GetPolygonCount()) return nullptr;
    return geometry->GetMaterial(geometry->GetPolygons()[polygon].material);
}

zSharedPtr<zBulletConvex> zBulletWorld::GetConvex(const char* name) {
    if (!name) return zSharedPtr<zBulletConvex>();
    // A second request for the same name returns the same cached object.
    if (zSharedPtr<zBulletConvex> cached = FindShape(m_convexCache, name)) return cached;
    const zGeometry* geometry = LoadShapeGeometry(GetEngine(), name, false);
    if (!geometry) return zSharedPtr<zBulletConvex>();
    zSharedPtr<zBulletConvex> convex(new (std::nothrow) zBulletConvex);
    const u32 count = geometry->GetVertexCount();
    // The size is computed in size_t so count * 3 cannot wrap in 32 bits.
    std::unique_ptr<f32[]> points(new (std::nothrow) f32[size_t(count) * 3]);
    if (convex && points) {
        convex->name = name;
        convex->centre = PackVertices(*geometry, points.get());
        // The hull copies the points.
        convex->shape.reset(NewBulletObject<btConvexHullShape>(points.get(), int(count), PackedStride));
    }
    // Any failure, the cache refusing the entry included, is logged and returns empty, releasing
    // what was built.
    if (!convex || !points || !convex->shape || !m_convexCache.Add(convex)) {
        GetLog() << "[!] Failed to allocate bullet convex.\n";
        return zSharedPtr<zBulletConvex>();
    }
    return convex;
}

zSharedPtr<zBulletMesh> zBulletWorld::GetMesh(const char* name) {
    if (!name) return zSharedPtr<zBulletMesh>();
    if (zSharedPtr<zBulletMesh> cached = FindShape(m_meshCache, name)) return cached;
    zGeometry* geometry = LoadShapeGeometry(GetEngine(), name, true);
    if (!geometry) return zSharedPtr<zBulletMesh>();

    const u32 vertexCount = geometry->GetVertexCount();
    const zPolygon* polygons = geometry->GetPolygons();
    const u32 polygonCount = geometry->GetPolygonCount();
    // A polygon with n corners fans into n - 2 triangles, and fewer than three corners give none:
    // a quad and a pentagon give 5. The u64 sum cannot overflow.
    u64 fanTriangles = 0;
    for (u32 p = 0; p < polygonCount; ++p)
        if (polygons[p].cornerCount >= 3) fanTriangles += polygons[p].cornerCount - 2u;

    zSharedPtr<zBulletMesh> mesh(new (std::nothrow) zBulletMesh);
    if (!mesh) {
        GetLog() << "[!] Failed to allocate bullet mesh.\n";
        return zSharedPtr<zBulletMesh>();
    }
    mesh->name = name;
    mesh->vertices.reset(new (std::nothrow) f32[size_t(vertexCount) * 3]);
    // The extra slots keep the allocation non-empty when no triangles are expected, so a null
    // result means failure.
    mesh->indices.reset(new (std::nothrow) i32[size_t(fanTriangles) * 3 + 3]);
    mesh->trianglePolygons.reset(new (std::nothrow) u32[size_t(fanTriangles) + 1]);
    if (!mesh->vertices || !mesh->indices || !mesh->trianglePolygons) {
        GetLog() << "[!] Failed to allocate bullet mesh.\n";
        return zSharedPtr<zBulletMesh>();
    }
    mesh->vertexCount = vertexCount;
    mesh->centre = PackVertices(*geometry, mesh->vertices.get());

    // Bullet reads the indices unchecked: a triangle naming a vertex past the
    // end is left out.
    u32 triangles = 0;
    bool skipped = false;
    for (u32 p = 0; p < polygonCount; ++p) {
        const zPolygon& polygon = polygons[p];
        // Fans around corner 0: a quad (a,b,c,d) gives (a,b,c) and (a,c,d).
        for (u32 k = 1; k + 1 < polygon.cornerCount; ++k) {
            const u32 corners[3] = {polygon.bindings[0], polygon.bindings[k], polygon.bindings[k + 1]};
            if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
                skipped = true;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                mesh->indices[3 * triangles + c] = i32(corners[c]);
            // Records the source polygon so GetTriangleMaterial can find the material for this
            // triangle index.
            mesh->trianglePolygons[triangles] = p;
            ++triangles;
        }
    }
    if (skipped) GetLog() << "[*] Triangles with a vertex index out of range left out of '" << name << "'.\n";
    // Reached when every triangle was skipped or no polygon had three corners.
    if (triangles == 0) {
        // An empty tree is no shape at all.
        GetLog() << "[!] No geometry data in '" << name << "' to build collision shape.\n";
        return zSharedPtr<zBulletMesh>();
    }
    mesh->triangleCount = triangles;
    // The geometry is kept for the material lookups in GetTriangleMaterial.
    mesh->geometry = geometry;
    // The array refers to the mesh's index and vertex buffers without copying them, so these must
    // outlive it, as the destructor's order ensures.
    mesh->array.reset(NewBulletObject<btTriangleIndexVertexArray>(int(triangles), mesh->indices.get(),
                                                                  IndexStride, int(vertexCount),
                                                                  mesh->vertices.get(), PackedStride));
    if (mesh->array)
        mesh->shape.reset(NewBulletObject<btBvhTriangleMeshShape>(mesh->array.get(), true, true));
    if (!mesh->shape || !m_meshCache.Add(mesh)) {
        GetLog() << "[!] Failed to allocate bullet mesh.\n";
        return zSharedPtr<zBulletMesh>();
    }
    return mesh;
}
