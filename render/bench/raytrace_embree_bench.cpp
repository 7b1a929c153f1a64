// The engine's ray trees against Embree 3 on the same triangles and rays,
// one thread each. Meshes are procedural and seeded: a tessellated sphere, a
// heightfield, a random soup, and 64 items sharing one mesh (the two-level
// scene tree; Embree gets them as instances and flattened). Rays: primary
// rays of a 1024 x 768 camera, seeded incoherent rays, and shadow rays from
// the primary hits to a point light. Every material is double-sided, as
// Embree does not cull.
//
// Before timing, an agreement gate: hit or miss, item and triangle, and the
// distance within 1e-4 max(1, t) must agree on at least 99.9% of the rays.
// Times are the median of 5 runs after one warm-up (steady clock), with
// their range; pin the process to one core (taskset -c 2) for stable figures.
//
// Usage: raytrace_embree_bench [ray scale, default 1.0] [part of a case's name: only those cases];
// with RAYTRACE_BENCH_FRAME_DIR set, the sphere's 1024 x 768 frame is written there as
// out_00000.tga.
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "render/geometry.h"
#include "render/bench/bench_host.h"
#include "render/material.h"
#include "render/raytrace/geometry_trees.h"
#include "render/raytrace/raytracer.h"
#include "render/render_host.h"

