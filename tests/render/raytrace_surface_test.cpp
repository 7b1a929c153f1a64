// What a hit's surface brings to the frame: normal maps in tangent and in
// object space, the fixed-function texture stages, the shader-map branch,
// opacity and the Fresnel weighting of transmission. Each expected pixel is
// worked out here from the light model: with no ambient light and no
// specular, a directional light with L the unit vector toward it gives a
// surface of diffuse colour Dc, self-illumination E and unit normal N the
// colour E + Dc x (N . L); a surface of opacity a gives that times a, blended
// with what its transmitted ray brings by F (a, or the Fresnel factor); bytes
// are truncated. Texels pass the picture's 8-bit packing, which may lose a
// step, so textured pixels are compared within 2.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/texture.h"
#include "tests/render/raytrace_fixtures.h"

namespace {

// A 1 x 1 texture of that colour.
zSharedPtr<zTexture> Texel(RaytraceScene& s, int r, int g, int b, int a = 255) {
    zSharedPtr<zTexture> texture(new zTexture(&s.host));
    EXPECT_TRUE(texture->Allocate(1, 1, PixelFormatRGBA8));
    u8* pixel = texture->GetPixels();
    pixel[0] = u8(r);
    pixel[1] = u8(g);
    pixel[2] = u8(b);
    pixel[3] = u8(a);
    return texture;
}

// The unit vector of a normal-map texel: 2 c - 1 per channel.
zVector Unpacked(int r, int g, int b) {
    return zVector(2.0f * r / 255.0f - 1.0f, 2.0f * g / 255.0f - 1.0f, 2.0f * b / 255.0f - 1.0f).Normalize();
}

int Byte(f32 value) {
    return int((value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f) * 255.0f);
}

// A white surface of unit normal n under a directional light toward l.
Rgba Lit(const zVector& n, const zVector& l) {
    const int level = Byte(n.Dot(l));
    return {level, level, level, 255};
}

// UV layouts of a quad's corners (x0, y0), (x1, y0), (x1, y1), (x0, y1).
// Along: u along +x and v along +y, so the tangent is +x and the bitangent
// +y. Turned: u along +y and v along -x, so the tangent is +y and the
// bitangent -x.
const std::vector<zVector2> UVAlong = {zVector2(0, 0), zVector2(1, 0), zVector2(1, 1), zVector2(0, 1)};
const std::vector<zVector2> UVTurned = {zVector2(0, 1), zVector2(0, 0), zVector2(1, 0), zVector2(1, 1)};

// A white quad filling the view at z = 5 with one UV channel, the material
// flags and a stage of that type showing the texture.
zGeometry* TexturedWall(RaytraceScene& s, const std::vector<zVector2>& uvs, u32 flags, u32 stageType,
                        zTexture* texture) {
    zGeometry* wall = s.Quad(-100, 100, -100, 100, 5, zVector(1, 1, 1));
    EXPECT_TRUE(wall->AllocateUVChannels(1));
    for (u32 i = 0; i < 4; ++i)
        wall->GetUVChannel(0)[i] = uvs[i];
    zMaterial& material = *wall->GetMaterial(0);
    material.SetFlags(flags);
    EXPECT_NE(material.AddStage(stageType, texture, StageUVSourceUVMap, 0), nullptr);
    material.CheckStages();
    material.SetShaderMap(material.BuildShaderMapFromFixedFunction());
    return wall;
}

// The walls are as a loader leaves a geometry without set-up (as under -R):
// no normals and no tangent frames until the raytracer grabs them.
TEST(RaytraceSurface, NormalMapsTurnTheShadingNormal) {
    struct Case {
        const char* name;
        u32 flags;
        const std::vector<zVector2>* uvs;
        zVector tangent, bitangent; // of the UV layout; unused in object space
        int r, g, b;
        zVector toLight;
    };
    const zVector x(1, 0, 0), y(0, 1, 0), minusX(-1, 0, 0);
    const zVector tilted = zVector(0.6f, 0, -0.8f), raised = zVector(0, 0.6f, -0.8f);
    const Case cases[] = {
        {"tangent space, tangent +x", MaterialFlagNormalMapTangent, &UVAlong, x, y, 204, 128, 255, tilted},
        {"tangent space, tangent +y and bitangent -x", MaterialFlagNormalMapTangent, &UVTurned, y, minusX,
         204, 128, 255, raised},
        {"tangent space, the bitangent's share", MaterialFlagNormalMapTangent, &UVAlong, x, y, 128, 204, 255,
         raised},
        {"tangent space, a flat texel keeps the face normal", MaterialFlagNormalMapTangent, &UVTurned, y,
         minusX, 128, 128, 255, tilted},
        {"object space", 0, &UVAlong, x, y, 204, 128, 0, tilted},
        {"object space pointing away is unlit", 0, &UVAlong, x, y, 204, 128, 255, tilted},
        {"object space with smoothing, whatever the UVs", MaterialFlagSmoothing, &UVTurned, y, minusX, 128,
         204, 0, raised},
    };
    const zVector face(0, 0, -1); // the walls face the camera
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaytraceScene s;
        zSharedPtr<zTexture> map = Texel(s, c.r, c.g, c.b);
        zGeometry* wall = TexturedWall(s, *c.uvs, c.flags, StageTypeNormal, map.Get());
        ASSERT_EQ(wall->GetTangentFrames(), nullptr);
        s.Add(wall);
        s.Directional(c.toLight.MulReal(-1.0f));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 16, 16));
        const zVector m = Unpacked(c.r, c.g, c.b);
        const zVector n =
            (c.flags & MaterialFlagNormalMapTangent)
                ? c.tangent.MulReal(m.x).Add(c.bitangent.MulReal(m.y)).Add(face.MulReal(m.z)).Normalize()
                : m;
        EXPECT_TRUE(Near(PixelAt(picture, 8, 8), Lit(n, c.toLight.Normalize()), 2));
    }
}

