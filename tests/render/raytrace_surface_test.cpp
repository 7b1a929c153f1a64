// What a hit's surface brings to the frame: normal maps in tangent and in
// object space. Each expected pixel is worked out here from the light model:
// a directional light with L the unit vector toward it gives a surface of
// diffuse colour Dc and unit normal N the colour Dc x (N . L), truncated to
// bytes. Texels pass the picture's 8-bit packing, which may lose a step, so
// textured pixels are compared within 2.
#include <gtest/gtest.h>

#include <cmath>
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
        const zVector n =
            zVector(0, 1, 0).MulReal(m.x).Add(zVector(-1, 0, 0).MulReal(m.y)).Add(face.MulReal(m.z)).Normalize();
        EXPECT_TRUE(Near(PixelAt(picture, 8, 8), Lit(n, toLight.Normalize()), 2));
        // The source keeps its bind pose.
        EXPECT_FLOAT_EQ(wall->GetVertices()[0].x, -100.0f);
    }
}

} // namespace