namespace {

// Drops every engine log line except those containing "Ray/s", which are echoed with an indent so
// the engine's own rays-per-second figures stay in the bench output.
struct QuietLog : zLog {
    void OutputLine(const char* text) override {
        if (std::string(text).find("Ray/s") != std::string::npos) std::printf("    engine log: %s", text);
    }
};

// Shared by both sides and by EdgeWeight, which reads the triangle's corners back from here.
struct Mesh {
    std::vector<zVector> vertices;
    std::vector<u32> indices; // three per triangle
};

// Builds (rings + 1) x (sectors + 1) vertices: the seam column is repeated at phi = 2 pi, and each
// pole is repeated sectors + 1 times. Each quad gives two triangles, so Sphere(200, 200, r) gives
// 2 x 200 x 200 = 80000 triangles, and the triangles touching a pole have two equal corners.
Mesh Sphere(u32 rings, u32 sectors, f32 radius) {
    Mesh mesh;
    const f32 pi = 3.14159265f;
    for (u32 r = 0; r <= rings; ++r)
        for (u32 s = 0; s <= sectors; ++s) {
            const f32 theta = pi * f32(r) / f32(rings), phi = 2 * pi * f32(s) / f32(sectors);
            mesh.vertices.push_back(zVector(radius * std::sin(theta) * std::cos(phi),
                                            radius * std::cos(theta),
                                            radius * std::sin(theta) * std::sin(phi)));
        }
    for (u32 r = 0; r < rings; ++r)
        for (u32 s = 0; s < sectors; ++s) {
            // a is the current vertex, b the next one along the ring, c the same sector on the
            // next ring, and d the one after c; with sectors = 200 and r = s = 0, that is 0, 1,
            // 201, 202.
            const u32 a = r * (sectors + 1) + s, b = a + 1, c = a + sectors + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    return mesh;
}

// Builds a grid over [-10, 10] in x and z with height sin x cos z plus up to 0.05 of noise. Size
// 512 gives 513 x 513 vertices and 2 x 512 x 512 = 524288 triangles.
Mesh Heightfield(u32 size, std::mt19937& random) {
    Mesh mesh;
    std::uniform_real_distribution<f32> noise(-0.05f, 0.05f);
    for (u32 z = 0; z <= size; ++z)
        for (u32 x = 0; x <= size; ++x) {
            // Maps grid index 0 to -10 and index size to +10; with size 512, index 256 maps to 0.
            const f32 fx = f32(x) / f32(size) * 20 - 10, fz = f32(z) / f32(size) * 20 - 10;
            mesh.vertices.push_back(zVector(fx, std::sin(fx) * std::cos(fz) + noise(random), fz));
        }
    for (u32 z = 0; z < size; ++z)
        for (u32 x = 0; x < size; ++x) {
            const u32 a = z * (size + 1) + x, b = a + 1, c = a + size + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}

// Each triangle gets its own three vertices, so triangle i uses vertices 3i to 3i + 2. Centres
// fall in a cube of side 20, and each corner lies within 0.5 of its centre on every axis.
Mesh Soup(u32 count, std::mt19937& random) {
    Mesh mesh;
    std::uniform_real_distribution<f32> centre(-10, 10), offset(-0.5f, 0.5f);
    for (u32 i = 0; i < count; ++i) {
        const zVector c(centre(random), centre(random), centre(random));
        for (int k = 0; k < 3; ++k) {
            mesh.indices.push_back(u32(mesh.vertices.size()));
            mesh.vertices.push_back(
                zVector(c.x + offset(random), c.y + offset(random), c.z + offset(random)));
        }
    }
    return mesh;
}

// Copies a mesh into an engine geometry: one three-corner polygon per triangle in mesh order, so
// the engine's polygon index is the mesh's triangle index. It has one double-sided material.
zSharedPtr<zGeometry> ToGeometry(BenchHost& host, const Mesh& mesh) {
    zSharedPtr<zGeometry> geometry(new zGeometry(&host));
    geometry->AllocateVertices(u32(mesh.vertices.size()));
    std::copy(mesh.vertices.begin(), mesh.vertices.end(), geometry->GetVertices());
    const u32 triangles = u32(mesh.indices.size() / 3);
    geometry->AllocatePolygons(triangles);
    // The corner counts are filled in before the bindings are allocated; the flat index list is
    // then copied in, three per polygon.
    for (u32 t = 0; t < triangles; ++t)
        geometry->GetPolygons()[t].cornerCount = 3;
    geometry->AllocateBindings();
    std::copy(mesh.indices.begin(), mesh.indices.end(), geometry->GetBindings());
    geometry->AllocateMaterials(1, true);
    geometry->GetMaterial(0)->SetFlags(MaterialFlagDoubleSided);
    return geometry;
}

struct Ray {
    zVector origin, direction;
};

// item indexes Case::items and triangle indexes that item's mesh; when found is false, the other
// fields stay 0.
struct Answer {
    bool found = false;
    u32 item = 0, triangle = 0;
    f32 t = 0;
};

// One scene on both sides.
struct Case {
    std::string name;
    std::vector<Mesh> meshes;
    // The items hold a mesh index and a world matrix; eye and target aim the primary rays and the
    // traced frame.
    std::vector<std::pair<u32, zMatrix4>> items; // mesh, world
    zVector eye, target;
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of five runs: the median and the range.
struct Timing {
    double median, low, high;
};

// Calls work six times, so work must give the same result when repeated. Of the five timed runs
// sorted, index 2 is the median and indices 0 and 4 are the range.
Timing Median5(const std::function<void()>& work) {
    work(); // warm-up
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(Seconds(work));
    std::sort(runs.begin(), runs.end());
    return {runs[2], runs[0], runs[4]};
}

// In instanced mode, each mesh gets a child scene, and each item becomes an instance of its mesh's
// child with the item's matrix. In flattened mode, each item's mesh is copied into the one scene
// with its vertices moved to world space. Either way, geometries are attached in item order to a
// fresh scene, so Embree's IDs equal the item indices that Agree compares.
struct EmbreeScene {
    RTCDevice device;
    RTCScene scene;
    std::vector<RTCScene> children;
    EmbreeScene(RTCDevice device, const Case& c, bool instanced) : device(device) {
        scene = rtcNewScene(device);
        auto addMesh = [&](RTCScene target, const Mesh& mesh, const zMatrix4* world) {
            RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
            // Stride 12 holds three floats per vertex; the index buffer below uses stride 12 for
            // three unsigned corners per triangle.
            auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, mesh.vertices.size()));
            for (size_t i = 0; i < mesh.vertices.size(); ++i) {
                const zVector p = world ? mesh.vertices[i].ApplyMatrix(*world) : mesh.vertices[i];
                v[3 * i] = p.x;
                v[3 * i + 1] = p.y;
                v[3 * i + 2] = p.z;
            }
            auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, mesh.indices.size() / 3));
            std::copy(mesh.indices.begin(), mesh.indices.end(), idx);
            rtcCommitGeometry(geometry);
            const unsigned id = rtcAttachGeometry(target, geometry);
            // The scene keeps its own reference after the attach, so releasing ours here does not
            // end the geometry.
            rtcReleaseGeometry(geometry);
            return id;
        };
        if (instanced) {
            for (const Mesh& mesh : c.meshes) {
                RTCScene child = rtcNewScene(device);
                addMesh(child, mesh, nullptr);
                rtcCommitScene(child);
                children.push_back(child);
            }
            for (const auto& item : c.items) {
                RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
                rtcSetGeometryInstancedScene(instance, children[item.first]);
                // Embree reads these 12 floats as four columns, the last being the translation;
                // they are filled from the engine matrix's rows 0 to 3, the same row 3 that
                // SetRow(3, ...) sets as a position below.
                float xfm[12];
                for (int column = 0; column < 4; ++column) {
                    const zVector r = item.second.GetRow(column, true);
                    xfm[3 * column] = r.x;
                    xfm[3 * column + 1] = r.y;
                    xfm[3 * column + 2] = r.z;
                }
                rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, xfm);
                rtcCommitGeometry(instance);
                rtcAttachGeometry(scene, instance);
                rtcReleaseGeometry(instance);
            }
        } else {
            for (const auto& item : c.items)
                addMesh(scene, c.meshes[item.first], &item.second);
        }
        rtcCommitScene(scene);
    }
    // children is only filled by an instanced build.
    ~EmbreeScene() {
        rtcReleaseScene(scene);
        for (RTCScene child : children)
            rtcReleaseScene(child);
    }
    // tnear 0 and tfar infinity leave the search unbounded. geomID starts invalid, so a miss
    // leaves it that way, and on a hit tfar holds the distance. When instanced, instID[0] names
    // the instance (the item); geomID is then the mesh's ID inside its one-mesh child.
    Answer Nearest(const Ray& ray, bool instanced) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh;
        rh.ray.org_x = ray.origin.x;
        rh.ray.org_y = ray.origin.y;
        rh.ray.org_z = ray.origin.z;
        rh.ray.dir_x = ray.direction.x;
        rh.ray.dir_y = ray.direction.y;
        rh.ray.dir_z = ray.direction.z;
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = INFINITY;
        rh.ray.mask = ~0u;
        rh.ray.flags = 0;
        rh.ray.time = 0;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &rh);
        Answer answer;
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return answer;
        answer.found = true;
        answer.item = instanced ? rh.hit.instID[0] : rh.hit.geomID;
        answer.triangle = rh.hit.primID;
        answer.t = rh.ray.tfar;
        return answer;
    }
    // rtcOccluded1 sets tfar to -infinity when anything lies between 0 and distance, which is how
    // a blocked shadow ray is detected.
    bool Occluded(const Ray& ray, f32 distance) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRay r;
        r.org_x = ray.origin.x;
        r.org_y = ray.origin.y;
        r.org_z = ray.origin.z;
        r.dir_x = ray.direction.x;
        r.dir_y = ray.direction.y;
        r.dir_z = ray.direction.z;
        r.tnear = 0.0f;
        r.tfar = distance;
        r.mask = ~0u;
        r.flags = 0;
        r.time = 0;
        rtcOccluded1(scene, &context, &r);
        return r.tfar == -INFINITY;
    }
    // Streams of eight, the upper bound of Embree's single-ray figures.
    void Nearest8(const std::vector<Ray>& rays) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        // rtcIntersect8 needs the packet and the valid mask aligned to 32 bytes.
        alignas(32) RTCRayHit8 packet;
        alignas(32) int valid[8];
        for (size_t base = 0; base < rays.size(); base += 8) {
            // A valid entry of -1 marks a live lane. The last packet's spare lanes repeat ray 0
            // with valid 0, so they are not traced. Results are dropped, since only the time
            // matters.
            for (int k = 0; k < 8; ++k) {
                const bool live = base + k < rays.size();
                valid[k] = live ? -1 : 0;
                const Ray& ray = rays[live ? base + k : 0];
                packet.ray.org_x[k] = ray.origin.x;
                packet.ray.org_y[k] = ray.origin.y;
                packet.ray.org_z[k] = ray.origin.z;
                packet.ray.dir_x[k] = ray.direction.x;
                packet.ray.dir_y[k] = ray.direction.y;
                packet.ray.dir_z[k] = ray.direction.z;
                packet.ray.tnear[k] = 0.0f;
                packet.ray.tfar[k] = INFINITY;
                packet.ray.mask[k] = ~0u;
                packet.ray.flags[k] = 0;
                packet.ray.time[k] = 0;
                packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
            }
            rtcIntersect8(valid, scene, &context, &packet);
        }
    }
};

