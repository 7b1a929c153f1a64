// Frames of the "gl2" renderer read back from Mesa: one object in both
// pipelines, the picture's orientation and channel order, the line list,
// material state, the queue's timing and the present of odd supersample
// factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "render/material.h"
#include "render/shader/shader_map.h"
#include "tests/gl/gl_frame_fixture.h"

namespace {

TEST_F(GLRendererFrame, FixedFunctionFrameShowsTheObjectWhereTheCameraProjectsIt) {
    ASSERT_TRUE(OpenHidden(true));
    RedQuad(MaterialFlagShadeless);
    DrawFrame();
    // A marker in the top-left corner of the view (world y near +1).
    const zVector marker[3] = {zVector(-1.0f, 0.75f, 0.5f), zVector(-0.75f, 0.75f, 0.5f),
                               zVector(-1.0f, 1.0f, 0.5f)};
    renderer->DrawTriangle(marker, Green, nullptr, nullptr, 0);
    const zPicture picture = Grab();
    ASSERT_EQ(picture.GetWidth(), Width);
    ASSERT_EQ(picture.GetHeight(), Height);
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 0));
    EXPECT_TRUE(Near(picture, Width - 2, Height - 2, 51, 102, 153));
    // The picture is top-down: the marker is in its first rows.
    EXPECT_TRUE(Near(picture, 1, 1, 0, 255, 0));
    EXPECT_TRUE(Near(picture, 1, Height - 2, 51, 102, 153));
    EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
}

TEST_F(GLRendererFrame, DeferredFrameShowsTheObjectUnderAmbientOne) {
    ASSERT_TRUE(OpenHidden());
    RedQuad(0);
    const zPicture picture = DrawFrame();
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 0));
    EXPECT_TRUE(Near(picture, Width / 2 + 10, Height / 2 - 8, 255, 0, 0));
    EXPECT_TRUE(Near(picture, 2, 2, 51, 102, 153));
    EXPECT_TRUE(Near(picture, Width - 2, Height - 2, 51, 102, 153));
    EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
}

TEST_F(GLRendererFrame, DebugViewsShowTheGBufferOverTheFrame) {
    ASSERT_TRUE(OpenHidden());
    RedQuad(0);
    // Left of the object: the clear colour without the views.
    const u32 x = 11, y = 23;
    {
        const zPicture picture = DrawFrame();
        EXPECT_TRUE(Near(picture, x, y, 51, 102, 153));
    }
    renderer->SetSystemWord(SystemEnableDebug, true);
    // The diffuse view ("attr1_map") covers that spot with the view's middle.
    const zPicture picture = DrawFrame();
    EXPECT_TRUE(Near(picture, x, y, 255, 0, 0));
    EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
}

TEST_F(GLRendererFrame, TexturedFixedFunctionMaterialModulatesByItsTexture) {
    ASSERT_TRUE(OpenHidden(true));
    zMaterial* material = RedQuad(MaterialFlagShadeless);
    zTexture* texture = host.Add("half.tga");
    for (u32 i = 0; i < 4; ++i) {
        u8* p = texture->GetPixels() + i * 4;
        p[0] = 0, p[1] = 0x88, p[2] = 255, p[3] = 255; // exact in 4 bits a channel
    }
    zTextureStage& stage = material->GetStage(0);
    stage.active = 1;
    stage.type = StageTypeDiffuse;
    stage.texture = texture;
    stage.uvSource = StageUVSourceUVMap;
    material->CheckStages();
    const zPicture picture = DrawFrame();
    // Under a texture the colour is white: the texel shows as it is.
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 0, 0x88, 255));
}

// A float picture (an HDR file's) keeps its values: uploaded as half floats,
// not as its bytes.
TEST_F(GLRendererFrame, FloatPictureTextureShowsItsValues) {
    ASSERT_TRUE(OpenHidden(true));
    zMaterial* material = RedQuad(MaterialFlagShadeless);
    zSharedPtr<zTexture> texture(new zTexture(&host));
    texture->SetName(zString("sky.hdr"));
    ASSERT_TRUE(texture->Allocate(2, 2, PixelFormatRGBFloat));
    auto* texels = reinterpret_cast<f32*>(texture->GetPixels());
    for (u32 i = 0; i < 4; ++i)
        texels[i * 3 + 0] = 0.25f, texels[i * 3 + 1] = 0.5f, texels[i * 3 + 2] = 1.0f;
    {
        LogCapture log;
        ASSERT_TRUE(renderer->SetupTexture(texture.Get()));
        EXPECT_EQ(log.Text(), "Setup sky.hdr (2x2), VRAM: 0.00mo\n");
    }
    GLint w = 0, h = 0, format = 0;
    Level(texture.Get(), w, h, format);
    EXPECT_EQ(format, GLint(zgl::Rgb16F));
    const auto* data = dynamic_cast<const zGL3Renderer::GL_TextureData*>(texture->GetRenderData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes, 2u * 2u * 6u);
    zTextureStage& stage = material->GetStage(0);
    stage.active = 1;
    stage.type = StageTypeDiffuse;
    stage.texture = texture;
    material->CheckStages();
    const zPicture picture = DrawFrame();
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 64, 128, 255));
    renderer->FreeTexture(texture.Get());
}