// A skinned wall is traced as its posed copy, whose tangent frames turn with
// the bones: a quarter turn about z carries the tangent +x to +y and the
// bitangent +y to -x, for a wall as set-up leaves it (frames made, materials
// marked skinned) and as -R leaves it (neither).
TEST(RaytraceSurface, SkinnedNormalMapsTurnWithTheBones) {
    const zMatrix4 quarterTurn = zMatrix4::FromMatrix3(zMatrix3::RotationZ(1.5707963f));
    const zVector turnedX = zVector(1, 0, 0, 0).ApplyMatrix(quarterTurn);
    ASSERT_NEAR(turnedX.y, 1.0f, 1e-6f);
    const zVector toLight = zVector(0.6f, 0, -0.8f);
    const zVector m = Unpacked(204, 128, 255);
    const zVector face(0, 0, -1);
    for (bool setUp : {false, true}) {
        SCOPED_TRACE(setUp ? "set up" : "never set up");
        RaytraceScene s;
        zSharedPtr<zTexture> map = Texel(s, 204, 128, 255);
        zGeometry* wall = TexturedWall(s, UVAlong, MaterialFlagNormalMapTangent, StageTypeNormal, map.Get());
        ASSERT_TRUE(wall->AllocateSkin(1));
        for (u32 v = 0; v < 4; ++v)
            wall->GetSkinWeights()[v].weights[0] = 1.0f;
        if (setUp) {
            ASSERT_TRUE(wall->ComputeTangentFrames(false));
            wall->GetMaterial(0)->SetFlags(MaterialFlagNormalMapTangent | MaterialFlagSkinned);
        }
        s.Add(wall).bones.push_back(quarterTurn);
        s.Directional(toLight.MulReal(-1.0f));
        zRaytracer raytracer;
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, s, picture, 16, 16));
        const zVector n = zVector(0, 1, 0)
                              .MulReal(m.x)
                              .Add(zVector(-1, 0, 0).MulReal(m.y))
                              .Add(face.MulReal(m.z))
                              .Normalize();
        EXPECT_TRUE(Near(PixelAt(picture, 8, 8), Lit(n, toLight.Normalize()), 2));
        // The source keeps its bind pose.
        EXPECT_FLOAT_EQ(wall->GetVertices()[0].x, -100.0f);
    }
}

// A 2 x 1 texture: its left texel, then its right one.
zSharedPtr<zTexture> TwoTexels(RaytraceScene& s, const Rgba& left, const Rgba& right) {
    zSharedPtr<zTexture> texture(new zTexture(&s.host));
    EXPECT_TRUE(texture->Allocate(2, 1, PixelFormatRGBA8));
    const Rgba texels[2] = {left, right};
    for (u32 i = 0; i < 2; ++i) {
        u8* pixel = texture->GetPixels() + 4 * i;
        pixel[0] = u8(texels[i].r);
        pixel[1] = u8(texels[i].g);
        pixel[2] = u8(texels[i].b);
        pixel[3] = u8(texels[i].a);
    }
    return texture;
}

zVector Colour(int r, int g, int b) {
    return zVector(r / 255.0f, g / 255.0f, b / 255.0f);
}