// Each mesh becomes one engine geometry that is shared by every item using it; each item becomes a
// scene object holding its world matrix and its inverse.
struct EngineScene {
    zRaytraceScene scene;
    std::vector<zSharedPtr<zGeometry>> geometries;
    zSceneBIH tree;
    EngineScene(BenchHost& host, const Case& c) {
        for (const Mesh& mesh : c.meshes)
            geometries.push_back(ToGeometry(host, mesh));
        // scene.objects must not grow after Build: the tree keeps pointers into it, and Nearest
        // turns a hit's object pointer back into an item index by subtracting data().
        scene.objects.reserve(c.items.size());
        for (const auto& item : c.items) {
            zRayObject object;
            object.geometry = geometries[item.first].Get();
            object.world = item.second;
            object.inverse = item.second.Inverse();
            scene.objects.push_back(object);
        }
    }
    // Builds fresh polygon trees (timed, then dropped) and the scene tree;
    // queries use each geometry's own tree, built once.
    void Build() {
        for (auto& geometry : geometries) {
            zGeometryBIH fresh;
            fresh.Build(geometry.Get());
            geometry->BuildTree(GeometryTreeBIH);
        }
        std::vector<zVector> boxes;
        // Median5 calls Build six times, so the tree is cleared first or primitives would
        // accumulate; each object adds two box corners, min then max, in the same order as its
        // primitive.
        tree.Clear();
        for (const zRayObject& object : scene.objects) {
            zMinMax box;
            object.geometry->GetMinMax(box, &object.world);
            boxes.push_back(box.min);
            boxes.push_back(box.max);
            tree.GetPrimitives().push_back({&object, object.geometry});
        }
        tree.Build(u32(scene.objects.size()), boxes.data());
    }
    // Nearest-hit callers keep the default max of -1; shadow rays pass RaySearchAny with the
    // distance to the light as the bound.
    Answer Nearest(const Ray& ray, u8 mode = RaySearchNearest, f32 max = -1.0f) {
        zRayHit hit;
        hit.searchMode = mode;
        tree.Intersect(hit, ray.origin, ray.direction, max);
        Answer answer;
        if (!hit.found) return answer;
        answer.found = true;
        answer.item = u32(hit.object - scene.objects.data());
        answer.triangle = u32(hit.polygon);
        answer.t = hit.distance;
        return answer;
    }
};

