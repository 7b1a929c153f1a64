// The "gl2" renderer on Mesa: open and close, targets, the core library,
// resources, material programs in every pass, and frames read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/os_input.h"
#include "render/material.h"
#include "render/shader/shader_library.h"
#include "tests/gl/child_process.h"
#include "tests/gl/gl_renderer_fixture.h"
#include "tests/support/xvfb.h"

namespace {

// True when part occurs anywhere in text; an empty part always matches, since find of an empty
// string returns 0.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using GLRendererOpen = GLRendererFixture;

// Opens in the deferred pipeline and checks that the captured log holds the expected lines in the
// listed order, then the renderer's names, MRT count, and that every library program got a program
// object.
TEST_F(GLRendererOpen, DeferredOpenLogsItsSequenceAndMakesTargets) {
    LogCapture log;
    ASSERT_TRUE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
    const std::string text = log.Text();
    const char* const sequence[] = {"[H] Starting OpenGL 3 renderer...\n",
                                    "No supersampling.\n",
                                    "No HDR support.\n",
                                    "[H] Fetch GL extensions...\n",
                                    "Renderer instantiated with shader support.\n",
                                    "Card MRT supports up to ",
                                    " shader in library 'default_shaders.zml'.\n",
                                    "Vendor: ",
                                    "Renderer: ",
                                    "Version: "};
    // Position of the previous match. Each search starts there rather than past it, so an entry
    // must begin at or after the start of the one before it. Text between entries, such as the MRT
    // count or the vendor string, is not checked.
    size_t at = 0;
    for (const char* line : sequence) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << text;
        at = found;
    }
    // No program of the library failed to load, although the sequence above only proves that the
    // summary line was logged.
    EXPECT_FALSE(Contains(text, "Cannot load shader")) << text;
    EXPECT_TRUE(renderer->IsOpen());
    EXPECT_FALSE(renderer->IsClosed());
    EXPECT_STREQ(renderer->GetDescription(), "OpenGL Deferred");
    EXPECT_STREQ(renderer->GetName(), "OpenGL");
    EXPECT_STREQ(renderer->GetVersion(), "0.97");
    // The deferred pipeline writes to several attribute targets at once, so Mesa must offer at
    // least three colour attachments.
    EXPECT_GE(renderer->GetMRTCount(), 3u);
    ASSERT_NE(renderer->GetShaderLibrary(), nullptr);
    // Every program of our own library compiles and links on Mesa.
    for (auto* node = renderer->GetShaderLibrary()->GetShaders().GetHead(); node; node = node->next) {
        auto* shader = static_cast<zGL3Shader*>(node->value.Get());
        EXPECT_NE(shader->GetProgram(), 0u) << shader->GetName();
    }
    // Catches any GL error left pending by the open, which the checks above would not see.
    EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
}

// One expected open. The fx maps are half the attribute maps on each side; for example, 80 x 60
// gives fx maps of 40 x 30.
struct TargetCase {
    const char* what;
    bool antialias;
    bool square;
    u32 width, height;      // of the open
    GLint targetW, targetH; // attr maps
    GLint fxW, fxH;         // fx maps
    f32 sizeW, sizeH;       // target size after rounding
};

// Each case builds a fresh renderer, because the antialias key and the square-target word must be
// set before the open reads them.
TEST_F(GLRendererOpen, TargetSizesFollowSupersamplingAndSquareTargets) {
    // Antialiasing scales the open by 1.3: 80 * 1.3 = 104 and 60 * 1.3 = 78, with fx maps of 52 x
    // 39. The square case gives 80 x 80 maps from the larger side, while the reported target size
    // is 128 x 128.
    const TargetCase cases[] = {
        {"plain", false, false, 80, 60, 80, 60, 40, 30, 80.0f, 60.0f},
        {"antialias default sample 1.3", true, false, 80, 60, 104, 78, 52, 39, 104.0f, 78.0f},
        {"square", false, true, 80, 60, 80, 80, 40, 40, 128.0f, 128.0f},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        renderer = std::make_unique<zGL3Renderer>(&host, true);
        const zVariant enable(c.antialias);
        renderer->GetRegistry().SetKey("Antialising:Enable;", &enable);
        renderer->SetSystemWord(SystemSquareRenderTargets, c.square);
        ASSERT_TRUE(OpenHidden(false, c.width, c.height));
        GLint w = 0, h = 0, format = 0;
        for (const char* name : {"depth_map", "attr0_map", "attr1_map", "compose_map", "velocity_map"}) {
            Level(renderer->GetTarget(name), w, h, format);
            EXPECT_EQ(w, c.targetW) << name;
            EXPECT_EQ(h, c.targetH) << name;
        }
        for (const char* name : {"fx0_map", "fx1_map", "fx2_map", "hdr_map"}) {
            Level(renderer->GetTarget(name), w, h, format);
            EXPECT_EQ(w, c.fxW) << name;
            EXPECT_EQ(h, c.fxH) << name;
        }
        f32 sizeW = 0, sizeH = 0;
        renderer->GetTargetSize(sizeW, sizeH);
        EXPECT_EQ(sizeW, c.sizeW);
        EXPECT_EQ(sizeH, c.sizeH);
        // The first reciprocal is 1 / sizeW, for example 1 / 104 when antialiased.
        EXPECT_FLOAT_EQ(renderer->GetTargetReciprocals()[0], 1.0f / c.sizeW);
        // Shadow map 5 is 1024 wide with a 24-bit depth format, whatever the open size or
        // settings.
        Level(renderer->GetShadowMap(5), w, h, format);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(format, GLint(zgl::DepthComponent24));
        renderer->Close();
    }
}