Rgba Bytes(const zVector& colour) {
    return {Byte(colour.x), Byte(colour.y), Byte(colour.z), 255};
}

// A wall facing the camera, lit straight on (N . L = 1), with one UV
// channel (u along +x, v along +y) and a material of that diffuse colour,
// fixed-function unless the case clears it.
struct SurfaceScene {
    RaytraceScene s;
    zGeometry* wall;
    zMaterial* material;

    explicit SurfaceScene(const zVector& diffuse, const std::vector<zVector2>& uvs = UVAlong) {
        wall = s.Quad(-100, 100, -100, 100, 5, diffuse);
        EXPECT_TRUE(wall->AllocateUVChannels(1));
        for (u32 i = 0; i < 4; ++i)
            wall->GetUVChannel(0)[i] = uvs[i];
        material = wall->GetMaterial(0);
        material->SetFlags(MaterialFlagFixedFunction);
        s.Add(wall);
        s.Directional(zVector(0, 0, 1));
    }

    zTextureStage* Stage(u32 type, const zSharedPtr<zTexture>& texture, u32 op = StageOperatorNone) {
        zTextureStage* stage = material->AddStage(type, texture.Get(), StageUVSourceUVMap, 0);
        EXPECT_NE(stage, nullptr);
        if (stage) stage->op = op;
        material->CheckStages();
        return stage;
    }

    Rgba Centre() {
        zRaytracer raytracer;
        zPicture picture;
        EXPECT_TRUE(Render(raytracer, s, picture, 16, 16));
        return picture.GetPixels() ? PixelAt(picture, 8, 8) : Rgba{-1, -1, -1, -1};
    }
};

