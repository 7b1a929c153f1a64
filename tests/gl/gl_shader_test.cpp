/*
 * Exercises zGL3Shader on a live GL context: compiling a vertex and pixel text into a linked
 * program, compiling again, freeing, failing at compile or link, refusing null texts, and
 * zShaderLibrary keeping a shader whose setup failed. The GLShaders fixture brings up the context,
 * loads the shader objects under a throwaway log capture, then builds the zNull_Renderer that each
 * test hands to the shaders it creates. A LogCapture in each test collects log text so exact lines
 * can be compared. CompilingRenderer makes the library create real GL shaders so its load path
 * compiles on the fixture's context.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/gl/gl_shader.h"
#include "render/null_renderer.h"
#include "tests/gl/gl_fixture.h"
#include "tests/shader/shader_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_files.h"

namespace {

const char* const Vertex = "#version 120\nvoid main()\n{\ngl_Position = ftransform();\n}\n";
// alpha_threshold is used in the output so the linker keeps it active; GL may drop an unused
// uniform, and then its location would read -1.
const char* const Pixel = "#version 120\nuniform float alpha_threshold;\nvoid main()\n{\n"
                          "gl_FragColor = vec4(alpha_threshold);\n}\n";
// A float takes no swizzle.
const char* const BrokenPixel =
    "#version 120\nvoid main()\n{\nfloat a = 1.0;\ngl_FragColor = vec4(a.x);\n}\n";

struct GLShaders : GLContextFixture {
    NoRendererHost host;
    std::unique_ptr<zNull_Renderer> renderer;
    void SetUp() override {
        GLContextFixture::SetUp();
        // Without a context, the shader objects and renderer below cannot be set up, so the test
        // stops here.
        if (HasFatalFailure()) return;
        // quiet swallows what LoadShaderObjects logs and ends with SetUp, so the tests' own
        // captures start empty.
        LogCapture quiet;
        LoadShaderObjects();
        renderer = std::make_unique<zNull_Renderer>(&host, false);
    }
};

TEST_F(GLShaders, CompileLinksAndFreeZeroesTheHandles) {
    LogCapture log;
    zSharedPtr<zGL3Shader> shader(new zGL3Shader(renderer.get(), gl));
    ASSERT_TRUE(shader->Compile("core::flat", Vertex, Pixel));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(shader->GetName(), "core::flat");
    EXPECT_NE(shader->GetProgram(), 0u);
    EXPECT_NE(shader->GetVertexShader(), 0u);
    EXPECT_NE(shader->GetPixelShader(), 0u);
    // GL reports the uniform as active in the program, yet the shader's own slot for it stays -1:
    // Compile leaves the location table unfilled.
    EXPECT_GE(gl.glGetUniformLocationARB(shader->GetProgram(), "alpha_threshold"), 0);
    EXPECT_EQ(shader->GetLocation(zGL3Shader::LocationAlphaThreshold), -1);

    // Compiling again frees the previous program first.
    shader->SetLocation(zGL3Shader::LocationSkinId, 3);
    ASSERT_TRUE(shader->Setup("core::again", Vertex, Pixel));
    EXPECT_EQ(shader->GetName(), "core::again");
    EXPECT_EQ(shader->GetLocation(zGL3Shader::LocationSkinId), -1);
    shader->Free();
    EXPECT_EQ(shader->GetProgram(), 0u);
    EXPECT_EQ(shader->GetVertexShader(), 0u);
    EXPECT_EQ(shader->GetPixelShader(), 0u);
    // Deleting the program and both shader objects must leave no pending GL error.
    EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
}

// A vertex text without main compiles alone and fails at the link.
const char* const VertexWithoutMain = "#version 120\nvoid helper()\n{\n}\n";

struct FailingProgram {
    const char* what;
    const char* vertex;
    const char* pixel;
};

// One row fails in the pixel compile, the other only at the link, so both failure paths are
// checked.
const FailingProgram FailingPrograms[] = {
    {"does not compile", Vertex, BrokenPixel},
    {"does not link", VertexWithoutMain, Pixel},
};

// The name stays for the library; the handles go, so nothing draws with a
// program that is not one.
TEST_F(GLShaders, FailureLogsTheCompilerKeepsTheNameAndLeavesNoProgram) {
    for (const FailingProgram& row : FailingPrograms) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        zSharedPtr<zGL3Shader> shader(new zGL3Shader(renderer.get(), gl));
        EXPECT_FALSE(shader->Compile("core::broken", row.vertex, row.pixel));
        EXPECT_EQ(shader->GetName(), "core::broken");
        EXPECT_EQ(shader->GetProgram(), 0u);
        EXPECT_EQ(shader->GetVertexShader(), 0u);
        EXPECT_EQ(shader->GetPixelShader(), 0u);
        const std::string text = log.Text();
        // The compiler's or linker's info log, which contains "error", reaches the log ahead of
        // the final line.
        EXPECT_NE(text.find("error"), std::string::npos) << text;
        const std::string last = "[!] Cannot load shader 'core::broken'.\n";
        // Guards the substr below, which would throw if the text were shorter than the expected
        // last line.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
        EXPECT_EQ(gl.glGetError(), GLenum(zgl::NoError));
    }
}

// A null name or null text fails before any GL call: no program is made and nothing is logged.
TEST_F(GLShaders, CompileNeedsAllThreeTexts) {
    LogCapture log;
    zSharedPtr<zGL3Shader> shader(new zGL3Shader(renderer.get(), gl));
    EXPECT_FALSE(shader->Compile(nullptr, Vertex, Pixel));
    EXPECT_FALSE(shader->Compile("n", nullptr, Pixel));
    EXPECT_FALSE(shader->Compile("n", Vertex, nullptr));
    EXPECT_EQ(shader->GetProgram(), 0u);
    EXPECT_EQ(log.Text(), "");
}

// A renderer whose shaders compile on the fixture's context.
struct CompilingRenderer : zNull_Renderer {
    // gl is held by reference, so the function table must outlive this renderer; the fixture's
    // table lives for the whole test.
    CompilingRenderer(zRenderHost* host, const zGLFunctions& table)
        : zNull_Renderer(host, false), gl(table) {}
    zShader* NewShader() override { return new zGL3Shader(this, gl); }
    const zGLFunctions& gl;
};

TEST_F(GLShaders, LibraryKeepsAProgramThatDoesNotLinkAndSaysSo) {
    CompilingRenderer compiling(&host, gl);
    zShaderLibrary library(&compiling);
    // Escapes quotes and backslashes so GLSL text fits inside a ZML string: a"b becomes "a\"b".
    auto quote = [](const char* text) {
        std::string quoted = "\"";
        for (const char* c = text; *c; ++c) {
            if (*c == '"' || *c == '\\') quoted += '\\';
            quoted += *c;
        }
        return quoted + "\"";
    };
    // One library group holding a valid shader and one whose pixel text does not compile.
    PutMemoryFile("gl_library.zml", "<ZML=1.0>\n<GLSL_Deferred=<Shader=<Name=\"core::fog\"><Vertex=" +
                                        quote(Vertex) + "><Pixel=" + quote(Pixel) +
                                        ">><Shader=<Name=\"core::broken\"><Vertex=" + quote(Vertex) +
                                        "><Pixel=" + quote(BrokenPixel) + ">>>");
    LogCapture log;
    ASSERT_TRUE(library.Load("gl_library.zml", "GLSL_Deferred;"));
    auto* fog = static_cast<zGL3Shader*>(library.Find("core::fog"));
    ASSERT_NE(fog, nullptr);
    EXPECT_NE(fog->GetProgram(), 0u);
    // The failed shader can still be found by name, though it has no program.
    ASSERT_NE(library.Find("core::broken"), nullptr);
    const std::string text = log.Text();
    // Order matters: the shader's own failure line, then the library's notice that it stays, then
    // the count, which includes the broken shader.
    EXPECT_NE(
        text.find("[!] Cannot load shader 'core::broken'.\n"
                  "[*] Shader 'core::broken' of library 'gl_library.zml' did not set up; it stays in the "
                  "library.\n2 shader in library 'gl_library.zml'.\n"),
        std::string::npos)
        << text;
    library.Clear();
}

} // namespace
