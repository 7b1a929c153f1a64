/*
 * Checks the exact GLSL text a generator produces when it walks a tree of shader blocks and
 * appends declarations and statements to a compiled map. Each test builds blocks through Blocks,
 * compiles one or more roots with CompileShaderBlock into a fresh map, then compares the map's
 * declaration and body strings, signature and counters, or the programs assembled by
 * GetVertexProgram and GetFragmentProgram. Every name draws on one counter in the map, and in each
 * case shown, inputs take lower numbers than the block that uses them. Refusal cases capture the
 * log and expect a null result. The ES-form tests also read the parameter records that fill a list
 * once Reset has been given one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/shader/glsl_generator.h"
#include "render/shader/shader_map.h"
#include "tests/shader/shader_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// Owns the blocks a test builds; the generator never owns them.
struct Blocks {
    // Holding blocks through unique_ptr to the base type frees them when Blocks is destroyed.
    // Locals are destroyed in reverse order, so declaring Blocks before the map, as these tests
    // do, keeps every block alive while the map still refers to it.
    std::vector<std::unique_ptr<zShaderBlock>> owned;
    // Forwards its arguments to the Block constructor and returns the typed pointer, so the result
    // can go straight in as another block's input.
    template <typename Block, typename... Args> Block* Make(Args&&... args) {
        owned.push_back(std::make_unique<Block>(std::forward<Args>(args)...));
        // The cast back from the base pointer is exact, because the element just pushed was
        // created as a Block.
        return static_cast<Block*>(owned.back().get());
    }
};

std::string Str(const zString& text) {
    // Building a std::string from a null pointer is undefined, so an unset zString whose CStr
    // gives null is read as the empty string.
    return text.CStr() ? text.CStr() : "";
}

TEST(GLSLGenerator, DesktopAddOfTwoColoursGoldenText) {
    Blocks b;
    zShaderBlock* add =
        b.Make<zAddOperatorShaderBlock>(b.Make<zColorShaderBlock>(), b.Make<zColorShaderBlock>());
    // Names, declarations and counters all live in the map, so a fresh map starts numbering at
    // 0000.
    zGLSLCompiledMap map(GLSLFormDesktop);
    // The third argument leads the signature, and each block then appends its kind and an
    // underscore, parent before inputs, giving DiffuseSink_Add_Color_Color_.
    zGLSLVariable* result = CompileShaderBlock(map, add, "DiffuseSink_");
    ASSERT_NE(result, nullptr);
    // The two colour inputs are named first, 0000 and 0001, so the add block gets 0002 and the
    // counter ends at 3.
    EXPECT_EQ(Str(result->name), "_n_add0002");
    EXPECT_EQ(result->type, u32(ShaderTypeVec4));
    EXPECT_EQ(Str(map.fragmentDeclarations), "uniform vec4 _n_color0000;\nuniform vec4 _n_color0001;\n");
    EXPECT_EQ(Str(map.fragmentBody), "vec4 _n_add0002 = _n_color0000 + _n_color0001;\n");
    EXPECT_EQ(Str(map.signature), "DiffuseSink_Add_Color_Color_");
    // The fragment program joins the declarations, a void main() opening, the body and a closing
    // brace. Because the body already ends in a newline, an empty line comes before the brace.
    EXPECT_EQ(Str(GetFragmentProgram(map)),
              "uniform vec4 _n_color0000;\nuniform vec4 _n_color0001;\n"
              "void main()\n{\nvec4 _n_add0002 = _n_color0000 + _n_color0001;\n\n}\n");
    // No vertex body: the vertex program is its declarations only.
    EXPECT_EQ(Str(GetVertexProgram(map)), "");
    // map.blocks holds one entry after this single compile, even though three names were handed
    // out.
    EXPECT_EQ(map.blocks.GetCount(), 1u);
    EXPECT_EQ(map.nameCounter, 3u);
}

TEST(GLSLGenerator, DesktopSamplerOfATextureGoldenText) {
    Blocks b;
    zShaderBlock* sampler =
        b.Make<zSampler2dShaderBlock>(b.Make<zTextureShaderBlock>(), b.Make<zGeometryUVShaderBlock>(0));
    zGLSLCompiledMap map(GLSLFormDesktop);
    ASSERT_NE(CompileShaderBlock(map, sampler, nullptr), nullptr);
    // A UV input crosses stages: its varying is declared in both stages, and the vertex body
    // copies the desktop built-in coordinate for channel 0 into it.
    EXPECT_EQ(Str(map.vertexDeclarations), "varying vec2 _n_uv0001;\n");
    EXPECT_EQ(Str(map.vertexBody), "_n_uv0001 = vec2(gl_MultiTexCoord0);\n");
    // The texture input becomes a sampler2D uniform declared in the fragment stage only, ahead of
    // the varying that carries its coordinate.
    EXPECT_EQ(Str(map.fragmentDeclarations),
              "uniform sampler2D _n_sampler2D0000;\nvarying vec2 _n_uv0001;\n");
    // On the desktop form the sampled value is a vec4 from texture2D, named color, built from the
    // names given to both inputs.
    EXPECT_EQ(Str(map.fragmentBody), "vec4 _n_color0002 = texture2D(_n_sampler2D0000, _n_uv0001);\n");
    EXPECT_EQ(Str(GetVertexProgram(map)),
              "varying vec2 _n_uv0001;\nvoid main()\n{\n_n_uv0001 = vec2(gl_MultiTexCoord0);\n\n}\n");
    // One texture was declared, so one sampler uniform is counted.
    EXPECT_EQ(map.samplerCounter, 1u);
}

TEST(GLSLGenerator, SharedTextureAndUVAreDeclaredOnce) {
    NoRendererHost host;  // outlives the blocks, whose textures it made
    Blocks b;
    // Both texture blocks below wrap this one zTexture, and that is what lets them share a single
    // uniform.
    zSharedPtr<zTexture> texture(new zTexture(&host));
    zShaderBlock* tex1 = b.Make<zTextureShaderBlock>(texture.Get());
    zShaderBlock* tex2 = b.Make<zTextureShaderBlock>(texture.Get());
    zShaderBlock* diffuse = b.Make<zSampler2dShaderBlock>(tex1, b.Make<zGeometryUVShaderBlock>(0));
    zShaderBlock* specular = b.Make<zSampler2dShaderBlock>(tex2, b.Make<zGeometryUVShaderBlock>(0));
    zShaderBlock* other = b.Make<zSampler2dShaderBlock>(tex1, b.Make<zGeometryUVShaderBlock>(1));
    zGLSLCompiledMap map(GLSLFormDesktop);
    ASSERT_NE(CompileShaderBlock(map, diffuse, nullptr), nullptr);
    ASSERT_NE(CompileShaderBlock(map, specular, nullptr), nullptr);
    ASSERT_NE(CompileShaderBlock(map, other, nullptr), nullptr);
    // Sharing goes by texture and by UV channel, not by block. tex2 reuses tex1's sampler, and
    // both channel-0 UV blocks reuse _n_uv0001. Only the channel-1 UV adds a declaration, numbered
    // 0004 because the compiles in between used up names.
    EXPECT_EQ(Str(map.fragmentDeclarations), "uniform sampler2D _n_sampler2D0000;\nvarying vec2 _n_uv0001;\n"
                                             "varying vec2 _n_uv0004;\n");
    // Three sampler blocks and two texture blocks were compiled, yet only one sampler uniform is
    // counted.
    EXPECT_EQ(map.samplerCounter, 1u);
    // The same sampler block reached twice is computed once too.
    zShaderBlock* sum = b.Make<zAddOperatorShaderBlock>(diffuse, diffuse);
    zGLSLVariable* added = CompileShaderBlock(map, sum, nullptr);
    ASSERT_NE(added, nullptr);
    // find is used because the body also holds the statements from the three earlier compiles.
    EXPECT_NE(Str(map.fragmentBody).find("vec4 _n_add0006 = _n_color0002 + _n_color0002;\n"),
              std::string::npos);
}

TEST(GLSLGenerator, NamesAreUniqueOverTheMapAndResetStartsAgain) {
    zGLSLCompiledMap map(GLSLFormDesktop);
    zString name;
    // This first name, _n_x0000, is overwritten at once; the call only advances the counter.
    MakeUniqueName(map, name, "x");
    MakeUniqueName(map, name, nullptr);
    // A null base falls back to var, and one counter is shared across all bases: x0000, var0001,
    // then x0002, each after the _n_ prefix and zero-padded to four digits.
    EXPECT_EQ(Str(name), "_n_var0001");
    MakeUniqueName(map, name, "x");
    EXPECT_EQ(Str(name), "_n_x0002");
    map.signature.Set("s");
    map.fragmentBody.Set("b");
    // Reset with a null list clears the counter and the text fields, including the signature and
    // fragment body set just above.
    Reset(map, nullptr);
    EXPECT_EQ(map.nameCounter, 0u);
    EXPECT_TRUE(map.signature.IsEmpty());
    // With no declarations and no body, GetFragmentProgram returns an empty string rather than an
    // empty main.
    EXPECT_EQ(Str(GetFragmentProgram(map)), "");
}

// One refusal case: a trace label, a builder that makes the tree inside the given Blocks and
// returns its root, and the exact text the compile must log.
struct ErrorCase {
    const char* what;
    std::function<zShaderBlock*(Blocks&)> build;
    const char* expectedLog;
};

// Two floats make the vec2 constant that most refusal cases use as the mismatching operand.
zShaderBlock* Vec2Constant(Blocks& b) {
    return b.Make<zConstantShaderBlock>(1.0f, 2.0f);
}

TEST(GLSLGenerator, RefusalsAreLoggedAndGiveNull) {
    // Each tree below must be refused with exactly one logged line. The bracketed numbers are
    // values the messages print, and they are compared only as text.
    const ErrorCase cases[] = {
        {"add vec3 and vec4",
         [](Blocks& b) -> zShaderBlock* {
             zShaderBlock* color = b.Make<zColorShaderBlock>();
             // A three-letter swizzle of a vec4 colour yields a vec3, so adding it to the second
             // vec4 colour fails the matching check.
             return b.Make<zAddOperatorShaderBlock>(
                 b.Make<zSwizzleShaderBlock>(color, SwizzleX, SwizzleY, SwizzleZ),
                 b.Make<zColorShaderBlock>());
         },
         "[!] Cannot add blocks, output do not match.\n"},
        {"mix with a vec2 factor",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zMixOperatorShaderBlock>(b.Make<zColorShaderBlock>(), b.Make<zColorShaderBlock>(),
                                                    Vec2Constant(b));
         },
         "[!] Cannot mix blocks, incorrect type (8).\n"},
        {"cross of vec2",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zCrossOperatorShaderBlock>(Vec2Constant(b), Vec2Constant(b));
         },
         "[!] Cannot only compute cross product on Vector3.\n"},
        {"sub of matrices",
         [](Blocks& b) -> zShaderBlock* {
             // Subtraction refuses two model matrices even though both inputs are of the same
             // kind.
             return b.Make<zSubOperatorShaderBlock>(b.Make<zModelMatrixShaderBlock>(),
                                                    b.Make<zModelMatrixShaderBlock>());
         },
         "[!] Cannot subtract blocks (128).\n"},
        {"mul of textures",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zMulOperatorShaderBlock>(b.Make<zTextureShaderBlock>(),
                                                    b.Make<zTextureShaderBlock>());
         },
         "[!] Cannot multiply textures.\n"},
        {"mul of vec2 and vec4",
         [](Blocks& b) -> zShaderBlock* {
             // Multiplication compares its input types and refuses vec2 against vec4, while the
             // mat3-by-vec3 case in StatementTexts is accepted.
             return b.Make<zMulOperatorShaderBlock>(Vec2Constant(b), b.Make<zColorShaderBlock>());
         },
         "[!] Cannot multiply blocks, output do not match.\n"},
        {"dot of vec2 and vec4",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zDotOperatorShaderBlock>(Vec2Constant(b), b.Make<zColorShaderBlock>());
         },
         "[!] Cannot compute dot operator, output do not match.\n"},
        {"divide mismatch",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zDivOperatorShaderBlock>(Vec2Constant(b), b.Make<zColorShaderBlock>());
         },
         "[!] Cannot divide blocks, output do not match.\n"},
        {"sampler of a colour",
         [](Blocks& b) -> zShaderBlock* {
             // The sampler's first input must be a texture; a colour in that place is refused.
             return b.Make<zSampler2dShaderBlock>(b.Make<zColorShaderBlock>(),
                                                  b.Make<zGeometryUVShaderBlock>(0));
         },
         "[!] Invalid input to the sampler2D block.\n"},
        {"constant of no type", [](Blocks& b) -> zShaderBlock* { return b.Make<zConstantShaderBlock>(); },
         "[!] Unsupported parameter type (1).\n"},
        {"swizzle w of vec2",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zSwizzleShaderBlock>(Vec2Constant(b), SwizzleW); },
         "[!] Impossible swizzle.\n"},
        {"swizzle y of a float",
         [](Blocks& b) -> zShaderBlock* {
             // The clock input is a single float, so only X can be selected and asking for Y is
             // refused.
             return b.Make<zSwizzleShaderBlock>(b.Make<zClockShaderBlock>(), SwizzleX, SwizzleY);
         },
         "[!] Impossible swizzle.\n"},
        {"swizzle without component",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zSwizzleShaderBlock>(Vec2Constant(b)); },
         "[!] Invalid swizzle, no output.\n"},
        {"sinus of vec2",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zSinusShaderBlock>(Vec2Constant(b)); },
         "[!] Incompatible source type.\n"},
        {"pow of vec2",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zPowShaderBlock>(Vec2Constant(b), b.Make<zClockShaderBlock>());
         },
         "[!] Incompatible value type.\n"},
        {"pow by vec2",
         [](Blocks& b) -> zShaderBlock* {
             return b.Make<zPowShaderBlock>(b.Make<zClockShaderBlock>(), Vec2Constant(b));
         },
         "[!] Incompatible power type.\n"},
        {"abs of a matrix",
         [](Blocks& b) -> zShaderBlock* {
             // abs accepts vectors, as StatementTexts shows, but refuses a matrix input.
             return b.Make<zAbsShaderBlock>(b.Make<zNormalMatrixShaderBlock>());
         },
         "[!] Incompatible value type.\n"},
        {"unpack of vec2",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zUnpackColorToVectorShaderBlock>(Vec2Constant(b)); },
         "[!] Invalid input to unpack to vector.\n"},
        {"pack of a float",
         [](Blocks& b) -> zShaderBlock* {
             // Packing works on a vec4 colour (see StatementTexts), and a single float is refused.
             return b.Make<zPackVectorToColorShaderBlock>(b.Make<zClockShaderBlock>());
         },
         "[!] Invalid input to pack to vector.\n"},
        {"build z of vec2",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zBuildShaderBlock>(Vec2Constant(b), BuildZ); },
         "[!] Impossible swizzle.\n"},
        {"material parameter 6",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zMaterialParamShaderBlock>(6); },
         "[!] Unsupported material parameter (6).\n"},
        {"uv channel 3", [](Blocks& b) -> zShaderBlock* { return b.Make<zGeometryUVShaderBlock>(3); },
         "[!] Unsupported UV channel (3).\n"},
    };
    // Each case gets its own Blocks, map and log capture, so names, log text and entries never
    // carry over from one case to the next.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks b;
        zShaderBlock* root = c.build(b);
        zGLSLCompiledMap map(GLSLFormDesktop);
        // Capture starts after the tree and map exist, so only what the compile itself logs is
        // compared.
        LogCapture log;
        EXPECT_EQ(CompileShaderBlock(map, root, nullptr), nullptr);
        EXPECT_EQ(log.Text(), c.expectedLog);
        // The failed entry stays with no type.
        ASSERT_NE(map.variables.GetTail(), nullptr);
        // The root's entry sits at the head of variables and keeps type ShaderTypeNone after a
        // refusal, even in cases whose inputs compiled.
        EXPECT_EQ(map.variables.GetHead()->value->block, root);
        EXPECT_EQ(map.variables.GetHead()->value->type, u32(ShaderTypeNone));
    }
}

TEST(GLSLGenerator, NullBlockAndUnconnectedInputGiveNullSilently) {
    Blocks b;
    zGLSLCompiledMap map(GLSLFormDesktop);
    LogCapture log;
    // A null root returns before anything is appended, not even the lead text meant for the
    // signature.
    EXPECT_EQ(CompileShaderBlock(map, nullptr, "lead"), nullptr);
    EXPECT_TRUE(map.signature.IsEmpty());
    // An operator built with no input fails at the missing input without logging, unlike the typed
    // refusals above.
    EXPECT_EQ(CompileShaderBlock(map, b.Make<zNormalizeOperatorShaderBlock>(), nullptr), nullptr);
    EXPECT_EQ(log.Text(), "");
}

struct TextCase {
    const char* what;
    std::function<zShaderBlock*(Blocks&)> build;
    const char* fragmentBody; // the text of the last statement
};

TEST(GLSLGenerator, StatementTexts) {
    const TextCase cases[] = {
        {"float swizzle repeats the name",
         [](Blocks& b) -> zShaderBlock* {
             // A float has no components to pick from, so each X repeats the whole name inside a
             // vec3 constructor sized by the three selectors.
             return b.Make<zSwizzleShaderBlock>(b.Make<zClockShaderBlock>(), SwizzleX, SwizzleX, SwizzleX);
         },
         "vec3 _n_swizzle0001 = vec3(_n_clock0000, _n_clock0000, _n_clock0000);\n"},
        {"vector swizzle letters",
         [](Blocks& b) -> zShaderBlock* {
             // A vector input takes the selector letters directly, here w then x, giving a vec2.
             return b.Make<zSwizzleShaderBlock>(b.Make<zColorShaderBlock>(), SwizzleW, SwizzleX);
         },
         "vec2 _n_swizzle0001 = _n_color0000.wx;\n"},
        {"build of a float takes the bare name",
         [](Blocks& b) -> zShaderBlock* {
             zShaderBlock* clock = b.Make<zClockShaderBlock>();
             // A null input paired with BuildOne or BuildZero still adds a constant component, so
             // four selectors give a vec4.
             return b.Make<zBuildShaderBlock>(clock, BuildX, clock, BuildX, nullptr, BuildOne, nullptr,
                                              BuildZero);
         },
         "vec4 _n_built0001 = vec4(_n_clock0000, _n_clock0000, 1.0, 0.0);\n"},
        {"build stops at an unconnected input",
         [](Blocks& b) -> zShaderBlock* {
             // A null input paired with a component selector ends the list. Only W from the colour
             // is used, so the result is a single float.
             return b.Make<zBuildShaderBlock>(b.Make<zColorShaderBlock>(), BuildW, nullptr, BuildY);
         },
         "float _n_built0001 = _n_color0000.w;\n"},
        {"mix puts B first",
         [](Blocks& b) -> zShaderBlock* {
             // GLSL's mix(x, y, a) returns x when a is 0. Because the second colour, color0001, is
             // emitted first, a factor of 0 yields that colour and 1 yields the first.
             return b.Make<zMixOperatorShaderBlock>(b.Make<zColorShaderBlock>(), b.Make<zColorShaderBlock>(),
                                                    b.Make<zClockShaderBlock>());
         },
         "vec4 _n_mix0003 = mix(_n_color0001, _n_color0000, _n_clock0002);\n"},
        {"mat3 times vec3",
         [](Blocks& b) -> zShaderBlock* {
             // Multiplication accepts a mat3 on the left of a vec3 and produces a vec3 statement.
             return b.Make<zMulOperatorShaderBlock>(b.Make<zNormalViewMatrixShaderBlock>(),
                                                    b.Make<zGeometryNormalShaderBlock>());
         },
         "vec3 _n_mul0003 = _n_normal_view_matrix0000 * _n_normal0002;\n"},
        {"abs of vec4",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zAbsShaderBlock>(b.Make<zColorShaderBlock>()); },
         "vec4 _n_abs0001 = abs(_n_color0000);\n"},
        {"pack vec4",
         [](Blocks& b) -> zShaderBlock* {
             // Packing maps xyz from the range -1..1 into 0..1 and leaves w alone: x = -1 gives
             // (-1 + 1) * 0.5 = 0, x = 1 gives 1, and w is multiplied by 1.0.
             return b.Make<zPackVectorToColorShaderBlock>(b.Make<zColorShaderBlock>());
         },
         "vec4 _n_packed_vector0001 = (_n_color0000 + vec4(1.0, 1.0, 1.0, 0.0)) * vec4(0.5, 0.5, 0.5, "
         "1.0);\n"},
        {"glossiness parameter",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zMaterialParamShaderBlock>(4); },
         "float _n_mat_param0000 = gl_FrontMaterial.shininess / 256.0;\n"},
        {"screen uv", [](Blocks& b) -> zShaderBlock* { return b.Make<zScreenUVShaderBlock>(); },
         "vec2 _n_screen_uv0000 = vec2(gl_FragCoord.x, gl_FragCoord.y);\n"},
        {"tangent frame with its normal",
         [](Blocks& b) -> zShaderBlock* { return b.Make<zGeometryTangentFrameShaderBlock>(); },
         "mat3 _n_tangent_frame0002 = mat3(normalize(_T), normalize(_B), _n_normal0001);\n"},
    };
    // Inputs emit their own statements first, so only the tail of the fragment body is compared
    // with the expected last statement.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks b;
        zGLSLCompiledMap map(GLSLFormDesktop);
        ASSERT_NE(CompileShaderBlock(map, c.build(b), nullptr), nullptr);
        const std::string body = Str(map.fragmentBody);
        const std::string expected = c.fragmentBody;
        // Guards the substr below: a longer expected text would make the unsigned subtraction
        // wrap, and substr would then throw out_of_range.
        ASSERT_GE(body.size(), expected.size());
        EXPECT_EQ(body.substr(body.size() - expected.size()), expected);
    }
}

TEST(GLSLGenerator, ESFormDeclaresPrecisionAttributesAndRecords) {
    Blocks b;
    zShaderBlock* sampler =
        b.Make<zSampler2dShaderBlock>(b.Make<zTextureShaderBlock>(), b.Make<zGeometryUVShaderBlock>(1));
    zShaderBlock* diffuse =
        b.Make<zMulOperatorShaderBlock>(sampler, b.Make<zGeometryVertexColorShaderBlock>());
    // Once Reset attaches this list, each declared input also appends a parameter record to it.
    zShaderParmList records;
    // The ES form adds precision lines and reads vertex data from named attributes instead of the
    // desktop built-ins.
    zGLSLCompiledMap map(GLSLFormES);
    Reset(map, &records);
    ASSERT_NE(CompileShaderBlock(map, diffuse, nullptr), nullptr);
    // Another channel-1 UV block adds no attribute, varying or record: the declarations below hold
    // a_uv1 once, and the list stays at three.
    ASSERT_NE(CompileShaderBlock(map, b.Make<zGeometryUVShaderBlock>(1), nullptr), nullptr);
    // In the ES form, Reset writes this header at the start of the declaration strings, which is
    // why it is back after the second Reset at the end.
    const char* header = "\tprecision mediump float;\n\tprecision mediump int;\n\t\n\t";
    EXPECT_EQ(Str(map.vertexDeclarations),
              std::string(header) + "attribute mediump vec2 a_uv1;\nvarying vec2 _n_uv0001;\n"
                                    "attribute mediump vec4 a_rgb;\nvarying vec4 _n_vertex_color0003;\n");
    // Each varying is filled from its attribute by a plain copy.
    EXPECT_EQ(Str(map.vertexBody), "_n_uv0001 = a_uv1;\n_n_vertex_color0003 = a_rgb;\n");
    // The ES form names the texture uniform texture and the sampled value texel, where the desktop
    // form used sampler2D and color.
    EXPECT_EQ(Str(map.fragmentBody), "vec4 _n_texel0002 = texture2D(_n_texture0000, _n_uv0001);\n"
                                     "vec4 _n_mul0004 = _n_texel0002 * _n_vertex_color0003;\n");
    ASSERT_EQ(records.GetCount(), 3u);
    // Records follow declaration order: the texture, then the UV attribute, then the vertex colour
    // at the tail.
    const EGL_ShaderParm& texture = *records.GetHead()->value;
    EXPECT_EQ(Str(texture.glslName), "_n_texture0000");
    EXPECT_EQ(texture.semantic, u32(ParmTexture));
    EXPECT_EQ(texture.storage, u32(ParmStorageUniform));
    EXPECT_EQ(texture.stageMask, u32(ParmStageFragment));
    // The first texture declared gets unit 0.
    EXPECT_EQ(texture.textureUnit, 0u);
    const EGL_ShaderParm& uv = *records.GetHead()->next->value;
    EXPECT_EQ(Str(uv.glslName), "a_uv1");
    // UV channels count up from ParmUV0, so channel 1 is ParmUV0 + 1, stored as an attribute.
    EXPECT_EQ(uv.semantic, u32(ParmUV0 + 1));
    EXPECT_EQ(uv.storage, u32(ParmStorageAttribute));
    EXPECT_EQ(Str(records.GetTail()->value->glslName), "a_rgb");
    // A once-only semantic asked again gives the first record, declared once.
    EXPECT_EQ(AddShaderParameter(map, "uv1", "a_uv1", ParmStageVertex, ParmStorageAttribute, ParmUV0 + 1,
                                 ShaderTypeVec2),
              &uv);
    EXPECT_EQ(records.GetCount(), 3u);
    // Reset empties the list it takes.
    Reset(map, &records);
    EXPECT_EQ(records.GetCount(), 0u);
    // The list was emptied, but the ES header is written again, so the fragment declarations hold
    // the header alone.
    EXPECT_EQ(Str(map.fragmentDeclarations), header);
}

TEST(GLSLGenerator, ESSkinningUsesTheDeclaredNamesAndAPalette) {
    Blocks b;
    zGLSLCompiledMap map(GLSLFormES);
    ASSERT_NE(CompileShaderBlock(map, b.Make<zGeometrySkinningShaderBlock>(), nullptr), nullptr);
    const std::string declarations = Str(map.vertexDeclarations);
    // The bone matrices are one uniform array of 16 entries.
    EXPECT_NE(declarations.find("uniform mediump mat4 bone_mtx[16];\n"), std::string::npos);
    EXPECT_NE(declarations.find("attribute mediump vec4 bone_idx;\n"), std::string::npos);
    const std::string body = Str(map.vertexBody);
    // An array index must be an int, so the float attribute component is converted with int()
    // before it picks a matrix, and the result is scaled by the matching weight.
    EXPECT_NE(body.find("bone_mtx[int(bone_idx.x)] * bone_w.x"), std::string::npos);
    // The search text includes the dot, so that the declared bone_idx.x does not itself match.
    EXPECT_EQ(body.find("bone_id."), std::string::npos);
}

TEST(GLSLGenerator, ESRenderBufferHasNoEmitter) {
    Blocks b;
    zGLSLCompiledMap map(GLSLFormES);
    LogCapture log;
    // The ES form has nothing to emit for a render buffer and returns null without logging.
    EXPECT_EQ(CompileShaderBlock(map, b.Make<zRenderBufferShaderBlock>(1), nullptr), nullptr);
    EXPECT_EQ(log.Text(), "");
    zGLSLCompiledMap desktop(GLSLFormDesktop);
    ASSERT_NE(CompileShaderBlock(desktop, b.Make<zRenderBufferShaderBlock>(1), nullptr), nullptr);
    // On the desktop form the same block becomes a sampler2D uniform.
    EXPECT_EQ(Str(desktop.fragmentDeclarations), "uniform sampler2D _n_render_buffer0000;\n");
}

TEST(GLSLGenerator, DumpLogsBothPrograms) {
    Blocks b;
    zGLSLCompiledMap map(GLSLFormDesktop);
    ASSERT_NE(CompileShaderBlock(map, b.Make<zGeometryVertexShaderBlock>(), nullptr), nullptr);
    LogCapture log;
    // The dump logs a newline, the vertex program, a Fragment heading between blank lines, then
    // the fragment program and a final newline. With no fragment body, the fragment program is
    // just its declarations.
    DumpPrograms(map);
    EXPECT_EQ(log.Text(), "\nvarying vec4 _n_vertex0000;\nvoid main()\n{\n_n_vertex0000 = gl_Vertex;\n\n}\n"
                          "\n\nFragment:\n\nvarying vec4 _n_vertex0000;\n\n");
}

} // namespace

TEST(GLSLGenerator, VectorTermsWidenOrNarrowEachType) {
    struct Case {
        u32 type;
        u32 components;
        const char* expected;
    };
    // Widening fills the missing components: a float is repeated by the constructor, a vec2 gets
    // 0.0 for z and 1.0 for w, and a vec3 gets 1.0 for w. Narrowing to three components takes
    // .xyz, and an exact fit uses the name as it is.
    const Case cases[] = {
        {ShaderTypeFloat, 3, "vec3(v)"},     {ShaderTypeFloat, 4, "vec4(v)"},
        {ShaderTypeVec2, 3, "vec3(v, 0.0)"}, {ShaderTypeVec2, 4, "vec4(v, 0.0, 1.0)"},
        {ShaderTypeVec3, 3, "v.xyz"},        {ShaderTypeVec3, 4, "vec4(v, 1.0)"},
        {ShaderTypeVec4, 3, "v.xyz"},        {ShaderTypeVec4, 4, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        zGLSLVariable variable;
        variable.name.Set("v");
        variable.type = c.type;
        // The third argument is fallback text and is not used when a variable is given.
        EXPECT_STREQ(GLSLVectorTerm(c.components, &variable, "absent").CStr(), c.expected);
    }
    // With no variable, the fallback text is returned unchanged.
    EXPECT_STREQ(GLSLVectorTerm(4, nullptr, "vec4(0.0)").CStr(), "vec4(0.0)");
}