// A second open on an open renderer fails with exactly one log line and leaves the first context
// working. Close then drops every target, all texture bytes and every pass's program list, and a
// new open rebuilds them.
TEST_F(GLRendererOpen, SecondOpenIsRefusedAndCloseLetsItOpenAgainClean) {
    ASSERT_TRUE(OpenHidden());
    {
        LogCapture log;
        EXPECT_FALSE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
        EXPECT_EQ(log.Text(), "[*] Renderer is already open, will not reopen without closing first.\n");
    }
    renderer->Close();
    EXPECT_FALSE(renderer->IsOpen());
    EXPECT_TRUE(renderer->IsClosed());
    // Every target went with the first context, fx2 and hdr included.
    for (const char* name : {"fx2_map", "hdr_map", "attr0_map", "depth_map"})
        EXPECT_EQ(renderer->GetTarget(name), nullptr) << name;
    // Texture accounting returns to zero, so nothing from the first context is still counted.
    EXPECT_EQ(renderer->GetTextureBytes(), 0u);
    // Every pass from 0 to PassCount - 1 is emptied, not only the passes that were used.
    for (u32 pass = 0; pass < zGL3Renderer::PassCount; ++pass)
        EXPECT_EQ(renderer->GetPrograms(pass).GetCount(), 0u);

    // Reopening on the same renderer object must give live targets again, with a nonzero GL name
    // for fx2.
    ASSERT_TRUE(OpenHidden());
    EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
    ASSERT_NE(renderer->GetTarget("fx2_map"), nullptr);
    EXPECT_NE(Name(renderer->GetTarget("fx2_map")), 0u);
}

// Mode 7 is none the renderer knows, so it logs that and opens a shown window. A later hidden open
// on the same object keeps its window hidden.
TEST_F(GLRendererOpen, UnsupportedModeOpensWindowedAndHiddenModeShowsNothing) {
    {
        LogCapture log;
        ASSERT_TRUE(renderer->OpenMode(Width, Height, 32, 7));
        EXPECT_TRUE(Contains(log.Text(), "[*] Unsupported mode (7), defaulting to windowed.\n"))
            << log.Text();
        ASSERT_NE(renderer->GetWindow(), nullptr);
        EXPECT_TRUE(renderer->GetWindow()->IsShown());
    }
    renderer->Close();
    ASSERT_TRUE(OpenHidden());
    EXPECT_FALSE(renderer->GetWindow()->IsShown());
}