// Two stages in the fixed-function pipeline: unit 0 replaces by the first
// texture, unit 1 combines the second by its operator; the lit colour
// (ambient 0.5 here) takes no part. The second texture is set up at the draw
// that binds the first, which must keep its unit.
TEST_F(GLRendererFrame, SecondFixedFunctionStageCombinesWithTheFirstTextureAlone) {
    ASSERT_TRUE(OpenHidden(true));
    struct Case {
        const char* what;
        u32 op;
        u8 second[3]; // RGB, exact in 4 bits a channel
        int expected[3];
    };
    const u8 firstTexel[3] = {0x00, 0x88, 0xFF};
    const Case cases[] = {
        {"multiply", StageOperatorMultiply, {0xFF, 0xFF, 0xFF}, {0, 0x88, 255}},
        {"multiply by red", StageOperatorMultiply, {0xFF, 0x00, 0x00}, {0, 0, 0}},
        {"add", StageOperatorAdd, {0x88, 0x44, 0x00}, {0x88, 0xCC, 255}},
    };
    auto fill = [](zTexture* texture, const u8 rgb[3]) {
        for (u32 i = 0; i < 4; ++i) {
            u8* p = texture->GetPixels() + i * 4;
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
        }
    };
    zTexture* first = host.Add("first.tga");
    fill(first, firstTexel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zMaterial* material = RedQuad(0);
        zTexture* second = host.Add(c.what);
        fill(second, c.second);
        zTextureStage& stage0 = material->GetStage(0);
        stage0.active = 1;
        stage0.type = StageTypeDiffuse;
        stage0.texture = first;
        zTextureStage& stage1 = material->GetStage(1);
        stage1.active = 1;
        stage1.type = StageTypeLightmap;
        stage1.texture = second;
        stage1.op = c.op;
        material->CheckStages();
        scene.ambient = zVector(0.5f, 0.5f, 0.5f, 1.0f);
        const zPicture picture = DrawFrame();
        EXPECT_TRUE(Near(picture, Width / 2, Height / 2, c.expected[0], c.expected[1], c.expected[2], 3));
        EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
        renderer->ResetRenderQueue();
        renderer->FreeGeometry(quad.Get());
    }
}