TEST(RaytraceSurface, FixedFunctionStagesColourTheSurface) {
    struct Case {
        const char* name;
        zVector diffuse;
        std::function<void(SurfaceScene&)> set;
        zVector expected; // E + Dc
    };
    const zVector quarter(0.25f, 0.25f, 0.25f);
    const Case cases[] = {
        {"no stages: the diffuse and self-illumination colours", zVector(0.5f, 0.25f, 0.125f),
         [](SurfaceScene& t) { t.material->SetColor(MaterialColorSelfIllum, 0.25f, 0.25f, 0.25f, 1); },
         zVector(0.75f, 0.5f, 0.375f)},
        {"a diffuse stage replaces the diffuse colour", quarter,
         [](SurfaceScene& t) { t.Stage(StageTypeDiffuse, Texel(t.s, 64, 128, 192)); }, Colour(64, 128, 192)},
        {"a lightmap stage multiplies the diffuse colour", zVector(0.5f, 0.5f, 0.5f),
         [](SurfaceScene& t) { t.Stage(StageTypeLightmap, Texel(t.s, 255, 128, 0)); },
         Colour(255, 128, 0).MulReal(0.5f)},
        {"vertex colours multiply without a lightmap", zVector(1, 1, 1),
         [](SurfaceScene& t) {
             t.material->SetFlags(MaterialFlagFixedFunction | MaterialFlagVertexColor);
             ASSERT_TRUE(t.wall->AllocateBindingColors());
             for (u32 i = 0; i < 4; ++i)
                 t.wall->GetBindingColors()[i] = zVector(0.5f, 1.0f, 0.25f, 1.0f);
         },
         zVector(0.5f, 1.0f, 0.25f)},
        {"a lightmap stage wins over vertex colours", zVector(0.5f, 0.5f, 0.5f),
         [](SurfaceScene& t) {
             t.material->SetFlags(MaterialFlagFixedFunction | MaterialFlagVertexColor);
             ASSERT_TRUE(t.wall->AllocateBindingColors());
             for (u32 i = 0; i < 4; ++i)
                 t.wall->GetBindingColors()[i] = zVector(0, 0, 0, 1);
             t.Stage(StageTypeLightmap, Texel(t.s, 255, 128, 0));
         },
         Colour(255, 128, 0).MulReal(0.5f)},
        {"a reflection stage adds", quarter,
         [](SurfaceScene& t) { t.Stage(StageTypeReflection, Texel(t.s, 64, 0, 0), StageOperatorAdd); },
         quarter.Add(Colour(64, 0, 0))},
        {"a reflection stage without operator adds", quarter,
         [](SurfaceScene& t) { t.Stage(StageTypeReflection, Texel(t.s, 0, 64, 0)); },
         quarter.Add(Colour(0, 64, 0))},
        {"a reflection stage multiplies", zVector(1, 0.5f, 1),
         [](SurfaceScene& t) {
             t.Stage(StageTypeReflection, Texel(t.s, 128, 255, 0), StageOperatorMultiply);
         },
         zVector(128 / 255.0f, 0.5f, 0)},
        {"a self-illumination stage adds its texel", quarter,
         [](SurfaceScene& t) { t.Stage(StageTypeSelfIllum, Texel(t.s, 0, 0, 128)); },
         quarter.Add(Colour(0, 0, 128))},
        {"an inactive stage counts as none", quarter,
         [](SurfaceScene& t) { t.Stage(StageTypeDiffuse, Texel(t.s, 255, 255, 255))->active = 0; }, quarter},
        // The centre's u is -0.25: wrapped, 0.75 (the right texel); else clamped to the left one.
        {"a UV of -0.25 wraps to 0.75", quarter,
         [](SurfaceScene& t) {
             t.Stage(StageTypeDiffuse, TwoTexels(t.s, {255, 0, 0, 255}, {0, 255, 0, 255}));
         },
         zVector(0, 1, 0)},
        {"without wrap U a UV of -0.25 is used as it is", quarter,
         [](SurfaceScene& t) {
             t.Stage(StageTypeDiffuse, TwoTexels(t.s, {255, 0, 0, 255}, {0, 255, 0, 255}))->wrapU = 0;
         },
         zVector(1, 0, 0)},
        // Without FixedFunction the shader map shades: built from the colours
        // alone, it ignores a stage added afterwards.
        {"the shader map's outputs shade without FixedFunction", zVector(0.5f, 0.25f, 0.125f),
         [](SurfaceScene& t) {
             t.material->SetFlags(0);
             t.Stage(StageTypeDiffuse, Texel(t.s, 255, 255, 255));
         },
         zVector(0.5f, 0.25f, 0.125f)},
    };
    const std::vector<zVector2> shifted = {zVector2(-0.75f, 0), zVector2(0.25f, 0), zVector2(0.25f, 1),
                                           zVector2(-0.75f, 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wrapping = std::string(c.name).find("-0.25") != std::string::npos;
        SurfaceScene t(c.diffuse, wrapping ? shifted : UVAlong);
        c.set(t);
        EXPECT_TRUE(Near(t.Centre(), Bytes(c.expected), 2));
    }
}

TEST(RaytraceSurface, OpacityStageLetsTheBackgroundThrough) {
    // A red wall over the blue background, its opacity a from the stage's
    // texel alpha: above the threshold (0.1) it shows red x a, blended by a
    // with the background; at or below it, black blended the same way.
    for (int alpha : {128, 64, 12}) {
        SCOPED_TRACE(alpha);
        SurfaceScene t(zVector(1, 0, 0));
        t.Stage(StageTypeOpacity, Texel(t.s, 255, 255, 255, alpha));
        const f32 a = alpha / 255.0f;
        const f32 shown = a > t.material->GetAlphaThreshold() ? a : 0.0f;
        EXPECT_TRUE(Near(t.Centre(), Bytes(zVector(shown * a, 0, 1.0f - a)), 2));
    }
}

TEST(RaytraceSurface, FresnelWeightsTransmission) {
    // A half-transparent red glass of index 1.5: without the option its
    // opacity weighs it against the background behind it (F = a = 0.5); with
    // it, the Fresnel factor of the centre ray does.
    const f32 ior = 1.5f, a = 0.5f;
    // The centre ray of a 16 x 16 frame: (ndc / zoom, -ndc / zoom, 1) with ndc = 1 / 16.
    const f32 slope = (1.0f / 16.0f) / 3.2f;
    const f32 c = 1.0f / std::sqrt(1.0f + 2.0f * slope * slope);
    const f32 n = 1.0f / ior;
    const f32 r0 = ((1.0f - n) / (1.0f + n)) * ((1.0f - n) / (1.0f + n));
    const f32 fresnel = r0 + (1.0f - r0) * std::pow(1.0f - c, 5.0f);
    for (bool option : {false, true}) {
        SCOPED_TRACE(option ? "Fresnel" : "opacity");
        SurfaceScene t(zVector(1, 0, 0));
        t.material->SetOpacity(a);
        t.material->SetIOR(ior);
        zRaytracer raytracer;
        zRaytracerOptions options = raytracer.GetOptions();
        options.fresnel = option ? 1 : 0;
        raytracer.SetOptions(options);
        zPicture picture;
        ASSERT_TRUE(Render(raytracer, t.s, picture, 16, 16));
        const f32 F = option ? fresnel : a;
        EXPECT_TRUE(Near(PixelAt(picture, 8, 8), Bytes(zVector(a * F, 0, 1.0f - F))));
    }
}

} // namespace