// A host's window with the host's context current, opened on with a
// context of the renderer's own and with the host's (mode 3). Both draw into
// the host's window; the host keeps its window, and its context outlives the
// renderer's close.
TEST_F(GLRendererOpen, OpenOnAHostWindowWithItsOwnOrTheHostsContext) {
    // Window and host context are made afresh for each choice and destroyed at the end of the
    // iteration, so the second case does not see the first one's objects.
    for (bool ownContext : {true, false}) {
        SCOPED_TRACE(ownContext ? "own context" : "host's context");
        auto window = zPlatformWindow::Create("host", 0, 0, Width, Height, zPlatformWindow::Hidden, 0);
        ASSERT_NE(window, nullptr) << PlatformVideoError();
        auto hostContext = zPlatformGLContext::Create(*window);
        ASSERT_NE(hostContext, nullptr) << PlatformVideoError();
        {
            LogCapture log;
            // In the host-context case the open adopts the context current at the call, which is
            // the one just created. Without a current context it fails; see the next test.
            ASSERT_TRUE(renderer->OpenOnWindow(window.get(), Width, Height, ownContext)) << log.Text();
            EXPECT_TRUE(Contains(log.Text(), " shader in library 'default_shaders.zml'.\n")) << log.Text();
        }
        EXPECT_TRUE(renderer->IsOpen());
        EXPECT_EQ(renderer->GetWindow(), window.get());
        // Clearing to red and reading back the centre shows that the renderer draws into the
        // host's window.
        renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, ClearAll);
        const zPicture frame = Grab();
        EXPECT_TRUE(Near(frame, Width / 2, Height / 2, 255, 0, 0));
        EXPECT_EQ(renderer->GetGL().glGetError(), GLenum(zgl::NoError));
        renderer->Close();
        EXPECT_FALSE(renderer->IsOpen());

        // The host's context still draws into its window.
        ASSERT_TRUE(hostContext->MakeCurrent(*window)) << PlatformVideoError();
        zGLFunctions gl;
        // A separate function table, loaded through the host context's own GetProc, so these calls
        // do not go through the renderer's closed state.
        ASSERT_TRUE(LoadGLCoreFunctions(gl, [&](const char* name) { return hostContext->GetProc(name); }));
        gl.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.glClear(zgl::ColorBufferBit);
        u8 pixel[4] = {};
        // Reads the bottom-left pixel as RGBA bytes. A green byte of 255 shows that the clear to
        // green reached the window.
        gl.glReadPixels(0, 0, 1, 1, zgl::Rgba, zgl::UnsignedByte, pixel);
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
        // The context is released before the window it was created on.
        hostContext.reset();
        window.reset();
    }
}

TEST_F(GLRendererOpen, OpenOnAHostWindowWithoutACurrentContextFails) {
    auto window = zPlatformWindow::Create("host", 0, 0, Width, Height, zPlatformWindow::Hidden, 0);
    ASSERT_NE(window, nullptr) << PlatformVideoError();
    // Leaves no context current, so an open that borrows the host's context has none to take.
    zPlatformGLContext::ReleaseCurrent();
    LogCapture log;
    EXPECT_FALSE(renderer->OpenOnWindow(window.get(), Width, Height, false));
    // Both messages must appear, adjacent and in this order.
    EXPECT_TRUE(
        Contains(log.Text(), "[!] could not create rendering context.\n[*] No GL context is current\n"))
        << log.Text();
    EXPECT_FALSE(renderer->IsOpen());
    // A failed open does not keep the host's window as its own.
    EXPECT_EQ(renderer->GetWindow(), nullptr);
}

// The input devices take this handle as an SDL window: they read the
// client size and the cursor through it.
TEST_F(GLRendererOpen, WindowHandleIsTheSDLWindowTheInputReads) {
    // Before any open there is no window, so the handle is null.
    EXPECT_EQ(renderer->GetWindowHandle(), nullptr);
    ASSERT_TRUE(OpenHidden());
    void* handle = renderer->GetWindowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, renderer->GetWindow()->GetNativeHandle());
    int width = 0, height = 0;
    // Sizes read through the handle alone match the open's Width and Height, which shows the input
    // code can use it directly.
    OsGetWindowClientSize(handle, width, height);
    EXPECT_EQ(width, int(Width));
    EXPECT_EQ(height, int(Height));
}

TEST_F(GLRendererOpen, FixedFunctionPipelineLoadsNoLibraryAndNoTargets) {
    LogCapture log;
    // Must be set before the open, which then picks the fixed-function description and loads
    // neither the library nor the targets.
    renderer->SetSystemWord(SystemDisableShader, true);
    ASSERT_TRUE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
    EXPECT_TRUE(Contains(log.Text(), "Renderer instantiated with no shader support.\n"));
    // Shaders are off by request, so the driver-support warning must not appear.
    EXPECT_FALSE(Contains(log.Text(), "Driver has no support for GLSL"));
    EXPECT_FALSE(Contains(log.Text(), "shader in library"));
    EXPECT_STREQ(renderer->GetDescription(), "OpenGL Fixed-function");
    EXPECT_EQ(renderer->GetShaderLibrary(), nullptr);
    EXPECT_EQ(renderer->GetTarget("attr0_map"), nullptr);
}