// The dither map is the host's "dither.tga" (a data folder's own file comes
// first in the player's cache): a half-opaque quad is drawn where the map's
// threshold lies under its opacity, and discarded elsewhere.
TEST_F(GLRendererFrame, DitherMapComesFromTheHostsTextureCache) {
    struct Case {
        const char* what;
        int value;            // of every texel of the host's own 2 x 2 map; -1: the shipped map
        int minimum, maximum; // red pixels of the quad's inside, in percent
    };
    const Case cases[] = {
        {"all thresholds 0", 0, 100, 100},
        {"all thresholds 255", 255, 0, 0},
        {"the shipped ordered dither", -1, 30, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        host.loads.clear();
        zTexture* own = host.textures["dither.tga"].Get();
        if (c.value >= 0) {
            own = host.Add("dither.tga");
            std::memset(own->GetPixels(), c.value, 16);
        }
        ASSERT_TRUE(OpenHidden());
        EXPECT_EQ(renderer->GetDitherTexture(), own);
        EXPECT_NE(std::find(host.loads.begin(), host.loads.end(), "dither.tga"), host.loads.end());
        EXPECT_NE(std::find(host.loads.begin(), host.loads.end(), "noise.tga"), host.loads.end());
        EXPECT_EQ(renderer->GetNoiseTexture(), host.textures["noise.tga"].Get());
        zMaterial* material = RedQuad(0);
        material->SetOpacity(0.5f);
        const zPicture picture = DrawFrame();
        int red = 0, inside = 0;
        for (u32 y = Height / 4 + 2; y < Height * 3 / 4 - 2; ++y)
            for (u32 x = Width / 4 + 2; x < Width * 3 / 4 - 2; ++x, ++inside)
                red += Near(picture, x, y, 255, 0, 0, 3) ? 1 : 0;
        EXPECT_GE(red * 100, c.minimum * inside) << red << " of " << inside;
        EXPECT_LE(red * 100, c.maximum * inside) << red << " of " << inside;
        EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
    }
}

// Blended objects are drawn from the tail of the sorted list: the head (the
// smallest sort key) is drawn last and ends on top.
TEST_F(GLRendererFrame, BlendedPassDrawsTheListFromItsTail) {
    ASSERT_TRUE(OpenHidden(true));
    auto translucent = [this](const char* name, u8 r, u8 b) {
        zSharedPtr<zGeometry> geometry = Quad(-0.5f, -0.5f, 0.5f, 0.5f);
        zMaterial* material = geometry->GetMaterial(0);
        zTexture* texture = host.Add(name);
        for (u32 i = 0; i < 4; ++i) {
            u8* p = texture->GetPixels() + i * 4;
            p[0] = r, p[1] = 0, p[2] = b, p[3] = 0x88;
        }
        zTextureStage& stage = material->GetStage(0);
        stage.active = 1;
        stage.type = StageTypeOpacity;
        stage.texture = texture;
        material->SetFlags(material->GetFlags() | MaterialFlagShadeless);
        material->Update(); // stages, transparency
        EXPECT_NE(material->GetTransparent(), 0u);
        // The geometry's own set-up: materials, then the renderer, keeping
        // what the renderer points to.
        LogCapture quiet;
        EXPECT_TRUE(geometry->Setup());
        EXPECT_NE(geometry->GetRenderData(), nullptr);
        return geometry;
    };
    zSharedPtr<zGeometry> red = translucent("red.tga", 255, 0);
    zSharedPtr<zGeometry> blue = translucent("blue.tga", 0, 255);
    MeshRenderable redMesh, blueMesh;
    redMesh.geometry = red.Get();
    blueMesh.geometry = blue.Get();
    renderer->SetViewItem(&view);
    renderer->ApplyView();
    for (bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue at the head" : "red at the head");
        blueMesh.sortKey = blueFirst ? 1.0f : 2.0f;
        redMesh.sortKey = blueFirst ? 2.0f : 1.0f;
        renderer->ResetRenderQueue();
        renderer->QueueRenderable(&redMesh);
        renderer->QueueRenderable(&blueMesh);
        LogCapture quiet;
        renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, ClearAll);
        renderer->RenderQueue();
        const zPicture picture = Grab();
        int rgb[3];
        PixelAt(picture, Width / 2, Height / 2, rgb);
        if (blueFirst) {
            EXPECT_GT(rgb[2], rgb[0] + 40) << rgb[0] << " " << rgb[2];
        } else {
            EXPECT_GT(rgb[0], rgb[2] + 40) << rgb[0] << " " << rgb[2];
        }
    }
    renderer->ResetRenderQueue();
    renderer->FreeGeometry(red.Get());
    renderer->FreeGeometry(blue.Get());
}

TEST_F(GLRendererFrame, DeferredAmbientScalesTheAlbedo) {
    ASSERT_TRUE(OpenHidden());
    RedQuad(0);
    scene.ambient = zVector(0.5f, 0.5f, 0.5f, 1.0f);
    const zPicture picture = DrawFrame();
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 128, 0, 0, 3));
}

TEST_F(GLRendererFrame, ForwardRenderedMaterialIsDrawnAfterTheLights) {
    ASSERT_TRUE(OpenHidden());
    RedQuad(MaterialFlagFixedFunction | MaterialFlagShadeless);
    scene.ambient = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    const zPicture picture = DrawFrame();
    // Not in the g-buffer (ambient 0 would have made it black): drawn forward.
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 0));
}

TEST_F(GLRendererFrame, SupersampledFramesArePresented) {
    // 2.5 is not a power of two: the halving steps still end in the output.
    for (f32 sample : {1.3f, 2.0f, 2.5f, 4.0f}) {
        SCOPED_TRACE(sample);
        renderer = std::make_unique<zGL3Renderer>(&host, true);
        const zVariant enable(true), factor(sample);
        renderer->GetRegistry().SetKey("Antialising:Enable;", &enable);
        renderer->GetRegistry().SetKey("Antialising:Sample;", &factor);
        ASSERT_TRUE(OpenHidden());
        EXPECT_FLOAT_EQ(renderer->GetSupersample(), sample);
        RedQuad(0);
        const zPicture picture = DrawFrame();
        EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 0, 3));
        EXPECT_TRUE(Near(picture, 2, 2, 51, 102, 153, 3));
        EXPECT_TRUE(Near(picture, Width - 3, Height - 3, 51, 102, 153, 3));
        TearDown();
        SetUp();
    }
}

