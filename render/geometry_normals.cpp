// Polygon normals, binding normals and tangent frames of zGeometry.
//
// Smoothing: a binding of polygon p takes the mean, with equal weights, of
// the unit normals of the polygons around its vertex whose normal lies
// within the maximum smoothing angle (degrees) of p's material; p itself
// always counts. Tangent frames are smoothed over the same polygons.
#include <cmath>

#include "core/log.h"
#include "render/geometry.h"
#include "render/material.h"

namespace {

// Derives a face normal and a UV tangent frame for each polygon, then a normal and a tangent frame
// for each binding (polygon corner), smoothed over the polygons that share its vertex.
// ComputeVertexNormals and ComputeTangentFrames first make sure polygon normals and tangents
// exist, then read the vertex-to-polygon table and the first-binding table, where binding
// m_firstBinding[p] + c is corner c of polygon p. Results go to m_polygonNormals,
// m_polygonTangents, m_bindingNormals and m_bindingTangents. Passing force recomputes a buffer
// that is already filled. A neighbour is included when the dot product of its face normal with the
// polygon's reaches the material's cosine threshold.
constexpr f32 DegreesToRadians = 3.14159265358979f / 180.0f;
// Subtracted from the cosine so rounding cannot drop a neighbour that sits exactly at the
// threshold: two copies of one unit normal may dot to 0.9999995, which is below cos 0 = 1 but
// above 1 - 1e-6.
constexpr f32 AngleSlack = 1e-6f;

// Clears w so that every stored normal, tangent and bitangent is a pure direction, whatever w the
// vector math left in it.
zVector AsDirection(zVector vector) {
    vector.w = 0.0f;
    return vector;
}

// The first fan triangle (Q0, Qk, Qk+1) that is not degenerate gives
// (Qk+1 - Q0) x (Qk - Q0), normalised; (0, 0, 0) when there is none.
zVector FaceNormal(const zPolygon& polygon, const zVector* vertices) {
    // Points and segments have no plane, so they get the zero normal and add nothing to a
    // neighbour's sum.
    if (polygon.cornerCount < 3) return zVector(0.0f, 0.0f, 0.0f, 0.0f);
    const zVector& q0 = vertices[polygon.bindings[0]];
    // For a quad Q0..Q3, the triangle (Q0, Q1, Q2) is tried first, then (Q0, Q2, Q3). Putting the
    // later corner first in the cross product fixes which side the normal faces.
    for (u32 k = 1; k + 1 < polygon.cornerCount; ++k) {
        const zVector a = vertices[polygon.bindings[k + 1]].Sub(q0);
        const zVector b = vertices[polygon.bindings[k]].Sub(q0);
        const zVector normal = a.Cross(b);
        // The tiny squared-length floor skips triangles whose corners coincide or lie on one line,
        // so one collapsed corner does not zero the whole polygon.
        if (normal.Length2() > 1e-20f) return AsDirection(normal.Normalize());
    }
    return zVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// cos of the material's maximum smoothing angle, minus a little slack so
// that coplanar neighbours always count.
f32 SmoothingCosine(const zMaterial* material) {
    f32 degrees = material ? material->GetMaxSmoothingAngle() : 0.0f;
    // The negated test also sends NaN to 0 degrees. An angle of 0 gives a threshold just under 1,
    // so only neighbours facing the same way are smoothed together. Example: 60 degrees gives 0.5
    // - 1e-6.
    if (!(degrees > 0.0f)) degrees = 0.0f;
    // At 180 degrees the threshold is -1 - 1e-6, below any dot product of unit normals, so every
    // neighbour counts.
    if (degrees > 180.0f) degrees = 180.0f;
    return std::cos(degrees * DegreesToRadians) - AngleSlack;
}

bool IsZero(const zVector& vector) {
    // Exact comparison, used on normals and tangents that were stored or summed as zero.
    return vector.x == 0.0f && vector.y == 0.0f && vector.z == 0.0f;
}

// The UV channel of the material's active, textured Normal stage; -1 when it
// has none.
i32 NormalStageChannel(const zMaterial* material) {
    if (!material) return -1;
    const zTextureStage* stage = material->GetStageByType(StageTypeNormal);
    // Only a stage that is active and has a texture counts. Its UV index is returned unchecked;
    // callers compare it with m_uvCount and with the channel's size.
    if (!stage || !stage->active || !stage->texture) return -1;
    return stage->uvMapIndex;
}

} // namespace

bool zGeometry::ComputePolygonNormals(bool force) {
    // Existing normals are kept unless force is set, so the other Compute methods can call this
    // cheaply with false.
    if (!m_polygonNormals.IsEmpty() && !force) return true;
    if (m_polygons.IsEmpty()) return false;
    GetLog() << "Compute polygon normal for " << m_name << ".\n";
    // One normal per polygon, indexed like m_polygons.
    if (!m_polygonNormals.Allocate(m_polygons.GetCount())) {
        GetLog() << "[!] zGeometry::ComputePolygonNormal() failed to allocate buffer!\n";
        return false;
    }
    for (u32 p = 0; p < m_polygons.GetCount(); ++p)
        m_polygonNormals[p] = FaceNormal(m_polygons[p], m_vertices.Get());
    return true;
}

bool zGeometry::ComputePolygonTangents() {
    if (m_polygons.IsEmpty()) return false;
    // Tangents are rebuilt on each call. The buffer is allocated only when the first polygon with
    // a usable normal-map channel appears, so an empty buffer afterwards means no polygon
    // qualified, and the method returns false.
    m_polygonTangents.Free();
    // UVs are stored per binding, so the polygon's first binding index is needed to find the UVs
    // of its corners.
    if (!BuildFirstBindingTable()) return false;
    bool missingChannel = false;
    for (u32 p = 0; p < m_polygons.GetCount(); ++p) {
        const zPolygon& polygon = m_polygons[p];
        if (polygon.cornerCount < 3) continue;
        const i32 channel = NormalStageChannel(GetMaterial(polygon.material));
        if (channel < 0) continue;
        // A channel not sized for these bindings (the binding count was
        // stale when it was made) is as good as missing.
        if (u32(channel) >= m_uvCount ||
            m_uvs[channel].GetCount() < m_firstBinding[p] + polygon.cornerCount) {
            missingChannel = true;
            continue;
        }
        if (m_polygonTangents.IsEmpty() && !m_polygonTangents.Allocate(m_polygons.GetCount())) {
            GetLog() << "[!] zGeometry::ComputePolygonTangent() failed to allocate buffer!\n";
            return false;
        }
        // Only the first three corners define the frame; any further corners of the polygon share
        // it.
        const zVector2* uvs = m_uvs[channel].Get() + m_firstBinding[p];
        const zVector& q0 = m_vertices[polygon.bindings[0]];
        const zVector edge1 = m_vertices[polygon.bindings[1]].Sub(q0);
        const zVector edge2 = m_vertices[polygon.bindings[2]].Sub(q0);
        const f32 du1 = uvs[1].x - uvs[0].x, dv1 = uvs[1].y - uvs[0].y;
        const f32 du2 = uvs[2].x - uvs[0].x, dv2 = uvs[2].y - uvs[0].y;
        // This is the determinant of the 2x2 matrix of UV edges. Example: UVs (0,0), (1,0), (0,1)
        // give du1 = 1, dv1 = 0, du2 = 0, dv2 = 1 and a determinant of 1, so the tangent is edge1
        // and the bitangent is edge2, both normalised.
        const f32 determinant = du1 * dv2 - du2 * dv1;
        zTangentFrame& frame = m_polygonTangents[p];
        if (std::fabs(determinant) < 1e-20f) continue; // no UV area: no frame
        // The sign of the inverse determinant flips both vectors when the UVs are mirrored;
        // normalising removes its size but keeps that sign.
        const f32 r = 1.0f / determinant;
        frame.tangent = AsDirection(edge1.MulReal(dv2).Sub(edge2.MulReal(dv1)).MulReal(r).Normalize());
        frame.bitangent = AsDirection(edge2.MulReal(du1).Sub(edge1.MulReal(du2)).MulReal(r).Normalize());
    }
    if (missingChannel) GetLog() << "[*] Missing UV sets to compute tangent frame in '" << m_name << "'.\n";
    // True when at least one polygon had a channel, even if every such polygon had no UV area.
    return !m_polygonTangents.IsEmpty();
}

bool zGeometry::WantsTangentFrames() const {
    // The method is const and cannot build the first-binding table, so it answers false until a
    // Compute method has built it.
    if (m_firstBinding.IsEmpty()) return false;
    for (u32 p = 0; p < m_polygons.GetCount(); ++p) {
        const zPolygon& polygon = m_polygons[p];
        const zMaterial* material = GetMaterial(polygon.material);
        // Only materials flagged for tangent-space normal maps ask for frames. The channel check
        // that follows is the same one ComputePolygonTangents makes.
        if (polygon.cornerCount < 3 || !material || !(material->GetFlags() & MaterialFlagNormalMapTangent))
            continue;
        const i32 channel = NormalStageChannel(material);
        if (channel >= 0 && u32(channel) < m_uvCount &&
            m_uvs[channel].GetCount() >= m_firstBinding[p] + polygon.cornerCount)
            return true;
    }
    return false;
}

bool zGeometry::ComputeVertexNormals(bool force) {
    // Binding normals are kept unless force is set. Polygon normals are computed here only if
    // absent, never forced.
    if (!m_bindingNormals.IsEmpty() && !force) return true;
    if (m_polygons.IsEmpty()) return false;
    if (!ComputePolygonNormals(false)) return false;
    // Its result is not checked, because binding normals do not depend on tangents.
    ComputePolygonTangents();
    if (!BuildVertexToPolygonTable()) return false;
    GetLog() << "Compute vertex normal for " << m_name << ".\n";
    // A zero binding count is recomputed rather than failing, since the buffer below is sized by
    // it.
    if (m_bindingCount == 0) {
        GetLog() << "[!] The total binding count is wrong. Check that the importer did properly update this "
                    "flag.\n";
        ComputeBindingTotal();
    }
    if (!m_bindingNormals.Allocate(m_bindingCount)) {
        GetLog() << "[!] zGeometry::ComputeVertexNormal() failed to allocate buffer!\n";
        return false;
    }
    // Entry p of this table is the index of polygon p's first binding.
    if (!BuildFirstBindingTable()) return false;
    // The last result per vertex: the corners of a flat fan's centre share
    // their own normal (within rounding) and threshold, and must not cost k^2.
    struct Memo {
        zVector own;
        // Thresholds never exceed 1 - 1e-6, so the 2 of a fresh entry never matches a real one.
        f32 threshold = 2.0f; // no cosine is this large: empty
        zVector normal;
    };
    zGeometryBuffer<Memo> memo;
    // If the per-vertex buffer cannot be allocated, the loop still runs, only without reuse.
    const bool memoized = memo.Allocate(m_vertices.GetCount());
    for (u32 p = 0; p < m_polygons.GetCount(); ++p) {
        const zPolygon& polygon = m_polygons[p];
        const zVector& own = m_polygonNormals[p];
        const f32 threshold = SmoothingCosine(GetMaterial(polygon.material));
        for (u32 c = 0; c < polygon.cornerCount; ++c) {
            const u32 binding = m_firstBinding[p] + c;
            // Stops at the end of the buffer sized by m_bindingCount.
            if (binding >= m_bindingCount) break;
            const u32 vertex = polygon.bindings[c];
            // Reuse needs exactly the same threshold and a face normal within a squared distance
            // of 1e-12 of the stored one; the stored binding normal is then copied.
            if (memoized && memo[vertex].threshold == threshold &&
                zVector::Dist2(memo[vertex].own, own) <= 1e-12f) {
                m_bindingNormals[binding] = memo[vertex].normal;
                continue;
            }
            const zVertexPolygons& around = m_vertexPolygons[vertex];
            zVector sum(0.0f, 0.0f, 0.0f);
            for (u32 i = 0; i < around.count; ++i) {
                const u32 q = around.polygons[i];
                // Only back-to-back repeats of a polygon in the vertex's list are skipped, so a
                // polygon listed twice in a row is summed once.
                if (i > 0 && around.polygons[i - 1] == q) continue;
                const zVector& other = m_polygonNormals[q];
                // p always counts. Others count when their face normal lies within the smoothing
                // angle. Example: a threshold of 0.5 - 1e-6 takes a neighbour at 45 degrees (dot
                // 0.707) and drops one at 90 degrees (dot 0).
                if (q == p || own.Dot(other) >= threshold) sum = sum.Add(other);
            }
            const zVector normal = sum.Normalize();
            // If the unit normals cancel, for example two opposite faces at a 180-degree limit,
            // the sum is zero and the polygon's own normal is used.
            m_bindingNormals[binding] = AsDirection(IsZero(normal) ? own : normal);
            if (memoized) memo[vertex] = Memo{own, threshold, m_bindingNormals[binding]};
        }
    }
    return true;
}

bool zGeometry::ComputeTangentFrames(bool force) {
    if (!m_bindingTangents.IsEmpty() && !force) return true;
    if (m_polygons.IsEmpty()) return false;
    GetLog() << "Compute vertex tangent for " << m_name << ".\n";
    if (!ComputePolygonNormals(false)) return false;
    ComputePolygonTangents();
    if (!BuildVertexToPolygonTable()) return false;
    if (m_bindingCount == 0) {
        GetLog() << "[!] ComputeVertexTangent() pol_binding_count member wasn't set! Check that the importer "
                    "updates "
                    "this flag.\n";
        ComputeBindingTotal();
    }
    // With no polygon frame at all there is nothing to smooth, and the call fails before
    // allocating.
    if (m_polygonTangents.IsEmpty()) return false;
    if (!m_bindingTangents.Allocate(m_bindingCount)) {
        GetLog() << "[!] zGeometry::ComputeVertexTangent() failed to allocate buffer!\n";
        return false;
    }
    if (!BuildFirstBindingTable()) return false;
    for (u32 p = 0; p < m_polygons.GetCount(); ++p) {
        const zPolygon& polygon = m_polygons[p];
        const zTangentFrame& own = m_polygonTangents[p];
        const f32 threshold = SmoothingCosine(GetMaterial(polygon.material));
        for (u32 c = 0; c < polygon.cornerCount; ++c) {
            const u32 binding = m_firstBinding[p] + c;
            if (binding >= m_bindingCount) break;
            // A corner of a polygon with no frame is skipped, and its binding is not written.
            if (IsZero(own.tangent)) continue;
            const zVertexPolygons& around = m_vertexPolygons[polygon.bindings[c]];
            zVector tangent(0.0f, 0.0f, 0.0f), bitangent(0.0f, 0.0f, 0.0f);
            for (u32 i = 0; i < around.count; ++i) {
                const u32 q = around.polygons[i];
                if (i > 0 && around.polygons[i - 1] == q) continue;
                const zTangentFrame& other = m_polygonTangents[q];
                if (IsZero(other.tangent)) continue;
                // The neighbour test uses the face normals rather than the tangents, so frames are
                // smoothed over the same polygons the binding normals use, minus those without a
                // frame.
                if (q != p && m_polygonNormals[p].Dot(m_polygonNormals[q]) < threshold) continue;
                tangent = tangent.Add(other.tangent);
                bitangent = bitangent.Add(other.bitangent);
            }
            tangent = tangent.Normalize();
            bitangent = bitangent.Normalize();
            // Tangent and bitangent are summed and normalised separately, so the pair need not
            // stay perpendicular. Each one falls back to the polygon's own vector when its sum is
            // zero.
            m_bindingTangents[binding].tangent = AsDirection(IsZero(tangent) ? own.tangent : tangent);
            m_bindingTangents[binding].bitangent = AsDirection(IsZero(bitangent) ? own.bitangent : bitangent);
        }
    }
    return true;
}