TEST_F(GLRendererOpen, MissingCoreShaderFailsTheOpenAndClosesEverything) {
    // A replacement library whose GLSL_Deferred profile holds one valid program, "core::ambient".
    // The open must then report failed core shaders.
    PutMemoryFile(
        "default_shaders.zml",
        "<ZML=1.0><GLSL_Deferred=<Shader=<Name=\"core::ambient\"><Vertex=\"#version 120\nvoid main()\n{\n"
        "gl_Position = ftransform();\n}\n\"><Pixel=\"#version 120\nvoid main()\n{\ngl_FragColor = "
        "vec4(1.0);\n}\n\">>>");
    LogCapture log;
    EXPECT_FALSE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
    EXPECT_TRUE(Contains(log.Text(), "[!] Failed to load one or more core shader.\n")) << log.Text();
    // Nothing stays half open: no window, not open, closed.
    EXPECT_FALSE(renderer->IsOpen());
    // IsClosed is true again after the failure, as after a normal Close.
    EXPECT_TRUE(renderer->IsClosed());
    EXPECT_EQ(renderer->GetWindow(), nullptr);
}

// The shipped library with "core::ambient" broken: a required program that
// is there by name but not usable.
struct BrokenCoreShader {
    const char* what;
    const char* stage; // the text of "core::ambient" the line goes into
    const char* line;
};

// Each line is inserted right after the stage's opening text in "core::ambient", so it becomes the
// first line after that stage's #version.
const BrokenCoreShader BrokenCoreShaders[] = {
    {"does not compile", "<Pixel=\"#version 120\n", "float broken = 1.0.x;\n"},
    // A second main links never.
    {"does not link", "<Vertex=\"#version 120\n", "void main() {}\n"},
};

TEST_F(GLRendererOpen, CoreShaderThatDoesNotWorkFailsTheOpenAsAMissingOne) {
    for (const BrokenCoreShader& row : BrokenCoreShaders) {
        SCOPED_TRACE(row.what);
        // The shipped library is read anew for each row, so one row's insertion never reaches the
        // next.
        std::string library = ReadCoreShaderLibrary();
        const size_t shader = library.find("<Name=\"core::ambient\">");
        ASSERT_NE(shader, std::string::npos);
        // The search starts at the shader's name, so it finds this shader's stage and not an
        // earlier shader's.
        const size_t stage = library.find(row.stage, shader);
        ASSERT_NE(stage, std::string::npos);
        // For example, "<Pixel=\"#version 120\n" is 21 characters long, so the broken line goes in
        // 21 characters past the found position.
        library.insert(stage + std::string(row.stage).size(), row.line);
        PutMemoryFile("default_shaders.zml", library);
        LogCapture log;
        EXPECT_FALSE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
        const std::string text = log.Text();
        // The broken program is named first, then the same summary line that a missing core shader
        // gives.
        EXPECT_TRUE(Contains(text, "[!] Cannot load shader 'core::ambient'.\n")) << text;
        EXPECT_TRUE(Contains(text, "[!] Failed to load one or more core shader.\n")) << text;
        EXPECT_FALSE(renderer->IsOpen());
        EXPECT_EQ(renderer->GetWindow(), nullptr);
    }
}

TEST_F(GLRendererOpen, MissingLibraryFailsTheOpen) {
    // Valid markup without a GLSL_Deferred profile, so the deferred open finds no library to load
    // from.
    PutMemoryFile("default_shaders.zml", "<ZML=1.0><Other=<Shader=<Name=\"x\">>>");
    LogCapture log;
    EXPECT_FALSE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeHidden));
    EXPECT_TRUE(Contains(log.Text(), "[!] profile 'GLSL_Deferred;' not found.\n")) << log.Text();
    EXPECT_FALSE(renderer->IsOpen());
}

TEST_F(GLRendererOpen, ResizeRefusesZeroAndRebuildsTargets) {
    // Refused because nothing is open yet.
    EXPECT_FALSE(renderer->Resize(80, 60)); // not open
    ASSERT_TRUE(OpenHidden());
    // A zero side is refused, and the targets keep their open size, as the width check just below
    // shows.
    EXPECT_FALSE(renderer->Resize(0, 600));
    GLint w = 0, h = 0, format = 0;
    Level(renderer->GetTarget("attr1_map"), w, h, format);
    EXPECT_EQ(w, GLint(Width));
    // Silences whatever the target rebuild logs.
    LogCapture quiet;
    // The attribute maps and the viewport both follow the new 32 x 16 size.
    EXPECT_TRUE(renderer->Resize(32, 16));
    Level(renderer->GetTarget("attr1_map"), w, h, format);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    i32 x, y, vw, vh;
    renderer->GetViewport(x, y, vw, vh);
    EXPECT_EQ(vw, 32);
    EXPECT_EQ(vh, 16);
}

} // namespace