// Above 4 the factor asked for is used; only the context's largest texture
// bounds it, with one line.
TEST_F(GLRendererFrame, SupersampleAboveFourIsBoundedOnlyByTheContext) {
    static decltype(zGLFunctions::glGetIntegerv) realGetIntegerv = nullptr;
    struct Case {
        f32 sample;
        GLint largest; // the faked largest texture; 0: the context's own
        f32 used;
        const char* line; // empty: none
    };
    const Case cases[] = {
        {8.0f, 0, 8.0f, ""},
        {4.5f, 256, 4.0f,
         "[*] Antialising factor 4.50 would make 64x48 targets larger than the GL context's 256 pixels: "
         "4.00 is used.\n"},
        {1000.0f, 320, 5.0f,
         "[*] Antialising factor 1000.00 would make 64x48 targets larger than the GL context's 320 pixels: "
         "5.00 is used.\n"},
    };
    static GLint largest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        // Opened plain, then resized with the factor under the faked limit.
        ASSERT_TRUE(OpenHidden());
        const zVariant enable(true), factor(c.sample);
        renderer->GetRegistry().SetKey("Antialising:Enable;", &enable);
        renderer->GetRegistry().SetKey("Antialising:Sample;", &factor);
        zGLFunctions& table = renderer->GetGLTable();
        realGetIntegerv = table.glGetIntegerv;
        largest = c.largest;
        table.glGetIntegerv = [](GLenum name, GLint* out) {
            realGetIntegerv(name, out);
            if (largest && name == zgl::MaxTextureSize) *out = largest;
        };
        std::string text;
        {
            LogCapture log;
            ASSERT_TRUE(renderer->Resize(Width, Height));
            text = log.Text();
        }
        table.glGetIntegerv = realGetIntegerv;
        EXPECT_FLOAT_EQ(renderer->GetSupersample(), c.used);
        const std::string bounded = "[*] Antialising factor";
        if (*c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
            EXPECT_EQ(text.find(bounded), text.rfind(bounded)) << text;
        } else {
            EXPECT_EQ(text.find(bounded), std::string::npos) << text;
        }
        GLint w = 0, h = 0, format = 0;
        Level(renderer->GetTarget("attr0_map"), w, h, format);
        EXPECT_EQ(w, GLint(std::lround(Width * c.used)));
        EXPECT_EQ(h, GLint(std::lround(Height * c.used)));
        RedQuad(0);
        const zPicture picture = DrawFrame();
        EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 0, 3));
        EXPECT_TRUE(Near(picture, 2, 2, 51, 102, 153, 3));
        EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
        TearDown();
        SetUp();
    }
}

TEST_F(GLRendererFrame, MaterialWithoutDiffuseDrawsMagentaInTheForwardProgram) {
    ASSERT_TRUE(OpenHidden());
    zMaterial* material = RedQuad(0);
    material->SetShaderMap(new zShaderMap()); // no output at all
    {
        LogCapture quiet;
        renderer->UpdateMaterial(material);
    }
    const auto* data = dynamic_cast<const zGL3Renderer::GL_MaterialData*>(material->GetRenderData());
    ASSERT_NE(data, nullptr);
    const GL3_RenderMap* forward = data->maps[zGL3Renderer::GL_MaterialData::SlotForward].get();
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(forward->program, nullptr);
    renderer->SetViewItem(&view);
    renderer->ApplyView();
    {
        LogCapture quiet;
        renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, ClearAll);
    }
    const zGLFunctions& gl = renderer->GetGL();
    gl.glBindFramebufferEXT(zgl::Framebuffer, 0);
    gl.glUseProgramObjectARB(forward->program->GetProgram());
    const zVector corners[3] = {zVector(-1.0f, -1.0f, 0.0f), zVector(1.0f, -1.0f, 0.0f),
                                zVector(0.0f, 1.0f, 0.0f)};
    renderer->DrawTriangle(corners, nullptr, nullptr, nullptr, TriangleNoCulling);
    gl.glUseProgramObjectARB(0);
    const zPicture picture = Grab();
    EXPECT_TRUE(Near(picture, Width / 2, Height / 2, 255, 0, 255));
}

