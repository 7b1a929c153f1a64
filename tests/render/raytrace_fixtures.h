// Small scenes to raytrace: the camera at the origin looking along +z (zoom
// 3.2), a blue background, no ambient light, lights without specular. A wall
// at z = 5 spans ndc x = X 3.2 / 5.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/raytrace/raytracer.h"
#include "render/shader/shader_map.h"
#include "tests/render/geometry_fixtures.h"
#include "tests/support/log_capture.h"

struct Rgba {
    int r, g, b, a;
};

struct RaytraceScene {
    GeometryHost host;
    zRaytraceScene scene;
    std::vector<zSharedPtr<zGeometry>> geometries;
    LogCapture quiet;

    RaytraceScene() {
        scene.background = zVector(0, 0, 1, 1);
        scene.ambient = zVector(0, 0, 0, 1);
        scene.hasCamera = true;
        scene.objects.reserve(16);
    }

    // A quad [x0, x1] x [y0, y1] at z; facing the camera (normal -z) or, when
    // reversed, facing +z. One material of that diffuse colour and opacity.
    zGeometry* Quad(f32 x0, f32 x1, f32 y0, f32 y1, f32 z, zVector diffuse, bool reversed = false,
                    f32 opacity = 1.0f) {
        std::vector<zVector> corners = {zVector(x0, y0, z), zVector(x1, y0, z), zVector(x1, y1, z),
                                        zVector(x0, y1, z)};
        std::vector<u32> order = reversed ? std::vector<u32>{0, 3, 2, 1} : std::vector<u32>{0, 1, 2, 3};
        auto geometry = MakeGeometry(&host, corners, {{order}});
        Paint(*geometry->GetMaterial(0), diffuse, opacity);
        geometries.push_back(geometry);
        return geometry.Get();
    }

    static void Paint(zMaterial& material, zVector diffuse, f32 opacity) {
        material.SetColor(MaterialColorDiffuse, diffuse.x, diffuse.y, diffuse.z, 1.0f);
        material.SetColor(MaterialColorSpecular, 0, 0, 0, 1);
        material.SetOpacity(opacity);
        // As a material file leaves it: a shader map built from the colours.
        material.SetShaderMap(material.BuildShaderMapFromFixedFunction());
    }

    zRayObject& Add(zGeometry* geometry, const zMatrix4& world = zMatrix4()) {
        zRayObject object;
        object.geometry = geometry;
        object.world = world;
        object.inverse = world.Inverse();
        scene.objects.push_back(object);
        return scene.objects.back();
    }

    // A directional light shining along direction.
    zRayLight& Directional(const zVector& direction, f32 intensity = 1.0f, u32 shadow = 0) {
        zRayLight light;
        light.type = RayLightDirectional;
        light.world.SetRow(2, direction.Normalize(), true);
        light.diffuseIntensity = intensity;
        light.shadow = shadow;
        scene.lights.push_back(light);
        return scene.lights.back();
    }

    zRayObject& Wall(zVector diffuse = zVector(0.8f, 0.4f, 0.2f)) {
        return Add(Quad(-100, 100, -100, 100, 5, diffuse));
    }
};

inline Rgba PixelAt(const zPicture& picture, u32 x, u32 y) {
    const u8* p = picture.GetPixels() + 4 * (size_t(y) * picture.GetWidth() + x);
    return {p[0], p[1], p[2], p[3]};
}

inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance = 1) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && actual.a == expected.a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << "," << actual.g << "," << actual.b << "," << actual.a << ") instead of ("
           << expected.r << "," << expected.g << "," << expected.b << "," << expected.a << ")";
}

inline ::testing::AssertionResult Uniform(const zPicture& picture, const Rgba& expected) {
    for (u32 y = 0; y < picture.GetHeight(); ++y)
        for (u32 x = 0; x < picture.GetWidth(); ++x) {
            auto near = Near(PixelAt(picture, x, y), expected);
            if (!near) return near << " at " << x << ", " << y;
        }
    return ::testing::AssertionSuccess();
}

inline bool Render(zRaytracer& raytracer, RaytraceScene& s, zPicture& picture, i32 width = 64,
                   i32 height = 64) {
    if (!raytracer.SetScene(&s.scene)) return false;
    return raytracer.Trace(picture, width, height);
}

inline const Rgba Wall{204, 102, 51, 255};
inline const Rgba Background{0, 0, 255, 255};