namespace {

TEST_F(GLRendererOpen, FullscreenWithoutThatModeFailsAndCloses) {
    // The offscreen display has no mode at all.
    LogCapture log;
    EXPECT_FALSE(renderer->OpenMode(Width, Height, 32, zGL3Renderer::ModeFullscreen));
    EXPECT_TRUE(Contains(log.Text(), "[!] failed to switch to fullscreen.\n")) << log.Text();
    // The failure comes before the renderer's start line, so nothing of the GL setup ran.
    EXPECT_FALSE(Contains(log.Text(), "[H] Starting OpenGL 3 renderer...")) << log.Text();
    EXPECT_FALSE(renderer->IsOpen());
    EXPECT_EQ(renderer->GetWindow(), nullptr);
}

// Under X: the screen's one mode opens full screen, and the window shows the
// frame the renderer drew.
TEST_F(GLRendererOpen, FullscreenUnderXvfbOpensAtTheScreenModeOnly) {
    XvfbServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string display = server.Display();
    // InChild's result is the lambda's return value. Each nonzero value marks the step that
    // failed; 0 means every step passed.
    const int code = InChild([this, &display] {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        {
            LogCapture log;
            // 800 x 600 is not the screen's mode, so a full-screen open at that size must fail
            // with the switch message.
            if (renderer->OpenMode(800, 600, 32, zGL3Renderer::ModeFullscreen)) return 1;
            if (!Contains(log.Text(), "[!] failed to switch to fullscreen.\n")) {
                fprintf(stderr, "%s", log.Text().c_str());
                return 2;
            }
        }
        if (!OpenHidden(false, 640, 480)) return 3;
        renderer->Close();
        LogCapture log;
        // 640 x 480 must open full screen after the earlier refusal and the hidden open and close.
        const bool opened = renderer->OpenMode(640, 480, 32, zGL3Renderer::ModeFullscreen);
        fprintf(stderr, "%s", log.Text().c_str()); // the child's console, for a failure
        if (!opened) return 4;
        renderer->ClearFrame(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, ClearAll);
        zPicture picture;
        renderer->GrabDisplay(&picture);
        // The centre of 640 x 480 must show the clear colour: 0.2, 0.4 and 0.6 of 255 are 51, 102
        // and 153.
        if (!Near(picture, 320, 240, 51, 102, 153)) return 5;
        renderer->Close();
        return 0;
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

TEST_F(GLRendererOpen, ExtraOutputsShareTheContext) {
    ASSERT_TRUE(OpenHidden());
    auto extra = zPlatformWindow::Create("extra", 0, 0, 24, 24, zPlatformWindow::Hidden, 0);
    ASSERT_NE(extra, nullptr) << PlatformVideoError();
    zRenderOutput output;
    // A second window becomes an output of the already open renderer, without a second open.
    ASSERT_TRUE(renderer->NewOutput(extra.get(), output));
    LogCapture log;
    // Switching to the extra output and back to the main one logs nothing, so both switches
    // succeeded.
    renderer->SetOutput(&output);
    renderer->SetOutput(nullptr);
    EXPECT_EQ(log.Text(), "");
    renderer->FreeOutput(&output);
    // Freeing the output clears its device context, and the renderer stays open.
    EXPECT_EQ(output.deviceContext, nullptr);
    EXPECT_TRUE(renderer->IsOpen());
}

TEST_F(GLRendererOpen, OutputWithoutAWindowFailsAndCloses) {
    ASSERT_TRUE(OpenHidden());
    zRenderOutput output;
    LogCapture log;
    // Without a window there is no device context; the failure logs a message and closes the
    // renderer.
    EXPECT_FALSE(renderer->NewOutput(nullptr, output));
    EXPECT_TRUE(Contains(log.Text(), "[!] Couldn't get a device context for rendering window.\n"))
        << log.Text();
    EXPECT_FALSE(renderer->IsOpen());
    // Nothing to make current any more.
    log.Reset();
    renderer->SetOutput(nullptr);
    // With the renderer closed, even switching back to the main output fails and logs that.
    EXPECT_EQ(log.Text(), "[!] could not set output.\n");
}

} // namespace
