/*
 * Renders a scene by ray tracing into a float frame buffer, packs it into a picture, and writes
 * frames as TGA files. SetScene builds two trees from per-primitive world boxes: one that camera,
 * secondary and occlusion rays search, and one for shadow rays. In both, skinned geometry is
 * replaced by posed copies. SetOptions clamps the options and fills the random direction tables
 * that global illumination and ambient occlusion draw from. Trace runs RenderRows, which calls
 * TracePrimary, TraceRay and Shade per pixel, then Antialias, which refines pixels that differ
 * from a neighbour. Both passes can spread work over a zRayPool kept across calls, and each ray
 * path counts its rays in a Tally that Fold adds into the raytracer's counters.
 */
#include "render/raytrace/raytracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/color.h"
#include "core/log.h"
#include "core/random.h"
#include "core/stopwatch.h"
#include "core/thread.h"
#include "platform/os_thread.h"
#include "picture/tga.h"
#include "platform/output_file.h"
#include "render/geometry.h"
#include "render/material.h"
#include "render/raytrace/geometry_trees.h"
#include "render/raytrace/ray_math.h"
#include "render/shader/shader_map.h"
#include "render/texture.h"

namespace {

// Single-precision pi, used to turn the spread angle from degrees to radians and to step azimuths
// around the full circle.
constexpr f32 Pi = 3.14159265358979f;
// Distance a new ray's origin is pushed off a surface, along the normal or the ray, so the ray
// does not hit the surface it starts on; transparent shadow rays also step this far past each
// surface they cross.
constexpr f32 SurfaceOffset = 0.001f;

zVector Mul4(const zVector& a, const zVector& b) {
    return zVector(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

zVector Add4(const zVector& a, const zVector& b) {
    return zVector(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

zVector Scale4(const zVector& a, f32 s) {
    return zVector(a.x * s, a.y * s, a.z * s, a.w * s);
}

// Flips only x, y and z and sets w to 1 rather than negating it.
zVector Negate(const zVector& a) {
    return zVector(-a.x, -a.y, -a.z, 1.0f);
}

// Reads four consecutive floats as RGBA, so the pointer must reach four values.
zVector FromColor(const f32* c) {
    return zVector(c[0], c[1], c[2], c[3]);
}

f32 Clamp01(f32 value) {
    return value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f); // NaN gives 0
}

// A texture stage is sampled only when it exists, is active and has a texture; otherwise callers
// fall back to material colours or white.
bool StageUsable(const zTextureStage* stage) {
    return stage && stage->active && stage->texture;
}

} // namespace

// Schlick's approximation for unit a and b: r0 is the reflectance head-on, and it rises towards 1
// at grazing angles with the fifth power of 1 − |a·b|. For n = 1/1.5, r0 = (0.333/1.667)² = 0.04,
// so a head-on ray (|a·b| = 1) gets 0.04 and one at |a·b| = 0.5 gets 0.04 + 0.96 · 0.03125 = 0.07.
f32 Fresnel(const zVector& a, const zVector& b, f32 n) {
    const f32 r0 = ((1.0f - n) / (1.0f + n)) * ((1.0f - n) / (1.0f + n));
    const f32 f = r0 + (1.0f - r0) * std::pow(1.0f - std::fabs(a.Dot(b)), 5.0f);
    return Clamp01(f);
}

// Runs RegisterGeometryTrees, then passes the default options through SetOptions so they are
// clamped and the spread tables exist before any scene is traced.
zRaytracer::zRaytracer() {
    RegisterGeometryTrees();
    SetOptions(m_options);
}

// Zero until a scene is set.
u64 zRaytracer::GetClockTicks() const {
    return m_scene ? m_scene->clockTicks : 0;
}

namespace {

// The options with an upper limit, in the order the clamp line names them.
struct OptionLimit {
    // Member pointer into zRaytracerOptions, so one loop can read and clamp each limited field.
    u32 zRaytracerOptions::*field;
    u32 limit;
    const char* name;
};
const OptionLimit g_optionLimits[] = {
    {&zRaytracerOptions::giSamples, zRaytracer::MaxGISamples, "global illumination samples"},
    {&zRaytracerOptions::giDepth, zRaytracer::MaxGIDepth, "global illumination depth"},
    {&zRaytracerOptions::aaGrid, zRaytracer::MaxGrid, "antialiasing grid"},
    {&zRaytracerOptions::reflectionBudget, zRaytracer::MaxReflectionBudget, "reflection budget"},
    {&zRaytracerOptions::transmissionBudget, zRaytracer::MaxTransmissionBudget, "transmission budget"},
    {&zRaytracerOptions::shadowSurfaces, zRaytracer::MaxShadowSurfaces, "shadow surfaces"},
};

// Clamps the options past their limits, naming them all in one log line.
void ClampOptions(zRaytracerOptions& options) {
    // first stays true until a field is clamped; the first clamped field opens the log line, later
    // ones are joined with commas, and the line is closed only when something was clamped. A value
    // equal to its limit is kept.
    bool first = true;
    for (const OptionLimit& limit : g_optionLimits) {
        u32& value = options.*limit.field;
        if (value <= limit.limit) continue;
        GetLog() << (first ? "[!] Raytracer options past their limits are clamped: " : ", ") << limit.name
                 << " " << value << " to " << limit.limit;
        value = limit.limit;
        first = false;
    }
    if (!first) GetLog() << ".\n";
}

} // namespace

// Stores and clamps the options, then refills every spread table with samples × rings unit
// directions around +z inside a cone of spreadAngle degrees. Ring k sits past k + 1 ring steps,
// leaving the first step around the axis empty, and each direction adds RandFloat of one step in
// elevation and azimuth. With giSamples = 4 and spreadAngle = 90 the cone is π/2, ringStep =
// (π/2)/6 ≈ 0.262 and azimuthStep = π/2, giving 16 directions per table.
void zRaytracer::SetOptions(const zRaytracerOptions& options) {
    m_options = options;
    ClampOptions(m_options);
    // giSamples of 0 still gives one ring of one sample, so a table is empty only when its
    // allocation failed.
    const u32 samples = std::max(1u, m_options.giSamples);
    const u32 rings = samples;
    const f32 cone = m_options.spreadAngle / 180.0f * Pi;
    const f32 ringStep = cone / f32(rings + 2);
    const f32 azimuthStep = 2.0f * Pi / f32(samples);
    for (std::vector<zVector>& table : m_spread) {
        table.clear();
        try {
            table.reserve(size_t(samples) * rings);
        } catch (const std::bad_alloc&) {
            // A table that cannot be reserved is left empty while the others are still filled;
            // RandomSpread may still pick it, and then the loops over it trace nothing.
            GetLog() << "[!] failed to allocate vector spread.\n";
            continue;
        }
        for (u32 k = 0; k < rings; ++k) {
            const f32 elevation = f32(k + 1) * ringStep + RandFloat(ringStep);
            for (u32 j = 0; j < samples; ++j) {
                const f32 azimuth = f32(j) * azimuthStep + RandFloat(azimuthStep);
                // sin(elevation) is the radius of the ring and cos(elevation) its z, so each
                // direction has unit length with elevation measured from +z.
                const f32 s = std::sin(elevation);
                table.push_back(zVector(s * std::cos(azimuth), s * std::sin(azimuth), std::cos(elevation)));
            }
        }
    }
}

// Picks one of SpreadTableCount tables by Random, so successive calls can get different direction
// sets.
const std::vector<zVector>& zRaytracer::RandomSpread() const {
    return m_spread[Random(SpreadTableCount)];
}

// Restarts an interlaced sequence: the parity comes from firstField and the kept field is freed,
// so the next Interlace treats its field as the first and fills every row from it.
void zRaytracer::StartInterlacedSequence() {
    m_fieldParity = m_options.firstField;
    m_field.Free();
}

// ---- scene grab ----

namespace {

// Readies what the shading reads of a geometry that may never have been set
// up (as under -R): the first-binding table, binding normals where a material
// smooths or maps normals in tangent space, and tangent frames.
void PrepareSurface(zGeometry& geometry, u32 materialFlags) {
    geometry.BuildFirstBindingTable();
    if ((materialFlags & (MaterialFlagSmoothing | MaterialFlagNormalMapTangent)) && !geometry.GetBindingNormals())
        geometry.ComputeVertexNormals(false);
    // Tangent frames are made only for tangent-space normal maps, when absent and when
    // WantsTangentFrames agrees.
    if ((materialFlags & MaterialFlagNormalMapTangent) && !geometry.GetTangentFrames() &&
        geometry.WantsTangentFrames())
        geometry.ComputeTangentFrames(false);
}

// A copy of the source posed by the bones: vertices as points, binding
// normals and tangent frames as directions. Weights end at the first 0; a
// vertex with no weight keeps its place, a bone index past the skeleton
// counts as identity.
zSharedPtr<zGeometry> DeformedCopy(const zGeometry& source, const std::vector<zMatrix4>& bones) {
    // A failed nothrow new gives an empty pointer, as do the failed allocations below, which drop
    // the partial copy; GrabScene treats either as a failed grab.
    zSharedPtr<zGeometry> copy(new (std::nothrow) zGeometry(source.GetEngine()));
    if (!copy) return copy;
    zGeometry& g = *copy;
    g.SetName(source.GetName());
    const u32 vertexCount = source.GetVertexCount(), polygonCount = source.GetPolygonCount();
    if (!g.AllocateMaterials(source.GetMaterialCount(), false) || !g.AllocateVertices(vertexCount) ||
        !g.AllocatePolygons(polygonCount))
        return zSharedPtr<zGeometry>();
    for (u32 i = 0; i < source.GetMaterialCount(); ++i)
        g.SetMaterial(i, source.GetMaterial(i));
    for (u32 p = 0; p < polygonCount; ++p) {
        g.GetPolygons()[p].cornerCount = source.GetPolygons()[p].cornerCount;
        g.GetPolygons()[p].material = source.GetPolygons()[p].material;
    }
    if (!g.AllocateBindings()) return zSharedPtr<zGeometry>();
    // A binding holds the vertex index of a polygon corner; poseDirection reads it to find the
    // vertex whose weights pose that corner's normal or tangent frame.
    std::copy(source.GetBindings(), source.GetBindings() + source.GetBindingCount(), g.GetBindings());
    const zSkinWeight* weights = source.GetSkinWeights();
    // Without skin weights v comes back unposed. Otherwise each weighted bone moves v, points
    // through the full matrix and directions through RayDirection, and the moved values are summed
    // by weight; total only tells whether any weight was read. Weights 0.75, 0.25, 0 stop the loop
    // at the third slot and give 0.75·A + 0.25·B; a first weight of 0 leaves v where it is.
    auto pose = [&](const zVector& v, u32 vertex, bool point) {
        if (!weights) return v;
        zVector sum(0.0f, 0.0f, 0.0f);
        f32 total = 0.0f;
        const zSkinWeight& w = weights[vertex];
        for (u32 k = 0; k < 4 && w.weights[k] != 0.0f; ++k) {
            // A bone index past the bone list uses the identity matrix, so its weight's share
            // stays at the unmoved value.
            const zMatrix4& bone = w.bones[k] < bones.size() ? bones[w.bones[k]] : zMatrix4::Identity;
            const zVector moved = point ? v.ApplyMatrix(bone) : RayDirection(v, bone);
            sum = sum.Add(moved.MulReal(w.weights[k]));
            total += w.weights[k];
        }
        return total != 0.0f ? sum : v;
    };
    for (u32 i = 0; i < vertexCount; ++i)
        g.GetVertices()[i] = pose(source.GetVertices()[i], i, true);
    // Normalizes the posed direction and zeroes w so it stays a direction.
    auto poseDirection = [&](const zVector& direction, u32 binding) {
        zVector posed = pose(direction, source.GetBindings()[binding], false).Normalize();
        posed.w = 0.0f;
        return posed;
    };
    // Per-binding extras are carried over only when the source has them and the copy can allocate
    // them; a failed optional allocation leaves that data out without failing the copy.
    if (source.GetBindingNormals() && g.AllocateBindingNormals()) {
        for (u32 b = 0; b < source.GetBindingCount(); ++b)
            g.GetBindingNormals()[b] = poseDirection(source.GetBindingNormals()[b], b);
    }
    if (source.GetTangentFrames() && g.AllocateBindingTangents()) {
        for (u32 b = 0; b < source.GetBindingCount(); ++b) {
            const zTangentFrame& frame = source.GetTangentFrames()[b];
            g.GetTangentFrames()[b] = {poseDirection(frame.tangent, b), poseDirection(frame.bitangent, b)};
        }
    }
    if (source.GetBindingColors() && g.AllocateBindingColors())
        std::copy(source.GetBindingColors(), source.GetBindingColors() + source.GetBindingCount(),
                  g.GetBindingColors());
    if (source.GetUVChannelCount() && g.AllocateUVChannels(source.GetUVChannelCount()))
        for (u32 c = 0; c < source.GetUVChannelCount(); ++c)
            std::copy(source.GetUVChannel(c), source.GetUVChannel(c) + source.GetBindingCount(),
                      g.GetUVChannel(c));
    return copy;
}

} // namespace

// Pass 0 fills the tree that camera, secondary and occlusion rays search. Pass 1 fills the shadow
// tree, leaving out GeometryNoShadow geometries and using shadow proxies in place of their
// geometries. Each primitive pairs a ray object with one geometry. Build gets the primitive count
// and a min/max box pair per primitive, taken through the object's world matrix.
bool zRaytracer::GrabScene(zSceneBIH& tree, u32 pass) {
    tree.Clear();
    const zRaytraceScene& scene = *m_scene;
    std::vector<zScenePrimitive>& primitives = tree.GetPrimitives();
    std::vector<zVector> boxes;
    // counted is an upper bound on the pushes below, since hidden, transparent and empty
    // geometries are counted too, so the reserved vectors do not need to grow.
    size_t counted = 0;
    for (const zRayObject& object : scene.objects)
        counted += object.parts.empty() ? (object.geometry ? 1 : 0) : object.parts.size();
    try {
        primitives.reserve(counted);
        tree.GetGeometries().reserve(counted);
    } catch (const std::bad_alloc&) {
        GetLog() << "[!] Failed to grab scene to raytracer.\n";
        return false;
    }
    try {
        boxes.reserve(counted * 2);
    } catch (const std::bad_alloc&) {
        GetLog() << "[!] Failed to allocate volume array to build scene tree.\n";
        return false;
    }
    for (const zRayObject& object : scene.objects) {
        // Objects with zero opacity or marked hidden go into neither tree, so neither rays nor
        // shadows meet them.
        if (object.opacity == 0.0f || object.hidden) continue;
        const size_t sourceCount = object.parts.empty() ? 1 : object.parts.size();
        for (size_t source = 0; source < sourceCount; ++source) {
            zGeometry* geometry = object.parts.empty() ? object.geometry : object.parts[source];
            if (!geometry) continue;
            if (pass == 1) {
                if (geometry->GetFlags() & GeometryNoShadow) continue;
                if (geometry->GetShadowProxy()) geometry = geometry->GetShadowProxy();
            }
            // A geometry with no material or no polygon is skipped, since a hit takes its material
            // from its polygon's material index.
            if (geometry->GetMaterialCount() == 0 || geometry->GetPolygonCount() == 0) continue;
            u32 materialFlags = 0;
            for (u32 m = 0; m < geometry->GetMaterialCount(); ++m)
                if (const zMaterial* material = geometry->GetMaterial(m))
                    materialFlags |= material->GetFlags();
            // Runs before any posed copy is made, so the copy carries the normals and tangent
            // frames readied here.
            PrepareSurface(*geometry, materialFlags);
            // Set-up marks the materials of a skinned geometry; under -R there is none.
            if ((materialFlags & MaterialFlagSkinned) || geometry->GetSkinWeights()) {
                // The tree's geometry list owns the posed copy and keeps it alive while the
                // primitive points at it; the copy gets its own first-binding table.
                zSharedPtr<zGeometry> posed = DeformedCopy(*geometry, object.bones);
                if (!posed) {
                    GetLog() << "[!] Failed to grab scene to raytracer.\n";
                    return false;
                }
                tree.GetGeometries().push_back(posed);
                geometry = posed.Get();
                geometry->BuildFirstBindingTable();
            }
            zMinMax box;
            // Boxes are in world space; hits later use the object's inverse for local lookups.
            geometry->GetMinMax(box, &object.world);
            boxes.push_back(box.min);
            boxes.push_back(box.max);
            primitives.push_back({&object, geometry});
        }
    }
    return tree.Build(u32(primitives.size()), boxes.data());
}

// Both trees and the light list are cleared first, so a null scene leaves nothing to trace. The
// light list points into scene->lights and primitives point at the scene's objects, so the scene
// must outlive its use here.
bool zRaytracer::SetScene(const zRaytraceScene* scene) {
    m_trees[0].Clear();
    m_trees[1].Clear();
    m_lights.clear();
    m_scene = scene;
    if (!scene) return false;
    // The shadow tree is grabbed only when the main one succeeded.
    if (!GrabScene(m_trees[0], 0) || !GrabScene(m_trees[1], 1)) {
        GetLog() << "[!] Failed to grab scene to raytracer.\n";
        return false;
    }
    try {
        m_lights.reserve(scene->lights.size());
    } catch (const std::bad_alloc&) {
        GetLog() << "[!] Failed to allocate raytracer light array.\n";
        return false;
    }
    for (const zRayLight& light : scene->lights)
        m_lights.push_back(&light);
    return true;
}

// ---- surface queries ----

zShaderHitContext zRaytracer::MakeContext(const zRayHit& hit) const {
    // Packs a hit into the context the shader map evaluates; world, inverse and the object-space
    // hit point are filled only when the hit has an object.
    zShaderHitContext context;
    context.geometry = hit.geometry;
    context.origin = hit.origin;
    context.direction = hit.direction;
    context.polygon = u32(hit.polygon);
    context.fanTriangle = hit.fanTriangle;
    context.w0 = hit.w0;
    context.w1 = hit.w1;
    context.w2 = hit.w2;
    context.material = hit.material;
    if (hit.object) {
        context.world = hit.object->world;
        context.inverse = hit.object->inverse;
        context.localPoint = hit.point.ApplyMatrix(hit.object->inverse);
    }
    return context;
}

// The shader map's block for the output is evaluated first. With no map or block, an output past
// ShaderOutputCount, or a failed evaluation, a fixed value stands in: the material's diffuse or
// specular colour, glossiness in x, a flat +z normal, white modulate, black constant, opacity 1 in
// x. Without a material, diffuse and specular are white and glossiness is 0; an unknown output
// gives all −1.
zVector zRaytracer::GetMaterialOutput(const zRayHit& hit, u32 output) const {
    const zMaterial* material = hit.material;
    const zShaderMap* map = material ? material->GetShaderMap() : nullptr;
    if (map && output < ShaderOutputCount && map->GetOutput(output)) {
        zShaderValue value;
        if (EvaluateBlock(*this, MakeContext(hit), map->GetOutput(output), value)) return value.vector;
    }
    switch (output) {
    case ShaderOutputNormal:
        return zVector(0.0f, 0.0f, 1.0f, 1.0f);
    case ShaderOutputDiffuse:
        return material ? FromColor(material->GetDiffuse()) : zVector(1, 1, 1, 1);
    case ShaderOutputModulate:
        return zVector(1.0f, 1.0f, 1.0f, 1.0f);
    case ShaderOutputSpecular:
        return material ? FromColor(material->GetSpecular()) : zVector(1, 1, 1, 1);
    case ShaderOutputGlossiness:
        return zVector(material ? material->GetGlossiness() : 0.0f, 0.0f, 0.0f, 1.0f);
    case ShaderOutputConstant:
        return zVector(0.0f, 0.0f, 0.0f, 1.0f);
    case ShaderOutputOpacity:
        return zVector(1.0f, 0.0f, 0.0f, 1.0f);
    default:
        return zVector(-1.0f, -1.0f, -1.0f, -1.0f);
    }
}

// Gives a stage's texel at the hit as RGBA. When the stage cannot be sampled, diffuse, specular
// and self-illumination fall back to the material colour and other stages to white; a hit without
// a material gives white.
zVector zRaytracer::SampleStage(const zRayHit& hit, u32 type) const {
    const zMaterial* material = hit.material;
    if (!material) return zVector(1.0f, 1.0f, 1.0f, 1.0f);
    const zTextureStage* stage = material->GetStageByType(type);
    if (!StageUsable(stage) || !hit.geometry) {
        if (type == StageTypeDiffuse) return FromColor(material->GetDiffuse());
        if (type == StageTypeSpecular) return FromColor(material->GetSpecular());
        if (type == StageTypeSelfIllum) return FromColor(material->GetSelfIllum());
        return zVector(1.0f, 1.0f, 1.0f, 1.0f);
    }
    f32 u = 0.0f, v = 0.0f;
    const zGeometry& geometry = *hit.geometry;
    // Reads the chosen UV channel at the three corners of the fan triangle and blends them by the
    // hit's barycentric weights. Fan triangle 1 of a polygon starting at binding 10 uses corners
    // 10, 12 and 13. A channel index past the geometry's channels leaves u = v = 0.
    if (stage->uvSource == StageUVSourceUVMap) {
        const zVector2* uvs = stage->uvMapIndex < geometry.GetUVChannelCount()
                                  ? geometry.GetUVChannel(stage->uvMapIndex)
                                  : nullptr;
        if (uvs) {
            // The polygon's bindings pointer minus the geometry's binding array is the index of
            // its first corner.
            const u32 first = u32(geometry.GetPolygons()[hit.polygon].bindings - geometry.GetBindings());
            const zVector2& a = uvs[first];
            const zVector2& b = uvs[first + hit.fanTriangle + 1];
            const zVector2& c = uvs[first + hit.fanTriangle + 2];
            u = a.x * hit.w0 + b.x * hit.w1 + c.x * hit.w2;
            v = a.y * hit.w0 + b.y * hit.w1 + c.y * hit.w2;
        }
    } else if (stage->uvSource == StageUVSourceLSNormal && m_scene) {
        // The world normal is taken into camera space and its x and y mapped from [−1, 1] to [0,
        // 1]; a normal with x = y = 0 there samples (0.5, 0.5).
        const zVector n = RayDirection(hit.normal, m_scene->camera.inverse);
        u = n.x * 0.5f + 0.5f;
        v = n.y * 0.5f + 0.5f;
    } else if (stage->uvSource == StageUVSourceFrontMap && m_scene) {
        // Inverts PrimaryRay's mapping, so the texture is laid over the screen, then rescales x
        // about its centre by height over width. Points on or behind the camera plane (q.z ≤ 0)
        // keep u = v = 0. Outside Trace the frame size is 1 × 1, so the rescale factor is 1.
        const zVector q = hit.point.ApplyMatrix(m_scene->camera.inverse);
        if (q.z > 0.0f) {
            const f32 zoom = m_scene->camera.zoom;
            const f32 x = (q.x * zoom / (q.z * m_pixelAspect) + 1.0f) * 0.5f;
            const f32 y = (1.0f - q.y * zoom / q.z) * 0.5f;
            u = (x - 0.5f) * (m_frameHeight / m_frameWidth) + 0.5f;
            v = y;
        }
    }
    zVector uv = zVector(u, v, 0.0f).ApplyMatrix(stage->matrix);
    u = uv.x;
    v = uv.y;
    // Wrapping keeps the fractional part and moves negatives into the unit range: 2.25 becomes
    // 0.25 and −0.25 becomes 0.75. Unwrapped coordinates go to SamplePacked as they are.
    if (stage->wrapU) u = u >= 0.0f ? u - std::trunc(u) : u - std::trunc(u) + 1.0f;
    if (stage->wrapV) v = v >= 0.0f ? v - std::trunc(v) : v - std::trunc(v) + 1.0f;
    const zColor color = zColor::FromRGBA32(stage->texture->SamplePacked(u, v));
    return zVector(color.r, color.g, color.b, color.a);
}

// Material opacity times the opacity stage's factor. For a texture with a stream, size and pixels
// the factor is the mean of red, green and blue, so (0.9, 0.6, 0.3) gives 0.6; for other textures
// it is the texel's alpha. A hit without a material is opaque.
f32 zRaytracer::GetOpacity(const zRayHit& hit) const {
    const zMaterial* material = hit.material;
    if (!material) return 1.0f;
    f32 factor = 1.0f;
    const zTextureStage* stage = material->GetStageByType(StageTypeOpacity);
    if (StageUsable(stage)) {
        const zVector c = SampleStage(hit, StageTypeOpacity);
        const zTexture& texture = *stage->texture;
        const bool video =
            texture.GetStream() && texture.GetWidth() && texture.GetHeight() && texture.GetPixels();
        factor = video ? (c.x + c.y + c.z) / 3.0f : c.w;
    }
    return material->GetOpacity() * factor;
}

// Mode 1 gives the interpolated vertex colour, or white when the geometry has none. Other modes
// give the object-space shading normal: the polygon normal, or +z without polygon normals.
// Smoothed or tangent-mapped materials replace it with interpolated binding normals, and a usable
// normal map can replace it again. TraceRay turns the result into world space.
zVector zRaytracer::GetSurfaceVector(const zRayHit& hit, u32 mode) const {
    const zGeometry& geometry = *hit.geometry;
    if (mode == 1) {
        if (!geometry.GetBindingColors()) return zVector(1.0f, 1.0f, 1.0f, 1.0f);
        return InterpolateBinding(geometry.GetBindingColors(), geometry, u32(hit.polygon), hit.fanTriangle,
                                  hit.w0, hit.w1, hit.w2);
    }
    const u32 flags = hit.material ? hit.material->GetFlags() : 0;
    zVector normal(0.0f, 0.0f, 1.0f);
    const zVector* polygonNormals = geometry.GetPolygonNormals();
    if (polygonNormals) normal = polygonNormals[hit.polygon];
    if ((flags & (MaterialFlagSmoothing | MaterialFlagNormalMapTangent)) && geometry.GetBindingNormals())
        normal = InterpolateBinding(geometry.GetBindingNormals(), geometry, u32(hit.polygon), hit.fanTriangle,
                                    hit.w0, hit.w1, hit.w2)
                     .Normalize();
    normal.w = 1.0f;
    const zTextureStage* stage = hit.material ? hit.material->GetStageByType(StageTypeNormal) : nullptr;
    if (StageUsable(stage)) {
        const zVector c = SampleStage(hit, StageTypeNormal);
        // Texel channels in [0, 1] become components in [−1, 1]: (0.5, 0.5, 1) gives (0, 0, 1).
        const zVector m(2.0f * c.x - 1.0f, 2.0f * c.y - 1.0f, 2.0f * c.z - 1.0f);
        const zTangentFrame* frames = geometry.GetTangentFrames();
        // Without the tangent flag the map holds the object-space normal directly. With it, the
        // corner tangent frames are blended by the hit weights, and the map is turned through the
        // tangent, bitangent and current normal. With the flag but no frames, the normal is left
        // unmapped.
        if (!(flags & MaterialFlagNormalMapTangent)) {
            normal = m.Normalize();
        } else if (frames) {
            zVector tangent(0, 0, 0), bitangent(0, 0, 0);
            const u32 first = u32(geometry.GetPolygons()[hit.polygon].bindings - geometry.GetBindings());
            const u32 corners[3] = {first, first + hit.fanTriangle + 1, first + hit.fanTriangle + 2};
            const f32 weights[3] = {hit.w0, hit.w1, hit.w2};
            for (u32 i = 0; i < 3; ++i) {
                tangent = tangent.Add(frames[corners[i]].tangent.MulReal(weights[i]));
                bitangent = bitangent.Add(frames[corners[i]].bitangent.MulReal(weights[i]));
            }
            zMatrix3 basis;
            basis.SetRows(tangent.Normalize(), bitangent.Normalize(), normal);
            normal = m.ApplyRotationMatrix(basis).Normalize();
        }
        normal.w = 1.0f;
    }
    return normal;
}

// ---- rays ----

void zRaytracer::AddTo(Tally& sum, const Tally& tally) {
    // Adds one tally's counts into another without touching the raytracer, so a pixel refined
    // ahead can be charged to the tally that takes its colour; fields not named here stay
    // unchanged.
    sum.rays += tally.rays;
    sum.secondary += tally.secondary;
    sum.cutSamples += tally.cutSamples;
    sum.trees[0].rays += tally.trees[0].rays;
    sum.trees[1].rays += tally.trees[1].rays;
}

void zRaytracer::Fold(const Tally& tally) {
    // Adds a finished tally into the frame's counters and each tree's ray count. The parallel
    // paths call it only from the caller's thread, after the workers' tallies are stored.
    m_rayCount += tally.rays;
    m_secondaryRayCount += tally.secondary;
    m_cutSamples += tally.cutSamples;
    m_trees[0].AddRayCount(tally.trees[0].rays);
    m_trees[1].AddRayCount(tally.trees[1].rays);
}

// Entry for a single ray outside a frame. The depths are clamped to the raytracer's maxima and
// written back to the caller's depth, the ray is traced with a fresh tally, and a ray that ran out
// of budget counts as one cut sample before the tally is folded.
void zRaytracer::TraceRay(const zVector& origin, const zVector& direction, zVector& result, zRayDepth& depth,
                          zRayHit* parent) {
    depth.gi = std::min(depth.gi, MaxGIDepth);
    depth.reflection = std::min(depth.reflection, MaxReflectionBudget);
    depth.transmission = std::min(depth.transmission, MaxTransmissionBudget);
    Tally tally;
    TraceRay(tally, origin, direction, result, depth, parent);
    if (tally.sampleCut) ++tally.cutSamples;
    Fold(tally);
}

// A primary sample may trace MaxSampleRays rays counted from sampleStart, which TracePrimary sets;
// past that, rays are refused and sampleCut marks the sample so it is counted once in cutSamples.
bool zRaytracer::Affords(Tally& tally) {
    if (tally.rays - tally.sampleStart < MaxSampleRays) return true;
    tally.sampleCut = true;
    return false;
}

void zRaytracer::TraceRay(Tally& tally, const zVector& origin, const zVector& direction, zVector& result,
                          zRayDepth& depth, zRayHit* parent) {
    zRayHit hit;
    hit.searchMode = RaySearchNearest;
    // A ray starts in its parent hit's medium, or in index 1 when there is no parent.
    hit.mediumIndex = parent ? parent->mediumIndex : 1.0f;
    // Tree 0 is searched with −1 as the reach, where shadow and occlusion searches pass a real
    // distance; the search's own rayCount goes to the secondary count.
    m_trees[0].Intersect(hit, origin, direction, -1.0f, tally.trees[0]);
    ++tally.rays;
    tally.secondary += hit.rayCount;
    if (!hit.found) {
        result = m_scene ? m_scene->background : zVector(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    hit.point = origin.Add(direction.MulReal(hit.distance));
    hit.material = hit.geometry->GetMaterial(hit.geometry->GetPolygons()[hit.polygon].material);
    // The object-space shading normal goes to world space through the object's inverse with
    // RayNormal, and is flipped for back-face hits.
    zVector normal = RayNormal(GetSurfaceVector(hit, 0), hit.object->inverse).Normalize();
    if (hit.backFace) normal = Negate(normal);
    normal.w = 1.0f;
    hit.normal = normal;
    Shade(tally, hit, result, depth);
}

f32 zRaytracer::ShadowTransmission(const zVector& origin, const zVector& direction, f32 distance,
                                   u32 budget) {
    Tally tally;
    const f32 transmission = ShadowTransmission(tally, origin, direction, distance, budget);
    Fold(tally);
    return transmission;
}

f32 zRaytracer::ShadowTransmission(Tally& tally, const zVector& origin, const zVector& direction,
                                   f32 distance, u32 budget) {
    // Nothing left to cross: the light is reached.
    if (!(distance > 0.0f)) return 1.0f;
    // With opaque shadows, any hit nearer than the light blocks it fully; this path counts its
    // search only in the shadow tree's counter, not in tally.rays.
    if (!m_options.transparentShadows) {
        zRayHit hit;
        hit.searchMode = RaySearchAny;
        m_trees[1].Intersect(hit, origin, direction, distance, tally.trees[1]);
        return hit.found && hit.distance > 0.0f ? 0.0f : 1.0f;
    }
    // budget is how many more surfaces a transparent shadow ray may cross; at 0 the light counts
    // as reached.
    if (budget == 0) return 1.0f;
    zRayHit hit;
    hit.searchMode = RaySearchNearest;
    m_trees[1].Intersect(hit, origin, direction, distance, tally.trees[1]);
    ++tally.rays;
    tally.secondary += hit.rayCount;
    if (!hit.found || hit.distance <= 0.0f) return 1.0f;
    hit.material = hit.geometry->GetMaterial(hit.geometry->GetPolygons()[hit.polygon].material);
    hit.point = origin.Add(direction.MulReal(hit.distance));
    // Each crossed surface passes 1 − opacity of the light: through opacities 0.5 then 0.25, the
    // light reaching the shaded point is 0.5 · 0.75 = 0.375, and a surface with opacity ≥ 1 gives
    // 0.
    const f32 opacity = GetOpacity(hit);
    if (opacity >= 1.0f) return 0.0f;
    // The next segment starts just past the hit, from hit.origin along the same direction; its
    // length is what is left of the original distance measured from origin.
    const zVector next = hit.origin.Add(direction.MulReal(hit.distance + SurfaceOffset));
    const f32 remaining = distance - zVector::Dist(origin, next);
    return ShadowTransmission(tally, next, direction, remaining, budget - 1) * (1.0f - opacity);
}

// Colours a hit in three parts. First the surface itself, when alpha exceeds the material's
// threshold: lights with shadows, indirect or ambient light, ambient occlusion, and surface
// colours. Then transmission through a partly transparent or additive surface, then mirror
// reflection. F starts as alpha and becomes the Fresnel term when the fresnel option is on; it
// weights the surface against the transmitted ray and scales the reflection.
void zRaytracer::Shade(Tally& tally, zRayHit& hit, zVector& result, zRayDepth& depth) {
    const zMaterial* material = hit.material;
    const bool fixedFunction = material && (material->GetFlags() & MaterialFlagFixedFunction);
    const zVector& P = hit.point;
    const zVector& N = hit.normal;
    const zVector& D = hit.direction;
    const f32 itemOpacity = hit.object ? hit.object->opacity : 1.0f;
    // Object opacity multiplies the material alpha, so an object at 0.5 opacity halves both its
    // surface colour and its weight against the transmitted ray.
    const f32 alpha =
        (fixedFunction ? GetOpacity(hit) : GetMaterialOutput(hit, ShaderOutputOpacity).x) * itemOpacity;
    const f32 threshold = material ? material->GetAlphaThreshold() : 0.0f;
    f32 F = alpha;

    // At or below the alpha threshold the surface adds no colour of its own, but transmission and
    // reflection below can still run.
    if (alpha > threshold) {
        const f32 glossiness =
            fixedFunction ? material->GetGlossiness() : GetMaterialOutput(hit, ShaderOutputGlossiness).x;
        // Lights.
        zVector diffuseSum(0.0f, 0.0f, 0.0f, 1.0f), specularSum(0.0f, 0.0f, 0.0f, 1.0f);
        // Shadow and GI rays start SurfaceOffset off the surface along N.
        const zVector shadowOrigin = P.Add(N.MulReal(SurfaceOffset));
        const zVector view = Negate(D);
        for (const zRayLight* light : m_lights) {
            f32 visibility = 1.0f;
            if (light->shadow && m_options.shadows) {
                // A directional light is tested over shadowDistance along the negative of its
                // world row 2; other lights are tested up to their world position. A light behind
                // the surface (N·toLight ≤ 0) skips the shadow test and keeps visibility 1, and a
                // fully blocked light is skipped.
                zVector toLight = light->type == RayLightDirectional
                                      ? light->world.GetRow(2, true).MulReal(-light->shadowDistance)
                                      : light->world.GetRow(3, true).Sub(shadowOrigin);
                if (N.Dot(toLight) > 0.0f) {
                    const f32 distance = toLight.Length();
                    toLight = toLight.Normalize();
                    visibility =
                        ShadowTransmission(tally, shadowOrigin, toLight, distance, m_options.shadowSurfaces);
                    if (visibility == 0.0f) continue;
                }
            }
            f32 diffuse = 0.0f, specular = 0.0f;
            // EvaluateLight gives the diffuse and specular factors; a false return adds nothing
            // from this light.
            if (EvaluateLight(*light, P, N, &diffuse, &specular, &view, glossiness, false, false)) {
                diffuseSum = Add4(diffuseSum, Scale4(light->diffuse, diffuse * visibility));
                specularSum = Add4(specularSum, Scale4(light->specular, specular * visibility));
            }
        }
        // Indirect light.
        zVector indirect;
        // Needs the option, GI depth left and room in the sample's ray budget. depth.gi is lowered
        // and not restored, so transmitted and reflected rays traced from this hit see the lowered
        // depth too. Each GI ray gets no reflection or transmission budget, so its own hits skip
        // those branches. The mean is taken over the rays actually traced: at least one, since the
        // budget was checked just before, unless the chosen table is empty.
        if (m_options.globalIllumination && depth.gi > 0 && Affords(tally)) {
            --depth.gi;
            const std::vector<zVector>& table = RandomSpread();
            const zMatrix3 basis = zMatrix3::FromDirection(N);
            indirect = zVector(0.0f, 0.0f, 0.0f, 0.0f);
            size_t traced = 0;
            for (const zVector& direction : table) {
                if (traced > 0 && !Affords(tally)) break;
                zRayDepth giDepth{depth.gi, 0, 0};
                zVector colour;
                TraceRay(tally, shadowOrigin, direction.ApplyRotationMatrix(basis), colour, giDepth, nullptr);
                indirect = Add4(indirect, colour);
                ++traced;
            }
            indirect = Scale4(indirect, 1.0f / f32(std::max<size_t>(traced, 1)));
        } else if (m_options.globalIllumination && !m_options.ambientWhenGIUsedUp) {
            indirect = zVector(0.0f, 0.0f, 0.0f, 1.0f);
        } else {
            indirect = m_scene ? Scale4(m_scene->ambient, m_scene->ambientIntensity) : zVector(0, 0, 0, 1);
        }
        // Ambient occlusion.
        f32 occlusion = 1.0f;
        // Only opaque hits are occluded. Each probe that hits within aoDistance adds 1 −
        // distance/reach, so with reach 2 a hit at 0.5 adds 0.75; 16 directions summing to 4 give
        // occlusion 1 − 4/16 = 0.75. Probes count in the tree's ray counter, not in the sample's
        // budget.
        if (alpha >= 1.0f && m_options.ambientOcclusion) {
            const std::vector<zVector>& table = RandomSpread();
            const zMatrix3 basis = zMatrix3::FromDirection(N);
            const f32 reach = m_options.aoDistance;
            f32 sum = 0.0f;
            for (const zVector& spread : table) {
                const zVector direction = spread.ApplyRotationMatrix(basis);
                zRayHit probe;
                probe.searchMode = RaySearchNearest;
                m_trees[0].Intersect(probe, P.Add(direction.MulReal(SurfaceOffset)), direction, reach,
                                     tally.trees[0]);
                if (!probe.found || !(probe.distance > 0.0f)) continue;
                const f32 f = probe.distance / reach;
                sum += f < 0.0f ? 1.0f : (f > 1.0f ? 0.0f : 1.0f - f);
            }
            if (sum > 0.0f && !table.empty()) occlusion = 1.0f - sum / f32(table.size());
            occlusion = Clamp01(occlusion);
        }
        // Surface colours.
        zVector diffuseColour, specularColour, emission;
        if (fixedFunction) {
            diffuseColour = SampleStage(hit, StageTypeDiffuse);
            specularColour = SampleStage(hit, StageTypeSpecular);
            emission = SampleStage(hit, StageTypeSelfIllum);
            // A usable lightmap tints diffuse and specular; only without one do vertex colours
            // tint them.
            if (StageUsable(material->GetStageByType(StageTypeLightmap))) {
                const zVector lightmap = SampleStage(hit, StageTypeLightmap);
                diffuseColour = Mul4(diffuseColour, lightmap);
                specularColour = Mul4(specularColour, lightmap);
            } else if (material->GetFlags() & MaterialFlagVertexColor) {
                const zVector colour = GetSurfaceVector(hit, 1);
                diffuseColour = Mul4(diffuseColour, colour);
                specularColour = Mul4(specularColour, colour);
            }
            // A usable reflection stage is folded into the diffuse colour, multiplied or added as
            // its operator says; the traced reflection below is separate from it.
            const zTextureStage* reflection = material->GetStageByType(StageTypeReflection);
            if (StageUsable(reflection)) {
                const zVector c7 = SampleStage(hit, StageTypeReflection);
                diffuseColour = reflection->op == StageOperatorMultiply ? Mul4(diffuseColour, c7)
                                                                        : Add4(diffuseColour, c7);
            }
        } else {
            diffuseColour = GetMaterialOutput(hit, ShaderOutputDiffuse);
            specularColour = GetMaterialOutput(hit, ShaderOutputSpecular);
            emission = GetMaterialOutput(hit, ShaderOutputConstant);
        }
        // emission + diffuse × (indirect + lights) + specular × specular lights, then scaled by
        // alpha and occlusion, so emission is dimmed by both as well.
        result = Add4(Add4(emission, Mul4(diffuseColour, Add4(indirect, diffuseSum))),
                      Mul4(specularColour, specularSum));
        result = Scale4(result, alpha * occlusion);
    } else {
        result = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // Transmission.
    const f32 facing = N.Dot(D);
    // faced is the normal turned against the ray, so the refraction and reflection formulas hold
    // whichever side was hit.
    const zVector faced = facing < 0.0f ? N : Negate(N);
    const f32 materialIndex = material ? material->GetIOR() : 1.0f;
    // A material whose index equals the current medium is taken as being left, so the ray goes
    // back to index 1: entering glass (1.5) from air gives eta = 1/1.5, and leaving it gives eta =
    // 1.5.
    const f32 targetIndex = materialIndex == hit.mediumIndex ? 1.0f : materialIndex;
    const bool additive = material && (material->GetFlags() & MaterialFlagAdditive);
    // Runs for partly transparent or additive surfaces while both budgets remain.
    if ((alpha < 1.0f || additive) && depth.reflection && depth.transmission) {
        const f32 eta = hit.mediumIndex / targetIndex;
        if (m_options.fresnel) F = Fresnel(D, faced, eta);
        const f32 c = std::fabs(faced.Dot(D));
        // Snell's law; k < 0 means no refracted ray. Leaving glass with eta = 1.5 at |N·D| = 0.5
        // gives k = 1 − 2.25 · 0.75 ≈ −0.69, so F becomes 1 and the transmission branch below is
        // skipped, which also keeps the unset refracted vector unused.
        const f32 k = 1.0f - eta * eta * (1.0f - c * c);
        zVector refracted;
        if (k < 0.0f)
            F = 1.0f; // total internal reflection
        else
            refracted = D.MulReal(eta).Add(faced.MulReal(eta * c - std::sqrt(k))).Normalize();
        if (1.0f - F > 0.0f && Affords(tally)) {
            --depth.transmission;
            const f32 medium = hit.mediumIndex;
            // The hit carries the new medium into the child ray as its parent and gets its own
            // index back afterwards. The transmission budget is also restored, so it limits depth
            // along one path rather than the total.
            hit.mediumIndex = targetIndex;
            zVector transmitted;
            TraceRay(tally, P.Add(refracted.MulReal(SurfaceOffset)), refracted, transmitted, depth, &hit);
            hit.mediumIndex = medium;
            // Additive surfaces add the transmitted colour on top; others blend, so F = 0.25 gives
            // 0.25 of the surface and 0.75 of the transmitted colour.
            result =
                additive ? Add4(result, transmitted) : Add4(Scale4(result, F), Scale4(transmitted, 1.0f - F));
            ++depth.transmission;
        }
    }
    // Reflection, in the medium the ray travels in.
    const f32 reflectivity = material ? material->GetReflection() : 0.0f;
    // Weighted by the material's reflection times F, so total internal reflection (F = 1) reflects
    // at full weight and F = 0 reflects nothing. It needs both budgets and restores the reflection
    // budget afterwards.
    if (m_options.reflections && reflectivity > 0.0f && depth.reflection && depth.transmission && F > 0.0f &&
        Affords(tally)) {
        --depth.reflection;
        // Mirrors D about faced: adding twice its component along faced reverses the part that
        // runs into the surface.
        const zVector reflected = D.Add(faced.MulReal(2.0f * std::fabs(faced.Dot(D)))).Normalize();
        zVector mirrored;
        TraceRay(tally, P.Add(reflected.MulReal(SurfaceOffset)), reflected, mirrored, depth, &hit);
        result = Add4(result, Scale4(mirrored, reflectivity * F));
        ++depth.reflection;
    }
    result.x = Clamp01(result.x);
    result.y = Clamp01(result.y);
    result.z = Clamp01(result.z);
    result.w = 1.0f;
}

// ---- frames ----

void zRaytracer::Report(const char* label, f32 fraction) {
    // Without a callback, progress goes nowhere; m_progressUser is handed to the callback
    // unchanged.
    if (!m_progress) return;
    zRaytraceProgress progress;
    progress.label.Set(label);
    progress.fraction = fraction;
    m_progress(progress, m_progressUser);
}

void zRaytracer::PrimaryRay(f32 x, f32 y, zVector& origin, zVector& direction) const {
    const zRayCamera& camera = m_scene->camera;
    // x is a column in pixels and y a row measured against the full frame height, both from the
    // top-left; they become NDC in [−1, 1] with y pointing up. The local direction is divided by
    // the zoom, x is scaled by the pixel aspect, and the result goes to world through the camera
    // matrix from its position in world row 3. In a 640-wide frame, x = 320 gives ndcX = 0.
    const f32 ndcX = 2.0f * x / m_frameWidth - 1.0f;
    const f32 ndcY = 1.0f - 2.0f * y / f32(m_fullHeight);
    const zVector local(ndcX * m_pixelAspect / camera.zoom, ndcY / camera.zoom, 1.0f);
    origin = camera.world.GetRow(3, true);
    direction = RayDirection(local, camera.world).Normalize();
}

void zRaytracer::TracePrimary(Tally& tally, f32 x, f32 y, zVector& colour) {
    zVector origin, direction;
    PrimaryRay(x, y, origin, direction);
    // Each sample starts with the option budgets and a fresh per-sample ray count; a sample that
    // reaches MaxSampleRays is counted once.
    zRayDepth depth{m_options.giDepth, m_options.reflectionBudget, m_options.transmissionBudget};
    tally.sampleStart = tally.rays;
    tally.sampleCut = false;
    TraceRay(tally, origin, direction, colour, depth, nullptr);
    if (tally.sampleCut) ++tally.cutSamples;
}

zVector zRaytracer::Refine(Tally& tally, u32 x, u32 y, u32 grid, f32 scale, f32 rowScale) {
    zVector sum(0.0f, 0.0f, 0.0f, 1.0f);
    for (u32 j = 0; j < grid; ++j) {
        for (u32 i = 0; i < grid; ++i) {
            // Averages a grid × grid pattern starting at the pixel's corner, spaced scale/grid
            // apart, with the vertical offsets stretched by rowScale. With grid 3 and full rows
            // the offsets are 0, 1/3 and 2/3. With half-height fields and grid 2, the x offsets
            // are 0 and 0.25 and the y offsets 0 and 0.5. Jitter adds RandFloat(0.125/grid) to
            // each offset.
            f32 ox = f32(i) * scale / f32(grid), oy = f32(j) * scale / f32(grid);
            if (m_options.aaJitter) {
                ox += RandFloat(0.125f / f32(grid));
                oy += RandFloat(0.125f / f32(grid));
            }
            zVector colour;
            TracePrimary(tally, f32(x) + ox, RowTop(y) + oy * rowScale, colour);
            sum = Add4(sum, colour);
        }
    }
    return Scale4(sum, 1.0f / f32(grid * grid));
}

// An explicit thread count wins; otherwise the usable core count is used.
u32 zRaytracer::GetThreadCount() const {
    if (m_threadCount) return m_threadCount;
    return GetUsableCoreCount();
}

u32 zRaytracer::GetThreadCount(u32 width, u32 height) const {
    // A thread a frame pass per this many pixels at least.
    constexpr u64 PixelsPerThread = 16384;
    if (m_threadCount) return m_threadCount;
    // A 640 × 480 frame allows 307200 / 16384 = 18 threads at most, and a 100 × 100 frame allows
    // 1; an explicit count skips this cap.
    const u64 byPixels = std::max<u64>(1, u64(width) * height / PixelsPerThread);
    return u32(std::min<u64>(GetThreadCount(), byPixels));
}

namespace {

// A worker thread of zRayPool.
class zRayWorker : public zThread {
  public:
    // Runs the body it is given once on its thread; for the pool that body is Loop, which returns
    // only on quit.
    explicit zRayWorker(const std::function<void()>& body) : m_body(body) {}
    ~zRayWorker() override { Close(); }
    bool Run() override {
        m_body();
        return true;
    }

  private:
    std::function<void()> m_body;
};

} // namespace

// Threads kept for the raytracer's life; Run hands them one batch at a time.
// A helper joins a batch only while its calls are still being handed out: once
// the caller's thread finds none left, the batch is closed, and the caller
// waits only for the helpers inside it, never for one still waking up.
class zRayPool {
  public:
    // quit is set under the lock so that waiting workers see it when woken, leave Loop, and can be
    // joined as the vector is cleared.
    ~zRayPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_workers.clear(); // joins
    }

    // Calls work(i) for i in [0, count) on up to threads threads, the
    // caller's one among them, and returns when all calls are done.
    void Run(size_t count, u32 threads, const std::function<void(size_t)>& work) {
        // next is the shared index all threads take calls from. It lives on this stack frame,
        // which stays valid because Run waits for every joined helper. helpers is one less than
        // the threads wanted, capped by count and by the workers Grow could start: 8 threads for 3
        // calls give 2 helpers. A count of 0 makes no call and returns at once.
        std::atomic<size_t> next{0};
        size_t helpers = std::min<size_t>(threads, count);
        helpers = helpers > 0 ? helpers - 1 : 0;
        Grow(helpers);
        helpers = std::min(helpers, m_workers.size());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work = &work;
            m_next = &next;
            m_count = count;
            m_wanted = helpers;
            m_joined = 0;
            m_finished = 0;
            // A new batch number lets each helper join this batch at most once; m_wanted bounds
            // how many may join.
            ++m_batch;
        }
        // The caller drains too, so the batch completes even when no helper wakes in time.
        if (helpers) m_wake.notify_all();
        Drain(work, next, count);
        std::unique_lock<std::mutex> lock(m_mutex);
        // Closing the batch: helpers that have not joined now fail the join test and keep
        // sleeping, so the wait covers only those already inside.
        m_wanted = m_joined; // closed
        m_done.wait(lock, [&] { return m_finished == m_wanted; });
        // Cleared after the wait; no helper reads them again until the next batch sets them.
        m_work = nullptr;
        m_next = nullptr;
    }

  private:
    // fetch_add hands each index to exactly one thread; a thread stops at its first index past
    // count.
    static void Drain(const std::function<void(size_t)>& work, std::atomic<size_t>& next, size_t count) {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    }

    // Starts workers up to count; fewer when threads cannot be had.
    void Grow(size_t count) {
        // Workers are kept across batches, so later Runs reuse them; a worker whose thread fails
        // to create or resume ends the growth and is destroyed.
        try {
            while (m_workers.size() < count) {
                std::unique_ptr<zRayWorker> worker(new zRayWorker([this] { Loop(); }));
                if (!worker->Create() || !worker->Resume()) break;
                m_workers.push_back(std::move(worker));
            }
        } catch (const std::bad_alloc&) {
            // Fewer helpers: the caller's thread takes what is left.
        }
    }

    // A helper waits for quit or for an unseen batch that still wants helpers. It copies the
    // batch's references under the lock, drains without the lock, and wakes the caller when its
    // finish brings m_finished up to m_wanted. The caller's wait predicate rechecks this after the
    // batch is closed.
    void Loop() {
        u64 seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || (m_batch != seen && m_joined < m_wanted); });
            if (m_quit) return;
            seen = m_batch;
            ++m_joined;
            const std::function<void(size_t)>& work = *m_work;
            std::atomic<size_t>& next = *m_next;
            const size_t count = m_count;
            lock.unlock();
            Drain(work, next, count);
            lock.lock();
            if (++m_finished == m_wanted) m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::unique_ptr<zRayWorker>> m_workers;
    // Point at the current batch's work and index; valid only between the batch start and the end
    // of the caller's wait in Run.
    const std::function<void(size_t)>* m_work = nullptr;
    std::atomic<size_t>* m_next = nullptr;
    size_t m_count = 0;
    // m_wanted helpers may join the batch, m_joined have joined and m_finished have drained.
    size_t m_wanted = 0;
    size_t m_joined = 0;
    size_t m_finished = 0;
    // Batch number, compared with the last batch each helper has seen.
    u64 m_batch = 0;
    bool m_quit = false;
};

zRaytracer::~zRaytracer() = default;

void zRaytracer::RunParallel(size_t count, u32 threads, const std::function<void(size_t)>& work) {
    // The pool is made on first use; if it cannot be allocated, the calls run in order on the
    // caller's thread.
    if (!m_pool) m_pool.reset(new (std::nothrow) zRayPool);
    if (m_pool) {
        m_pool->Run(count, threads, work);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        work(i);
}

namespace {

// The entry of column x in a list in column order, looked for from at on;
// at moves past the columns before x.
template <class Entry>
const Entry* FindColumn(const std::vector<Entry>& list, u32 x, size_t& at) {
    // at only moves forward, so a scan that asks for columns in rising order walks each list once,
    // and a column smaller than one already passed is not found. Lists must be in rising x, as the
    // rounds build them.
    while (at < list.size() && list[at].x < x)
        ++at;
    return at < list.size() && list[at].x == x ? &list[at] : nullptr;
}

// Whether no ray of a pixel draws from the random generator.
bool DrawsNoRandom(const zRaytracerOptions& options) {
    // GI with depth left and ambient occlusion are the shading steps that draw spread tables
    // through Random; the parallel paths are taken only when neither is on.
    return !(options.globalIllumination && options.giDepth > 0) && !options.ambientOcclusion;
}

} // namespace

void zRaytracer::RenderRows(zVector* frame, u32 w, u32 h) {
    const u32 threads = GetThreadCount(w, h);
    // The parallel path needs more than one thread, more than one row and no random draws. If it
    // cannot allocate its bookkeeping it returns false, and the rows are traced here in order at
    // pixel centres.
    if (threads > 1 && h > 1 && DrawsNoRandom(m_options) && RenderRowsParallel(frame, w, h, threads)) return;
    Tally tally;
    size_t traced = 0; // pixels, in row order
    for (u32 y = 0; y < h && !Stopped(); ++y) {
        for (u32 x = 0; x < w && !Stopped(); ++x, ++traced)
            TracePrimary(tally, f32(x) + 0.5f, RowTop(y) + 0.5f, frame[traced]);
        // Reported after each row as y / h.
        Report("[1/2] - Rendering", f32(y) / f32(h));
    }
    Fold(tally);
    // The frame buffer is kept from the last frame: what a stop left untraced is cleared.
    std::fill(frame + traced, frame + size_t(h) * w, zVector());
}

bool zRaytracer::RenderRowsParallel(zVector* frame, u32 w, u32 h, u32 threads) {
    std::vector<Tally> tallies;
    std::vector<u8> done;
    std::vector<u32> todo;
    try {
        // Each row has its own tally and done flag, and rows traced ahead keep their tallies until
        // the in-order scan folds them, so counts are folded in row order.
        tallies.resize(h);
        done.assign(h, 0);
        todo.reserve(h);
    } catch (const std::bad_alloc&) {
        return false; // one thread then
    }
    // Rows are traced ahead by all threads, without building trees, and
    // taken in order; the first row that met a missing tree is traced again
    // here, building it, and the rows left are tried again.
    auto traceRow = [&](u32 y, Tally& tally) {
        for (u32 x = 0; x < w && !Stopped() && !tally.Missed(); ++x)
            TracePrimary(tally, f32(x) + 0.5f, RowTop(y) + 0.5f, frame[size_t(y) * w + x]);
    };
    u32 next = 0;
    bool ahead = true; // false once a row traced here built nothing new
    while (next < h && !Stopped()) {
        todo.clear();
        for (u32 y = next; ahead && y < h; ++y)
            if (!done[y]) todo.push_back(y);
        // Tree building is turned off in these tallies. A row whose tally misses a tree is dropped
        // and left to the in-order scan, which overwrites the pixels it already wrote.
        RunParallel(todo.size(), threads, [&](size_t i) {
            const u32 y = todo[i];
            if (Stopped()) return;
            Tally tally;
            tally.trees[0].buildTrees = tally.trees[1].buildTrees = 0;
            traceRow(y, tally);
            if (tally.Missed() || Stopped()) return;
            tallies[y] = tally;
            done[y] = 1;
        });
        // In-order scan: done rows are folded and reported, and the first row not done is traced
        // here with building allowed. If that row built a tree, the loop goes back to tracing the
        // remaining rows ahead. If it built none, ahead turns off, the parallel pass gets an empty
        // list, and the remaining rows are traced here one by one.
        while (next < h && !Stopped()) {
            const u32 y = next++;
            if (done[y]) {
                Fold(tallies[y]);
                Report("[1/2] - Rendering", f32(y) / f32(h));
                continue;
            }
            Tally tally;
            traceRow(y, tally);
            Fold(tally);
            Report("[1/2] - Rendering", f32(y) / f32(h));
            if (tally.trees[0].built + tally.trees[1].built == 0) ahead = false;
            if (ahead) break;
        }
    }
    // Rows after a stop stay as one thread leaves them: untouched.
    for (size_t i = size_t(next) * w; i < size_t(h) * w; ++i)
        frame[i] = zVector();
    return true;
}

// Squared RGB distance against aaThreshold, with alpha ignored: at a threshold of 0.01, (0.5, 0.5,
// 0.5) and (0.6, 0.5, 0.5) differ since 0.1² = 0.01.
bool zRaytracer::Differs(const zVector& a, const zVector& b) const {
    const f32 dr = a.x - b.x, dg = a.y - b.y, db = a.z - b.z;
    return dr * dr + dg * dg + db * db >= m_options.aaThreshold;
}

// One bit per 4-neighbour the pixel differs from; p must not be on the frame's border, since
// neighbours are read without checks.
u8 zRaytracer::EdgeBits(const zVector* frame, size_t p, u32 w) const {
    const zVector& pixel = frame[p];
    return u8((Differs(pixel, frame[p - 1]) ? EdgeLeft : 0) | (Differs(pixel, frame[p - w]) ? EdgeUp : 0) |
              (Differs(pixel, frame[p + 1]) ? EdgeRight : 0) | (Differs(pixel, frame[p + w]) ? EdgeDown : 0));
}

// The same test as EdgeBits without the bits, stopping at the first neighbour that differs.
bool zRaytracer::AtEdge(const zVector* frame, size_t p, u32 w) const {
    const zVector& pixel = frame[p];
    return Differs(pixel, frame[p - 1]) || Differs(pixel, frame[p - w]) || Differs(pixel, frame[p + 1]) ||
           Differs(pixel, frame[p + w]);
}

void zRaytracer::Antialias(zVector* frame, u32 w, u32 h) {
    // Refines interior pixels only, rows and columns 1 to size − 2, so a frame needs 3 × 3 at
    // least. The frame is updated in place, so a pixel is tested against left and upper neighbours
    // already refined and right and lower ones as traced; the parallel path keeps that order.
    // Jitter draws random numbers, so with it the work stays here.
    const u32 threads = GetThreadCount(w, h);
    if (threads > 1 && DrawsNoRandom(m_options) && !m_options.aaJitter &&
        AntialiasParallel(frame, w, h, threads))
        return;
    // The grid is clamped again here, so an aaGrid of 0 still gives one sample.
    const u32 grid = std::max(1u, std::min(m_options.aaGrid, MaxGrid));
    // With half-height fields the sample offsets are halved and the vertical ones doubled back by
    // rowScale.
    const f32 scale = m_halfRows ? 0.5f : 1.0f;
    const f32 rowScale = m_halfRows ? 2.0f : 1.0f; // traced rows span two frame rows
    Tally tally;
    for (u32 y = 1; y + 1 < h && !Stopped(); ++y) {
        for (u32 x = 1; x + 1 < w && !Stopped(); ++x) {
            const size_t p = size_t(y) * w + x;
            if (AtEdge(frame, p, w)) frame[p] = Refine(tally, x, y, grid, scale, rowScale);
        }
        Report("[2/2] - Antialiasing", f32(y) / f32(h));
    }
    Fold(tally);
    Report("[2/2] - Antialiasing", 1.0f);
}

// First, on all threads, the pixels likely to be refined are refined ahead,
// in short row pieces taken in any order: refining reads only the scene. The
// first round also notes which neighbours each pixel differs from in the
// traced frame. Then the decisions, in one thread's scan, in place: a pixel is
// decided from its left and upper neighbours as refined and its right and
// lower ones as traced, so only a test against a neighbour refined in the scan
// is worked out again; the others are the noted ones. A pixel to refine takes
// its colour from those refined ahead, or is refined there, building any
// missing tree.
bool zRaytracer::AntialiasParallel(zVector* frame, u32 w, u32 h, u32 threads) {
    // Each row is cut into pieces of AheadPieceWidth columns, the last possibly shorter: pieces =
    // ceil(w / AheadPieceWidth). m_ahead holds one entry list per round, row and piece; like
    // m_edges it only grows, so later frames reuse it.
    const u32 pieces = (w + AheadPieceWidth - 1) / AheadPieceWidth; // per row
    const size_t pieceCount = size_t(pieces) * h;
    std::vector<u8> refinedAbove, refinedHere; // per column, in the scan
    try {
        if (m_ahead.size() < AheadRounds * pieceCount) m_ahead.resize(AheadRounds * pieceCount);
        if (m_edges.size() < size_t(w) * h) m_edges.resize(size_t(w) * h);
        refinedAbove.assign(w, 0);
        refinedHere.assign(w, 0);
    } catch (const std::bad_alloc&) {
        return false; // one thread then
    }
    const u32 grid = std::max(1u, std::min(m_options.aaGrid, MaxGrid));
    const f32 scale = m_halfRows ? 0.5f : 1.0f;
    const f32 rowScale = m_halfRows ? 2.0f : 1.0f;
    // Each round's lists are laid out row by row, piece by piece; this picks the list for column x
    // of row y.
    auto list = [&](u32 round, u32 y, u32 x) -> std::vector<Ahead>& {
        return m_ahead[round * pieceCount + size_t(y) * pieces + x / AheadPieceWidth].entries;
    };

    // Round 0 refines the pixels that differ from a traced neighbour, round 1
    // those below a pixel of round 0 that differ from its refined colour; in
    // both, a refined pixel may make its right neighbour differ. Rows 0 and
    // h - 1 are never refined.
    for (u32 round = 0; round < AheadRounds && !Stopped(); ++round) {
        // Work items are the pieces of rows 1 to h − 2; item i is row i / pieces + 1 and piece i %
        // pieces.
        RunParallel(size_t(h - 2) * pieces, threads, [&](size_t i) {
            const u32 y = u32(i / pieces) + 1;
            // first skips column 0 and end stops before column w − 1; first − first %
            // AheadPieceWidth recovers the piece's start, so piece 0 covers columns 1 to
            // AheadPieceWidth − 1.
            const u32 first = std::max(1u, u32(i % pieces) * AheadPieceWidth);
            const u32 end = std::min(w - 1, first - first % AheadPieceWidth + AheadPieceWidth);
            std::vector<Ahead>& ahead = list(round, y, first);
            // Lists are cleared each round and filled in rising x, the order FindColumn needs.
            ahead.clear();
            // First, so that the decisions find them whatever ends the round.
            if (round == 0) {
                for (u32 x = first; x < end; ++x) {
                    const size_t p = size_t(y) * w + x;
                    m_edges[p] = EdgeBits(frame, p, w);
                }
            }
            size_t ownAt = 0, upAt = 0;
            const Ahead* left = nullptr; // x - 1 when refined in this round
            for (u32 x = first; x < end && !Stopped(); ++x) {
                const size_t p = size_t(y) * w + x;
                // A pixel is a candidate if its left neighbour, refined in this round, differs
                // from it. In round 0 it is also one if it differs from any traced neighbour. In
                // round 1 a pixel not refined in round 0 is also one if the pixel above was
                // refined in round 0 and differs from it.
                bool candidate = left && Differs(frame[p], left->colour);
                left = nullptr;
                if (round == 0) {
                    candidate = candidate || m_edges[p] != 0;
                } else if (FindColumn(list(0, y, x), x, ownAt)) {
                    continue;
                } else if (y > 1 && !candidate) {
                    const Ahead* up = FindColumn(list(0, y - 1, x), x, upAt);
                    candidate = up && Differs(frame[p], up->colour);
                }
                if (!candidate) continue;
                Tally tally;
                // Tree building is off; a refinement that meets a missing tree is dropped and left
                // to the scan, which builds the tree.
                tally.trees[0].buildTrees = tally.trees[1].buildTrees = 0;
                const zVector colour = Refine(tally, x, y, grid, scale, rowScale);
                if (tally.Missed()) continue;
                try {
                    ahead.push_back({x, colour, tally});
                } catch (const std::bad_alloc&) {
                    return; // the decisions refine the rest
                }
                left = &ahead.back();
            }
        });
    }
    // A refined pixel of row y: from the rounds when there, else traced now.
    // cursor: where the row's scan stands in the lists of its piece.
    struct Cursor {
        u32 piece = ~0u;
        size_t at[AheadRounds] = {};
    };
    // Cursor holds one FindColumn position per round for the piece in use and resets when x enters
    // another piece. A pixel found in a round's list gives its stored colour and adds its tally
    // into this one; otherwise it is refined now, with building allowed.
    auto refine = [&](Tally& tally, u32 x, u32 y, Cursor& cursor) {
        if (cursor.piece != x / AheadPieceWidth) cursor = {x / AheadPieceWidth, {}};
        for (u32 round = 0; round < AheadRounds; ++round) {
            if (const Ahead* ahead = FindColumn(list(round, y, x), x, cursor.at[round])) {
                AddTo(tally, ahead->tally);
                return ahead->colour;
            }
        }
        return Refine(tally, x, y, grid, scale, rowScale);
    };
    Tally tally;
    // refinedAbove marks the columns refined in the previous row and refinedHere those of this
    // row; they swap after each row.
    for (u32 y = 1; y + 1 < h && !Stopped(); ++y) {
        Cursor cursor;
        bool refinedLeft = false;
        for (u32 x = 1; x + 1 < w && !Stopped(); ++x) {
            const size_t p = size_t(y) * w + x;
            // Eight pixels that differ from no traced neighbour, under none refined: none is refined.
            u64 run = 1;
            // x + 8 < w keeps columns x to x + 7 inside the interior. Eight bytes of edge bits and
            // eight refined-above flags are read as u64 values and joined. If all are zero and the
            // left neighbour is unrefined, none of the eight can become refined. They are marked
            // unrefined, and x += 7 plus the loop step moves on to x + 8.
            if (!refinedLeft && x + 8 < w) {
                u64 traced8, above8;
                std::memcpy(&traced8, &m_edges[p], 8);
                std::memcpy(&above8, &refinedAbove[x], 8);
                run = traced8 | above8;
            }
            if (run == 0) {
                std::memset(&refinedHere[x], 0, 8);
                x += 7;
                continue;
            }
            const u8 traced = m_edges[p];
            // Right and lower neighbours still hold traced colours, so their noted bits stand. A
            // left or upper neighbour refined in this scan is tested again against the frame;
            // otherwise its noted bit is used.
            const bool edge = (traced & (EdgeRight | EdgeDown)) != 0 ||
                              (refinedLeft ? Differs(frame[p], frame[p - 1]) : (traced & EdgeLeft) != 0) ||
                              (refinedAbove[x] ? Differs(frame[p], frame[p - w]) : (traced & EdgeUp) != 0);
            refinedLeft = edge;
            refinedHere[x] = edge;
            if (edge) frame[p] = refine(tally, x, y, cursor);
        }
        refinedAbove.swap(refinedHere);
        Report("[2/2] - Antialiasing", f32(y) / f32(h));
    }
    Fold(tally);
    Report("[2/2] - Antialiasing", 1.0f);
    return true;
}

// The value from ToRGBA32 is stored low byte first, four bytes per pixel. Rows write disjoint
// bytes, so they are packed on the pool when more than one thread would be used.
void zRaytracer::Pack(const zVector* frame, u8* bytes, u32 w, u32 h) {
    auto packRow = [&](size_t y) {
        for (size_t i = y * w; i < (y + 1) * w; ++i) {
            zColor colour{frame[i].x, frame[i].y, frame[i].z, frame[i].w};
            const u32 packed = colour.ToRGBA32();
            bytes[4 * i + 0] = u8(packed);
            bytes[4 * i + 1] = u8(packed >> 8);
            bytes[4 * i + 2] = u8(packed >> 16);
            bytes[4 * i + 3] = u8(packed >> 24);
        }
    };
    const u32 threads = GetThreadCount(w, h);
    if (threads > 1) {
        RunParallel(h, threads, packRow);
        return;
    }
    for (u32 y = 0; y < h; ++y)
        packRow(y);
}

bool zRaytracer::Trace(zPicture& picture, i32 width, i32 height) {
    m_stop = 0;
    if (width <= 0 || height <= 0) {
        GetLog() << "[!] Invalid raytrace frame size " << width << " x " << height << ".\n";
        return false;
    }
    // With interlacing and half-height fields only h = fullHeight / 2 rows are traced; otherwise
    // each field is traced at full height.
    const bool halfRows = m_options.interlaced && m_options.halfHeightFields;
    if (m_options.interlaced && (height % 2) != 0) {
        GetLog() << "[!] Interlaced frame height must be a multiple of 2.\n";
        return false;
    }
    // Without a scene or a camera nothing is traced and nothing is logged.
    if (!m_scene || !m_scene->hasCamera) return false;
    const u32 w = u32(width), fullHeight = u32(height);
    const u32 h = halfRows ? fullHeight / 2 : fullHeight;

    // The picture's size caps refuse huge frames before the float buffer is tried.
    const size_t pixelCount = size_t(w) * size_t(h);
    bool allocated = GetPictureBufferSize(w, h, 4) != 0;
    try {
        // The buffer is kept between traces and regrown only when a frame needs more pixels.
        if (allocated && m_frame.size() < pixelCount) {
            m_frame.clear();
            m_frame.shrink_to_fit();
            m_frame.reserve(pixelCount);
            // A big buffer takes seconds to fill: it grows in slices, and a stop between two ends
            // the trace before its first row.
            constexpr size_t Slice = size_t(1) << 20;
            while (m_frame.size() < pixelCount) {
                if (!m_frame.empty() && Stopped()) {
                    m_frame.clear();
                    return false;
                }
                // Slice is 2^20 pixels, so a 4096 × 4096 frame grows in 16 steps, with a stop
                // checked before each step after the first.
                m_frame.resize(std::min(pixelCount, m_frame.size() + Slice));
            }
        }
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        GetLog() << "[!] Failed to allocate floating point frame buffer.\n";
        return false;
    }
    zVector* frame = m_frame.data();

    m_rayCount = 0;
    m_secondaryRayCount = 0;
    m_cutSamples = 0;
    zStopwatch watch;
    watch.Start();
    const zRayCamera& camera = m_scene->camera;
    // A camera aspect of 0 or less is taken as 1. m_pixelAspect = (w / aspect) / fullHeight, so
    // 640 × 480 with aspect 4/3 gives 480 / 480 = 1.
    const f32 aspect = camera.aspect > 0.0f ? camera.aspect : 1.0f;
    m_frameWidth = f32(w);
    m_frameHeight = f32(fullHeight);
    m_fullHeight = fullHeight;
    m_pixelAspect = (f32(w) / aspect) / f32(fullHeight);
    m_halfRows = halfRows;
    m_rowShift = halfRows && m_fieldParity == 0 ? 1 : 0;
    RenderRows(frame, w, h);
    // A stopped frame is not worth smoothing.
    if (m_options.antialiasing && w >= 3 && h >= 3 && !Stopped()) Antialias(frame, w, h);
    // Logged at most once while m_cutLogged is set, however many frames cut samples.
    if (m_cutSamples && !m_cutLogged) {
        GetLog() << "[!] Raytracer: a sample reached its limit of " << MaxSampleRays
                 << " rays; rays past the limit are not traced.\n";
        m_cutLogged = true;
    }

    const u64 milliseconds = u64(watch.GetElapsedMs());
    GetLog() << "Raytracing done. Took " << milliseconds << " ms.";
    // 2,000,000 rays in 500 ms logs a rate of 4,000,000; a trace under 1 ms logs no rate.
    if (milliseconds > 0) GetLog() << " Ray/s = " << (m_rayCount * 1000u / milliseconds);
    GetLog() << "\n";

    // A frame goes straight into the picture, whose buffer is kept when its size stays; a field
    // is woven with the kept one.
    zPicture& traced = m_options.interlaced ? m_traced : picture;
    bool done = traced.Allocate(w, h, PixelFormatDefault);
    if (done) {
        Pack(frame, traced.GetPixels(), w, h);
        if (m_options.interlaced) done = Interlace(picture, traced, w, h, fullHeight);
    }
    // The parity flips after every frame that got this far, failed or not, so the next field takes
    // the other rows. The frame size goes back to 1 × 1 for stage sampling outside a trace.
    m_fieldParity ^= 1;
    m_frameWidth = 1.0f;
    m_frameHeight = 1.0f;
    return done;
}

// Weaves the new field into a full-height picture: rows of the field's own parity come from field
// and the others from the field kept by the previous call, with parity 0 owning odd rows. The
// first field of a sequence fills every row itself.
bool zRaytracer::Interlace(zPicture& picture, const zPicture& field, u32 width, u32 height, u32 fullHeight) {
    const u32 rowBytes = width * 4;
    // This field's rows of the frame: odd rows when the parity is 0.
    const u32 ownRows = m_fieldParity == 0 ? 1 : 0;
    const bool first = !m_field.GetWidth() || !m_field.GetHeight() || !m_field.GetPixels();
    // A size change in mid-sequence gives the new field alone, and the kept field is not replaced.
    if (!first && (m_field.GetWidth() != width || m_field.GetHeight() != height)) {
        GetLog() << "[!] Unexpected frame dimension change during interlaced sequence rendering.\n";
        return picture.Copy(field);
    }
    if (!picture.Allocate(width, fullHeight, PixelFormatDefault)) return false;
    // With half-height fields, frame row r reads field row r / 2, so in a 480-row frame row 301
    // reads row 150; full-height fields read the same row. The min keeps the source row in range.
    const u32 step = m_halfRows ? 2 : 1;
    for (u32 row = 0; row < fullHeight; ++row) {
        const bool own = first || (row % 2) == ownRows;
        const zPicture& source = own ? field : m_field;
        const u32 sourceRow = std::min(row / step, height - 1);
        std::copy(source.GetPixels() + size_t(sourceRow) * rowBytes,
                  source.GetPixels() + size_t(sourceRow + 1) * rowBytes,
                  picture.GetPixels() + size_t(row) * rowBytes);
    }
    // The field is kept for the next weave; a failed copy fails the frame.
    return m_field.Copy(field);
}

namespace {

// The log line of a frame file that could not be written; false.
bool FrameWriteFailed(const zString& path, const zOsOutputFile& output) {
    // Logs the path with the output's error text and returns false, so callers can return it
    // directly or chain it after a failing call.
    GetLog() << "[!] Cannot write to '" << path << "': " << output.GetError().c_str() << ".\n";
    return false;
}

// Encodes the frame and writes it to its part file, open in output; false
// with the log line when that fails. path gets the file's name.
bool WriteFramePart(const char* directory, u32 frameIndex, const zPicture& picture, std::vector<u8>& file,
                    zOsOutputFile& output, zString& path) {
    // Frame 42 into 'renders' goes to 'renders/out_00042.tga'; a null directory writes into '.'.
    path.Format("%s/out_%05u.tga", directory ? directory : ".", frameIndex);
    if (!EncodeTGA(picture, file)) {
        GetLog() << "[!] Cannot encode frame '" << path << "'.\n";
        return false;
    }
    // A failed open or write abandons the output before the failure is logged.
    if (output.Open(path.CStr()) != zOsOutputFile::OpenResult::Opened || !output.Write(file.data(), file.size())) {
        output.Abandon();
        return FrameWriteFailed(path, output);
    }
    return true;
}

} // namespace

bool WriteRaytracedFrame(const char* directory, u32 frameIndex, const zPicture& picture,
                         std::vector<u8>* encoded) {
    // Encodes into the caller's buffer when one is given, so its capacity can be reused or its
    // bytes read; otherwise a local buffer is used.
    zString path;
    std::vector<u8> own;
    zOsOutputFile output;
    // Whole or not at all: a cut frame never stands under its name.
    if (!WriteFramePart(directory, frameIndex, picture, encoded ? *encoded : own, output, path)) return false;
    // A failed commit is logged by FrameWriteFailed, whose false becomes the result.
    return output.Commit() || FrameWriteFailed(path, output);
}

// Destruction waits for a pending commit and logs it if it failed.
zRaytracedFrameWriter::~zRaytracedFrameWriter() { Finish(); }

bool zRaytracedFrameWriter::Write(const char* directory, u32 frameIndex, const zPicture& picture) {
    // The previous frame's commit is waited for first, and its failure fails this call before
    // anything is written, so this writer runs one commit at a time.
    if (!Finish()) return false;
    if (!WriteFramePart(directory, frameIndex, picture, m_encoded, m_file, m_path)) return false;
    m_pending = true;
    m_committed = false;
    try {
        // Encoding and writing the part file stay on the caller's thread; only the commit runs on
        // a thread of its own. m_committed is read only after Finish joins that thread, and the
        // next Write calls Finish before touching m_file again.
        m_commit = std::thread([this] { m_committed = m_file.Commit(); });
    } catch (const std::system_error&) {
        // No thread to spare: committed here and now.
        m_committed = m_file.Commit();
    }
    return true;
}

// Returns true when nothing is pending. Otherwise it joins the commit thread if one was started
// (none when the commit ran inline), clears the pending flag and logs a failed commit.
bool zRaytracedFrameWriter::Finish() {
    if (!m_pending) return true;
    if (m_commit.joinable()) m_commit.join();
    m_pending = false;
    return m_committed || FrameWriteFailed(m_path, m_file);
}

// Finishes as Finish does and also frees the encoded buffer that Write keeps for reuse; assigning
// a fresh vector releases the capacity that clear would keep.
bool zRaytracedFrameWriter::Release() {
    const bool finished = Finish();
    m_encoded = std::vector<u8>();
    return finished;
}