TEST_F(GLRendererFrame, LineListOverflowDropsLinesAndWarnsOnce) {
    ASSERT_TRUE(OpenHidden(true));
    renderer->SetViewItem(&view);
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        for (u32 i = 0; i <= zGL3Renderer::LineCapacity; ++i)
            renderer->DrawLine(zVector(0, 0, 0), zVector(1, 1, 0), nullptr);
        EXPECT_EQ(renderer->GetLineCount(), zGL3Renderer::LineCapacity);
        renderer->RenderQueue();
        EXPECT_EQ(renderer->GetLineCount(), 0u);
    }
    const std::string warning =
        "[!] The line display list is full, please increase its capacity or flush it more frequently.\n";
    const std::string text = log.Text();
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
}

// A clock one tick further at every read, so any measurement lasts.
struct SteppingClock {
    SteppingClock() { SetClockSource(&Read); }
    ~SteppingClock() { SetClockSource(nullptr); }
    static u64 Read() {
        static u64 ticks = 0;
        return ++ticks;
    }
};

// The queue is timed on the renderer's own counter: one measurement begun
// and ended per drawn queue, none without a view.
TEST_F(GLRendererFrame, RenderQueueIsTimedOnTheRenderersCounter) {
    ASSERT_TRUE(OpenHidden());
    RedQuad(0);
    SteppingClock clock;
    zPerfCounter& counter = renderer->GetPerfCounter();
    counter.Reset();
    DrawFrame();
    EXPECT_EQ(counter.callCount, 1u);
    EXPECT_GT(counter.lastDurationMs, 0.0f);
    EXPECT_GT(counter.accumulatedTicks, 0u);
    const u32 ticks = counter.accumulatedTicks;
    renderer->SetViewItem(nullptr);
    renderer->RenderQueue();
    EXPECT_EQ(counter.callCount, 1u);
    EXPECT_EQ(counter.accumulatedTicks, ticks);
}

TEST_F(GLRendererFrame, ShininessIsClampedToTheRangeGLAccepts) {
    ASSERT_TRUE(OpenHidden(true));
    zSharedPtr<zMaterial> material(new zMaterial(&host, &host));
    const zGLFunctions& gl = renderer->GetGL();
    for (f32 glossiness : {0.25f, 0.9f}) {
        material->SetGlossiness(glossiness);
        renderer->ApplyMaterialState(material.Get());
        f32 shininess = -1.0f;
        gl.glGetMaterialfv(zgl::Front, zgl::Shininess, &shininess);
        EXPECT_FLOAT_EQ(shininess, glossiness > 0.5f ? 128.0f : glossiness * 256.0f);
    }
    EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
}

// The g-buffer's colours are cleared whatever the flags ask of the frame.
TEST_F(GLRendererFrame, DeferredClearWithoutFlagsStillClearsTheGBufferColours) {
    ASSERT_TRUE(OpenHidden());
    {
        LogCapture quiet;
        renderer->ClearFrame(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0);
    }
    const zGLFunctions& gl = renderer->GetGL();
    GLuint probe = 0;
    gl.glGenFramebuffersEXT(1, &probe);
    gl.glBindFramebufferEXT(zgl::Framebuffer, probe);
    for (const char* name : {"attr1_map", "attr2_map", "attr3_map"}) {
        SCOPED_TRACE(name);
        gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::ColorAttachment0, zgl::Texture2D,
                                     Name(renderer->GetTarget(name)), 0);
        ASSERT_EQ(gl.glCheckFramebufferStatusEXT(zgl::Framebuffer), GLenum(zgl::FramebufferComplete));
        gl.glReadBuffer(zgl::ColorAttachment0);
        u8 pixel[4] = {};
        gl.glPixelStorei(zgl::PackAlignment, 1);
        gl.glReadPixels(Width / 2, Height / 2, 1, 1, zgl::Rgba, zgl::UnsignedByte, pixel);
        EXPECT_NEAR(pixel[0], 51, 2);
        EXPECT_NEAR(pixel[1], 102, 2);
        EXPECT_NEAR(pixel[2], 153, 2);
        EXPECT_EQ(pixel[3], 0); // alpha 0: nothing drawn there
    }
    gl.glBindFramebufferEXT(zgl::Framebuffer, 0);
    gl.glDeleteFramebuffersEXT(1, &probe);
    gl.glReadBuffer(zgl::Back);
    EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
}

TEST_F(GLRendererFrame, TargetTextureWithoutRendererDataChangesNothing) {
    ASSERT_TRUE(OpenHidden());
    const zGLFunctions& gl = renderer->GetGL();
    gl.glBindFramebufferEXT(zgl::Framebuffer, 0);
    zSharedPtr<zTexture> bare(new zTexture(&host));
    renderer->SetTargetTexture(bare.Get());
    EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
    GLint bound = -1;
    gl.glGetIntegerv(0x8CA6 /* frame-buffer binding */, &bound);
    EXPECT_EQ(bound, 0);
}

} // namespace
