// What the two "gl2" pipelines must agree on, read back from Mesa: debug
// lines that show over the frame and hide behind nearer geometry, lights
// that reach a surface inside their range and fade by the camera's distance, and
// fixed-function colours that match the deferred ones on flat faces.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/material.h"
#include "tests/gl/gl_frame_fixture.h"

namespace {

using Colour = std::array<int, 3>;

// A light at a fixed world place shining along +z.
struct PlacedLight : zRenderLight {
    zVector place;
    void GetRenderAxes(zVector& position, zVector& zAxis) override {
        position = place;
        zAxis = zVector(0.0f, 0.0f, 1.0f, 0.0f);
    }
};

struct GLRendererPipelines : GLRendererFrame {
    // The red quad in a renderer of that pipeline; its ambient colour is the
    // material default (white), as scene files leave it.
    void OpenWithQuad(bool fixedFunction) {
        ASSERT_TRUE(OpenHidden(fixedFunction));
        zMaterial* material = RedQuad(0);
        material->SetColor(MaterialColorAmbient, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    void CloseRenderer() {
        renderer->ResetRenderQueue();
        renderer->SetViewItem(nullptr);
        renderer->SetSceneInterface(nullptr);
        renderer->FreeGeometry(quad.Get());
        quad = zSharedPtr<zGeometry>();
        renderer->Close();
    }
    Colour At(const zPicture& picture, u32 x, u32 y) {
        Colour colour;
        PixelAt(picture, x, y, colour.data());
        return colour;
    }
    // The RGBA bytes of a texture's level 0, bottom row first.
    std::vector<u8> TexturePixels(const zTexture* texture) {
        const zGLFunctions& gl = renderer->GetGL();
        GLint width = 0, height = 0, format = 0;
        Level(texture, width, height, format);
        std::vector<u8> pixels(size_t(width) * size_t(height) * 4);
        // Read through a frame buffer of its own.
        GLuint frameBuffer = 0;
        gl.glGenFramebuffersEXT(1, &frameBuffer);
        gl.glBindFramebufferEXT(zgl::Framebuffer, frameBuffer);
        gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::ColorAttachment0, zgl::Texture2D, Name(texture),
                                     0);
        gl.glPixelStorei(zgl::PackAlignment, 1);
        gl.glReadPixels(0, 0, width, height, zgl::Rgba, zgl::UnsignedByte, pixels.data());
        gl.glBindFramebufferEXT(zgl::Framebuffer, 0);
        gl.glDeleteFramebuffersEXT(1, &frameBuffer);
        return pixels;
    }
};

// ---- Debug lines --------------------------------------------------------------

// Pixels of a picture that show a colour: each channel within 60 levels.
int CountColour(const zPicture& picture, const Colour& wanted) {
    int count = 0;
    for (u32 y = 0; y < picture.GetHeight(); ++y) {
        for (u32 x = 0; x < picture.GetWidth(); ++x) {
            int rgb[3];
            PixelAt(picture, x, y, rgb);
            if (std::abs(rgb[0] - wanted[0]) < 60 && std::abs(rgb[1] - wanted[1]) < 60 &&
                std::abs(rgb[2] - wanted[2]) < 60)
                ++count;
        }
    }
    return count;
}

// The quad stands at z = 0 over x, y in -0.5..0.5 (pixels 16..47 of 64
// across). A green line in front of it crosses the whole view; a yellow one
// behind it shows only beside it, 2 x 12 pixels of its 58.
TEST_F(GLRendererPipelines, DebugLinesShowAndHideBehindNearerGeometry) {
    const f32 GreenLine[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const f32 YellowLine[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    for (bool fixedFunction : {false, true}) {
        SCOPED_TRACE(fixedFunction ? "fixed function" : "deferred");
        OpenWithQuad(fixedFunction);
        renderer->SetViewItem(&view);
        renderer->ApplyView();
        renderer->DrawLine(zVector(-0.9f, 0.25f, 1.0f), zVector(0.9f, 0.25f, 1.0f), GreenLine);
        renderer->DrawLine(zVector(-0.9f, -0.25f, -1.0f), zVector(0.9f, -0.25f, -1.0f), YellowLine);
        const zPicture frame = DrawFrame();
        EXPECT_GE(CountColour(frame, {0, 255, 0}), 56);
        const int yellow = CountColour(frame, {255, 255, 0});
        EXPECT_GE(yellow, 22);
        EXPECT_LE(yellow, 28);
        // Behind the quad's middle: the quad; beside it: the line.
        EXPECT_TRUE(Near(frame, Width / 2, Height / 2 + 6, 255, 0, 0, 10));
        // The list is empty after the frame.
        const zPicture next = DrawFrame();
        EXPECT_EQ(CountColour(next, {0, 255, 0}), 0);
        CloseRenderer();
    }
}

// ---- Light reach and fade -------------------------------------------------------

struct ReachCase {
    const char* name;
    f32 range;
    f32 margin; // the light's clip distance
    f32 intensity;
    f32 fade;
};

// The camera stands at z = 2, 2.5 units from a light just behind the quad's
// middle (0.5 units): the quad is always inside the light's reach. The fade
// by the camera's distance dims the light as a whole.
const ReachCase ReachCases[] = {
    {"camera outside a short range, long before range + margin", 0.8f, 300.0f, 2.0f, 1.0f},
    {"camera beyond range + margin", 0.8f, 0.0f, 2.0f, 0.0f},
    // Fading from the range (0.8) to range + margin (3.5).
    {"camera in the fade", 0.8f, 2.7f, 2.0f, 1.0f - 1.7f / 2.7f},
    // Undimmed although range + margin is under 50.
    {"camera inside a short range", 3.0f, 0.0f, 1.0f, 1.0f},
};

// Each light against itself unfaded (a margin far beyond the camera), in
// each pipeline; the deferred one lights the middle by 1 - 0.5 / range.
TEST_F(GLRendererPipelines, LightFadesByTheCamerasDistanceInBothPipelines) {
    for (bool fixedFunction : {false, true}) {
        SCOPED_TRACE(fixedFunction ? "fixed function" : "deferred");
        OpenWithQuad(fixedFunction);
        scene.ambient = zVector(0.0f, 0.0f, 0.0f, 1.0f);
        for (const ReachCase& row : ReachCases) {
            SCOPED_TRACE(row.name);
            PlacedLight light;
            light.type = 1;
            light.place = zVector(0.0f, 0.0f, -0.5f);
            light.range = row.range;
            light.diffuseIntensity = row.intensity;
            ASSERT_TRUE(renderer->SetupLight(&light));
            scene.lights = {&light};
            light.clipDistance = 1000.0f;
            const int unfaded = At(DrawFrame(), Width / 2, Height / 2)[0];
            if (!fixedFunction) {
                const f32 lit = row.intensity * (1.0f - 0.5f / row.range);
                EXPECT_NEAR(unfaded, 255.0f * (lit < 1.0f ? lit : 1.0f), 6);
            }
            EXPECT_GT(unfaded, 60);
            light.clipDistance = row.margin;
            const Colour middle = At(DrawFrame(), Width / 2, Height / 2);
            EXPECT_NEAR(middle[0], row.fade * f32(unfaded), 6);
            EXPECT_EQ(middle[1], 0);
            scene.lights.clear();
            renderer->FreeLight(&light);
        }
        CloseRenderer();
    }
}

// ---- Output texture -------------------------------------------------------------

// RGB of texel (x, y), bottom row first, of a width-wide RGBA texture.
Colour Texel(const std::vector<u8>& pixels, u32 width, u32 x, u32 y) {
    const size_t at = (size_t(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// A frame with an output texture set lands in the texture, in each pipeline:
// the red quad in its middle, the clear colour (0.2, 0.4, 0.6) in its
// corner, where it held blue before; no GL error on the way.
TEST_F(GLRendererPipelines, OutputTextureTakesTheFrameInBothPipelines) {
    for (bool fixedFunction : {false, true}) {
        SCOPED_TRACE(fixedFunction ? "fixed function" : "deferred");
        OpenWithQuad(fixedFunction);
        zSharedPtr<zTexture> output(new zTexture(&host, 0, zGL3Renderer::KindRGBA8));
        ASSERT_TRUE(output->Allocate(Width, Height, PixelFormatRGBA8));
        output->SetFlags(output->GetFlags() | TextureFlagNoResample | TextureFlagRendererOwn);
        for (u32 i = 0; i < Width * Height; ++i) {
            u8* texel = output->GetPixels() + i * 4;
            texel[0] = texel[1] = 0;
            texel[2] = texel[3] = 255;
        }
        {
            LogCapture quiet;
            ASSERT_TRUE(renderer->SetupTexture(output.Get()));
        }
        const zGLFunctions& gl = renderer->GetGL();
        while (gl.glGetError() != zgl::NoError) {
        }
        renderer->SetOutputTexture(output.Get());
        DrawFrame();
        EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
        const std::vector<u8> pixels = TexturePixels(output.Get());
        ASSERT_EQ(pixels.size(), size_t(Width) * Height * 4);
        const Colour middle = Texel(pixels, Width, Width / 2, Height / 2);
        const Colour corner = Texel(pixels, Width, 2, 2);
        EXPECT_NEAR(middle[0], 255, 3);
        EXPECT_NEAR(middle[1], 0, 3);
        EXPECT_NEAR(middle[2], 0, 3);
        EXPECT_NEAR(corner[0], 51, 3);
        EXPECT_NEAR(corner[1], 102, 3);
        EXPECT_NEAR(corner[2], 153, 3);
        renderer->SetOutputTexture(nullptr);
        renderer->FreeTexture(output.Get());
        CloseRenderer();
    }
}

// ---- Frame buffer as a texture ---------------------------------------------------

// With "FramebufferAsTexture" the lit frame is copied into "attr3_map" after
// the lights: texel for texel the composed frame (no forward pass or effect
// changes it after). Without it "attr3_map" keeps the quad's black self
// illumination.
TEST_F(GLRendererPipelines, FramebufferAsTextureCopiesTheLitFrameIntoAttr3) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "not copied");
        OpenWithQuad(false);
        renderer->SetControlWord(ControlFramebufferAsTexture, copy);
        DrawFrame();
        const std::vector<u8> attr3 = TexturePixels(renderer->GetTarget("attr3_map"));
        const std::vector<u8> compose = TexturePixels(renderer->GetTarget("compose_map"));
        ASSERT_EQ(attr3.size(), size_t(Width) * Height * 4);
        ASSERT_EQ(compose.size(), attr3.size());
        EXPECT_EQ(Texel(compose, Width, Width / 2, Height / 2), (Colour{255, 0, 0}));
        if (copy) {
            EXPECT_TRUE(attr3 == compose);
        } else {
            EXPECT_EQ(Texel(attr3, Width, Width / 2, Height / 2), (Colour{0, 0, 0}));
        }
        EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
        renderer->SetControlWord(ControlFramebufferAsTexture, false);
        CloseRenderer();
    }
}

// ---- Fixed-function colours ---------------------------------------------------

struct LightingCase {
    const char* name;
    f32 ambient;   // grey of the scene's ambient light
    u32 type;      // 0: no light
    zVector place; // behind the quad, which faces -z
    f32 range;
    f32 intensity;
};

const LightingCase LightingCases[] = {
    {"ambient only", 0.25f, 0, zVector(), 0.0f, 0.0f},
    {"far point light without range", 0.1f, 1, zVector(0.0f, 0.0f, -40.0f), 0.0f, 0.6f},
    {"point light with range", 0.1f, 1, zVector(0.0f, 0.0f, -20.0f), 50.0f, 1.0f},
    {"parallel light", 0.2f, 2, zVector(0.0f, 0.0f, -5.0f), 0.0f, 0.5f},
};

// The quad's middle in each case, in one pipeline.
std::vector<Colour> DrawLightingCases(GLRendererPipelines& test, bool fixedFunction) {
    std::vector<Colour> colours;
    test.OpenWithQuad(fixedFunction);
    for (const LightingCase& row : LightingCases) {
        test.scene.ambient = zVector(row.ambient, row.ambient, row.ambient, 1.0f);
        PlacedLight light;
        light.type = row.type;
        light.place = row.place;
        light.range = row.range;
        light.diffuseIntensity = row.intensity;
        if (row.type) {
            EXPECT_TRUE(test.renderer->SetupLight(&light));
            test.scene.lights = {&light};
        }
        colours.push_back(test.At(test.DrawFrame(), GLRendererFixture::Width / 2, GLRendererFixture::Height / 2));
        test.scene.lights.clear();
        if (row.type) test.renderer->FreeLight(&light);
    }
    test.CloseRenderer();
    return colours;
}

TEST_F(GLRendererPipelines, FixedFunctionColoursMatchTheDeferredOnesOnFlatFaces) {
    const std::vector<Colour> deferred = DrawLightingCases(*this, false);
    const std::vector<Colour> fixed = DrawLightingCases(*this, true);
    ASSERT_EQ(fixed.size(), deferred.size());
    for (size_t i = 0; i < deferred.size(); ++i) {
        SCOPED_TRACE(LightingCases[i].name);
        SCOPED_TRACE("deferred (" + std::to_string(deferred[i][0]) + ", " + std::to_string(deferred[i][1]) + ", " +
                     std::to_string(deferred[i][2]) + "), fixed function (" + std::to_string(fixed[i][0]) + ", " +
                     std::to_string(fixed[i][1]) + ", " + std::to_string(fixed[i][2]) + ")");
        // Each case lights the red quad to something between black and red.
        EXPECT_GT(deferred[i][0], 20);
        EXPECT_LT(deferred[i][0], 250);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(fixed[i][c] - deferred[i][c]), 10) << "channel " << c;
    }
}

// A light near one corner of the quad lights its four corners unequally.
// Per-vertex lighting is interpolated across the face: across the diagonal
// that splits the quad into triangles the red changes no faster than on
// either side of it, never by the jump of two flat-shaded triangles.
TEST_F(GLRendererPipelines, FixedFunctionLightingHasNoSeamAcrossAQuad) {
    OpenWithQuad(true);
    scene.ambient = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    PlacedLight light;
    light.type = 1;
    light.place = zVector(0.5f, -0.5f, -0.3f);
    light.range = 0.0f;
    light.diffuseIntensity = 1.0f;
    ASSERT_TRUE(renderer->SetupLight(&light));
    scene.lights = {&light};
    const zPicture frame = DrawFrame();
    // The diagonal runs from pixel (16, 36) to (48, 12); along a row, 4
    // pixels across it and 4 pixels on each side of it.
    for (u32 y = 18; y <= 30; y += 4) {
        SCOPED_TRACE("row " + std::to_string(y));
        const u32 x = 16 + (36 - y) * 32 / 24;
        const int farLeft = At(frame, x - 6, y)[0], left = At(frame, x - 2, y)[0];
        const int right = At(frame, x + 2, y)[0], farRight = At(frame, x + 6, y)[0];
        EXPECT_GT(farRight, 0);
        EXPECT_LE(std::abs(right - left), std::abs(left - farLeft) + std::abs(farRight - right) + 3);
    }
    scene.lights.clear();
    renderer->FreeLight(&light);
    CloseRenderer();
}

} // namespace