// Builds pixel centres in row order from the top, as NDC in [-1, 1]. x is widened by the aspect
// ratio and both axes are divided by 3.2 at depth 1. For the top-left pixel of 1024 x 768, ndcX =
// -0.99902 and ndcY = 0.99870, giving a local direction of (-0.41626, 0.31209, 1) before rotation.
std::vector<Ray> PrimaryRays(const Case& c, u32 width, u32 height) {
    const zMatrix3 basis = zMatrix3::FromDirection(c.target.Sub(c.eye));
    std::vector<Ray> rays;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const f32 ndcX = 2.0f * (f32(x) + 0.5f) / f32(width) - 1.0f;
            const f32 ndcY = 1.0f - 2.0f * (f32(y) + 0.5f) / f32(height);
            const zVector local(ndcX * f32(width) / f32(height) / 3.2f, ndcY / 3.2f, 1.0f);
            rays.push_back({c.eye, local.ApplyRotationMatrix(basis).Normalize()});
        }
    return rays;
}

// Origins lie in a cube of side 30, aimed at points in a cube of side 16, so most rays cross the
// middle of the scenes from varied directions.
std::vector<Ray> RandomRays(u32 count, std::mt19937& random) {
    std::uniform_real_distribution<f32> far(-15, 15), near(-8, 8);
    std::vector<Ray> rays;
    for (u32 i = 0; i < count; ++i) {
        const zVector origin(far(random), far(random), far(random));
        const zVector target(near(random), near(random), near(random));
        rays.push_back({origin, target.Sub(origin).Normalize()});
    }
    return rays;
}

// The smallest barycentric weight of the ray's crossing with a triangle of
// the case, in double precision: near 0 for a ray through an edge.
f64 EdgeWeight(const Case& c, const Answer& answer, const Ray& ray) {
    if (!answer.found) return 1.0;
    const auto& item = c.items[answer.item];
    const Mesh& mesh = c.meshes[item.first];
    zVector q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = mesh.vertices[mesh.indices[3 * answer.triangle + k]].ApplyMatrix(item.second);
    const f64 e1[3] = {f64(q[1].x) - q[0].x, f64(q[1].y) - q[0].y, f64(q[1].z) - q[0].z};
    const f64 e2[3] = {f64(q[2].x) - q[0].x, f64(q[2].y) - q[0].y, f64(q[2].z) - q[0].z};
    const f64 d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const f64 s[3] = {f64(ray.origin.x) - q[0].x, f64(ray.origin.y) - q[0].y, f64(ray.origin.z) - q[0].z};
    auto cross = [](const f64 a[3], const f64 b[3], f64 out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const f64 a[3], const f64 b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    f64 p[3], qv[3];
    cross(d, e2, p);
    const f64 det = dot(e1, p);
    cross(s, e1, qv);
    const f64 u = dot(s, p) / det, v = dot(d, qv) / det;
    return std::min({u, v, 1.0 - u - v});
}

// Two misses agree. For hits, the distance tolerance is relative above t = 1 and absolute below
// it: t = 50 allows 0.005, and t = 0.2 allows 0.0001.
bool Agree(const Answer& a, const Answer& b) {
    if (a.found != b.found) return false;
    if (!a.found) return true;
    return a.item == b.item && a.triangle == b.triangle &&
           std::fabs(a.t - b.t) <= 1e-4f * std::max(1.0f, a.t);
}

// Reports nanoseconds per ray as seconds x 1e9 / rays; for example, 0.1 s over 786432 rays is
// 127.2 ns. A ratio above 1 means the engine is slower.
void Report(const char* what, size_t rays, const Timing& engine, const Timing& embree) {
    const auto perRay = [rays](double seconds) { return seconds * 1e9 / f64(rays); };
    std::printf(
        "  %-34s engine %7.1f ns/ray (%.1f - %.1f)   embree %7.1f ns/ray (%.1f - %.1f)   ratio %5.2fx\n",
        what, perRay(engine.median), perRay(engine.low), perRay(engine.high), perRay(embree.median),
        perRay(embree.low), perRay(embree.high), engine.median / embree.median);
}

// Returns 1 when the agreement gate fails or a threaded frame's bytes differ, else 0; main adds
// these up.
int Run(const Case& c, RTCDevice device, f64 rayScale, bool instanced, bool trace) {
    BenchHost host;
    // Seeding per run gives the flattened and instanced runs of a case the same incoherent rays.
    std::mt19937 random(99);
    EngineScene engine(host, c);
    std::printf(
        "%s%s: %zu triangles in %zu items\n", c.name.c_str(), instanced ? " (instances)" : " (flattened)",
        [&] {
            size_t n = 0;
            for (const auto& item : c.items)
                n += c.meshes[item.first].indices.size() / 3;
            return n;
        }(),
        c.items.size());
    const Timing engineBuild = Median5([&] { engine.Build(); });
    EmbreeScene* embree = nullptr;
    // Each run builds a new scene and deletes the one before, so the last build is the one that is
    // queried; the first delete sees nullptr and does nothing.
    const Timing embreeBuild = Median5([&] {
        delete embree;
        embree = new EmbreeScene(device, c, instanced);
    });
    std::printf("  %-34s engine %9.2f ms (%.2f - %.2f)   embree %9.2f ms (%.2f - %.2f)   ratio %5.2fx\n",
                "build", engineBuild.median * 1e3, engineBuild.low * 1e3, engineBuild.high * 1e3,
                embreeBuild.median * 1e3, embreeBuild.low * 1e3, embreeBuild.high * 1e3,
                engineBuild.median / embreeBuild.median);

    // The scale applies to each side by its square root, so the ray count scales linearly: at 0.25
    // the view is 512 x 384. The minimum is 8 x 6.
    const u32 width = u32(1024 * std::sqrt(rayScale)), height = u32(768 * std::sqrt(rayScale));
    const std::vector<Ray> primary = PrimaryRays(c, std::max(8u, width), std::max(6u, height));
    const std::vector<Ray> incoherent = RandomRays(u32(1000000 * rayScale), random);
    // Shadow rays from the primary hits to a light above the eye.
    const zVector light = c.eye.Add(zVector(0, 20, 0));
    std::vector<Ray> shadows;
    std::vector<f32> shadowLength;
    for (const Ray& ray : primary) {
        // Shadow rays start from Embree's hits, so both sides trace the same rays. The factor
        // 0.9999 pulls the start back toward the eye, keeping it off the surface it hit.
        const Answer hit = embree->Nearest(ray, instanced);
        if (!hit.found) continue;
        const zVector point = ray.origin.Add(ray.direction.MulReal(hit.t * 0.9999f));
        const zVector toLight = light.Sub(point);
        shadows.push_back({point, toLight.Normalize()});
        // The unnormalized length bounds both sides' searches, so the light's own position is
        // never tested.
        shadowLength.push_back(toLight.Length());
    }

    for (const auto& set : {std::make_pair("primary", &primary), std::make_pair("incoherent", &incoherent)}) {
        size_t agree = 0, shown = 0;
        for (const Ray& ray : *set.second) {
            const Answer a = engine.Nearest(ray), b = embree->Nearest(ray, instanced);
            if (Agree(a, b)) {
                ++agree;
            } else if (shown++ < 5) {
                std::printf("    disagree: engine %d item %u tri %u t %.6f (edge weight %.1e), embree %d "
                            "item %u tri %u "
                            "t %.6f (edge weight %.1e)\n",
                            a.found, a.item, a.triangle, a.t, EdgeWeight(c, a, ray), b.found, b.item,
                            b.triangle, b.t, EdgeWeight(c, b, ray));
            }
        }
        const double share = f64(agree) / f64(set.second->size());
        std::printf("  agreement on %s rays: %.4f%%\n", set.first, share * 100.0);
        if (share < 0.999) {
            std::printf("  agreement gate failed: no timing\n");
            // The gate stops the whole run, so no timing is printed for a case whose answers
            // differ.
            delete embree;
            return 1;
        }
    }

    for (const auto& set : {std::make_pair("nearest hit, primary", &primary),
                            std::make_pair("nearest hit, incoherent", &incoherent)}) {
        const std::vector<Ray>& rays = *set.second;
        const Timing e = Median5([&] {
            for (const Ray& ray : rays)
                engine.Nearest(ray);
        });
        const Timing m = Median5([&] {
            for (const Ray& ray : rays)
                embree->Nearest(ray, instanced);
        });
        Report(set.first, rays.size(), e, m);
        // The packet path exists only on the Embree side, so it is printed as a rate rather than
        // as a ratio.
        const double m8 = Median5([&] { embree->Nearest8(rays); }).median;
        std::printf("  %-34s embree rtcIntersect8 %10.0f rays/s\n", "", f64(rays.size()) / m8);
    }
    {
        const Timing e = Median5([&] {
            for (size_t i = 0; i < shadows.size(); ++i)
                engine.Nearest(shadows[i], RaySearchAny, shadowLength[i]);
        });
        const Timing m = Median5([&] {
            for (size_t i = 0; i < shadows.size(); ++i)
                embree->Occluded(shadows[i], shadowLength[i]);
        });
        Report("any hit, shadow rays", shadows.size(), e, m);
    }
    // A brute-force and kd-tree check of the engine's answer on a few rays of a one-mesh case.
    if (c.items.size() == 1 && c.meshes[0].indices.size() / 3 <= 200000) {
        zGeometryKDTree kd;
        kd.Build(engine.geometries[0].Get());
        const std::vector<Ray> few(incoherent.begin(),
                                   incoherent.begin() + std::min<size_t>(incoherent.size(), 20000));
        const double k = Median5([&] {
                             for (const Ray& ray : few) {
                                 zRayHit hit;
                                 // Only the origin goes through the item's inverse; the direction
                                 // is passed unchanged.
                                 kd.Intersect(hit, ray.origin.ApplyMatrix(engine.scene.objects[0].inverse),
                                              ray.direction, -1.0f);
                             }
                         }).median;
        const double b = Median5([&] {
                             for (const Ray& ray : few)
                                 engine.Nearest(ray);
                         }).median;
        std::printf("  %-34s engine BIH %9.0f rays/s   engine kd-tree %9.0f rays/s\n", "incoherent (20k)",
                    f64(few.size()) / b, f64(few.size()) / k);
    }
    // Only case 0, the sphere, is traced, with a point light at the shadow rays' light and a
    // camera at the eye facing the target.
    if (trace) {
        zRayLight point;
        point.world.SetRow(3, light, true);
        engine.scene.lights.push_back(point);
        engine.scene.hasCamera = true;
        engine.scene.camera.world = zMatrix4::FromMatrix3(zMatrix3::FromDirection(c.target.Sub(c.eye)));
        engine.scene.camera.world.SetRow(3, c.eye, true);
        engine.scene.camera.inverse = engine.scene.camera.world.Inverse();
        zRaytracer raytracer;
        zPicture picture;
        const double seconds = Seconds([&] {
            raytracer.SetScene(&engine.scene);
            raytracer.Trace(picture, 1024, 768);
        });
        // The frame is written only when the variable is set; the timing above does not include
        // it.
        if (const char* directory = std::getenv("RAYTRACE_BENCH_FRAME_DIR"))
            WriteRaytracedFrame(directory, 0, picture);
        std::printf("  %-34s %.2f s wall, %llu rays\n", "engine Trace 1024 x 768, defaults", seconds,
                    static_cast<unsigned long long>(raytracer.GetRayCount()));
        // The same frame at 640 x 360 on one thread and on more, trees built:
        // the median of 5 and the range, and whether the bytes agree.
        zPicture one;
        bool same = true;
        // The loop must start with 1: that pass copies its picture into one before any other
        // thread count is compared against it. The comparison covers 640 x 360 x 4 bytes.
        for (u32 threads : {1u, 2u, 3u, 6u, 0u}) {
            zRaytracer frame;
            frame.SetThreadCount(threads);
            frame.SetScene(&engine.scene);
            zPicture picture;
            std::vector<double> times;
            for (int run = 0; run < 5; ++run)
                times.push_back(Seconds([&] { frame.Trace(picture, 640, 360); }));
            std::sort(times.begin(), times.end());
            if (threads == 1) one.Copy(picture);
            const bool equal =
                picture.GetWidth() == one.GetWidth() && picture.GetHeight() == one.GetHeight() &&
                std::equal(one.GetPixels(), one.GetPixels() + size_t(640) * 360 * 4, picture.GetPixels());
            same = same && equal;
            std::printf("  %-34s %u thread(s): median %6.1f ms (%.1f - %.1f)%s\n", "engine Trace 640 x 360",
                        frame.GetThreadCount(), times[2] * 1e3, times[0] * 1e3, times[4] * 1e3,
                        equal ? ", bytes equal to one thread's" : ", BYTES DIFFER");
        }
        if (!same) return 1;
    }
    delete embree;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const f64 rayScale = argc > 1 ? std::atof(argv[1]) : 1.0;
    QuietLog log;
    SetLog(&log);
    RegisterGeometryTrees();
    // One generator feeds the heightfield and then the soup, so reordering these cases would
    // change the soup's triangles.
    std::mt19937 random(7);

    std::vector<Case> cases;
    cases.push_back({"sphere, 80k triangles",
                     {Sphere(200, 200, 5.0f)},
                     {{0, zMatrix4()}},
                     zVector(0, 0, -20),
                     zVector(0, 0, 0)});
    cases.push_back({"heightfield 512 x 512, 524k triangles",
                     {Heightfield(512, random)},
                     {{0, zMatrix4()}},
                     zVector(0.0137f, 8, -16),
                     zVector(0.0137f, 0, 0)}); // off the grid lines
    cases.push_back({"random soup, 100k triangles",
                     {Soup(100000, random)},
                     {{0, zMatrix4()}},
                     zVector(0, 0, -30),
                     zVector(0, 0, 0)});
    // 64 copies of one 20000-triangle sphere on an 8 x 8 grid 2.5 apart: column 0 sits at -8.75
    // and column 7 at +8.75.
    Case items{
        "64 items x 20k triangles", {Sphere(100, 100, 0.9f)}, {}, zVector(0, 6, -30), zVector(0, 0, 0)};
    for (int i = 0; i < 64; ++i)
        items.items.push_back(
            {0, zMatrix4::Compose(zVector(f32(i % 8) * 2.5f - 8.75f, 0, f32(i / 8) * 2.5f - 8.75f),
                                  zVector(0, f32(i) * 0.3f, 0), zVector(1, 1, 1), zVector(0, 0, 0))});
    cases.push_back(items);

    // Both sides run single-threaded: every build and query below uses this device.
    RTCDevice single = rtcNewDevice("threads=1");
    int failures = 0;
    const std::string only = argc > 2 ? argv[2] : "";
    for (size_t i = 0; i < cases.size(); ++i) {
        // An empty filter matches every case, because find of "" returns 0.
        if (cases[i].name.find(only) == std::string::npos) continue;
        // Only the first case is traced. Cases with more than one item run a second time with
        // Embree instances.
        failures += Run(cases[i], single, rayScale, false, i == 0);
        if (cases[i].items.size() > 1) failures += Run(cases[i], single, rayScale, true, false);
    }
    rtcReleaseDevice(single);

    // Embree's own threading, for context only.
    RTCDevice threaded = rtcNewDevice(nullptr);
    {
        EmbreeScene scene(threaded, cases[0], false);
        const std::vector<Ray> rays = PrimaryRays(cases[0], 1024, 768);
        const double seconds = Median5([&] {
                                   for (const Ray& ray : rays)
                                       scene.Nearest(ray, false);
                               }).median;
        std::printf("embree default device, sphere primary rays: %.0f rays/s (calls from one thread)\n",
                    f64(rays.size()) / seconds);
    }
    rtcReleaseDevice(threaded);
    SetLog(nullptr);
    // The exit status is the number of failed runs.
    return failures;
}
