/*
 * Evaluates a material's shader-block graph on the CPU for one ray hit. EvaluateBlock starts a
 * depth-first recursion: Evaluate computes each input of a block into a local array, then Apply
 * switches on the block's type and fills the output from those inputs and the hit context. The
 * depth is passed down each call, while the evaluation count is shared through a reference across
 * the whole recursion, so one over-limit branch fails the entire call. InterpolateBinding blends
 * per-binding values of the hit fan triangle and also serves Apply for normals and vertex colors.
 */
#include "render/raytrace/shader_eval.h"

#include <cmath>

#include "core/color.h"
#include "render/geometry.h"
#include "render/material.h"
#include "render/raytrace/ray_math.h"
#include "render/shader/shader_block.h"
#include "render/texture.h"

namespace {

// Graphs are acyclic (SetInput refuses cycles), but a block may feed
// several others, and each use evaluates it again: diamonds of shared inputs
// take 2^n evaluations. The depth bounds the stack (a level takes about 1 KB,
// sanitized or not), the count of evaluations the work of one output.
constexpr u32 MaxGraphDepth = 256;
// Example: if each block takes the block below it as both inputs, the top is evaluated once, the
// next twice, then 4, 8 and so on. Thirteen such levels need 1 + 2 + ... + 4096 = 8191 evaluations
// and fail.
constexpr u32 MaxGraphEvaluations = 4096;

// Applies op to each channel separately, w included.
zVector Component4(const zVector& a, const zVector& b, f32 (*op)(f32, f32)) {
    return zVector(op(a.x, b.x), op(a.y, b.y), op(a.z, b.z), op(a.w, b.w));
}

// Any index above 2 reads w, so 3 and out-of-range codes alike give w.
f32 Channel(const zVector& v, u32 index) {
    switch (index) {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    default:
        return v.w;
    }
}

// Like Channel, any index above 2 writes w.
void SetChannel(zVector& v, u32 index, f32 value) {
    switch (index) {
    case 0:
        v.x = value;
        break;
    case 1:
        v.y = value;
        break;
    case 2:
        v.z = value;
        break;
    default:
        v.w = value;
        break;
    }
}

// Turns the view along the ray: rows are the view axes in world space.
zMatrix3 ViewRotation(const zVector& direction) {
    return zMatrix3::FromDirection(direction).Transpose();
}

// Transposes the 3x3 taken from the inverse world matrix, the inverse-transpose form used to carry
// normals.
zMatrix3 NormalMatrix(const zMatrix4& inverse) {
    return zMatrix3::FromMatrix4(inverse).Transpose();
}

f32 Wrap(f32 value) {
    f32 wrapped = std::fmod(value, 1.0f);
    if (wrapped < 0.0f) wrapped += 1.0f;
    return wrapped;
}

// The block's operation on its evaluated inputs; apart from the recursion,
// whose frames then hold only the inputs.
void Apply(const zShaderEvaluationOwner& owner, const zShaderHitContext& context, const zShaderBlock* block,
           const zShaderValue* in, zShaderValue& out) {
    // Both first operands are vectors, which every binary vector operation below requires.
    const bool vectors01 = in[0].kind == ShaderValueVector && in[1].kind == ShaderValueVector;
    // May be null; each geometry block checks it before reading.
    const zGeometry* geometry = context.geometry;

    switch (block->GetType()) {
    case ShaderBlockGeometryVertex:
        // The item-space hit point carried into world space by the item's world matrix.
        out.SetVector(context.localPoint.ApplyMatrix(context.world));
        break;
    case ShaderBlockGeometryNormal:
        if (geometry && geometry->GetBindingNormals())
            out.SetVector(InterpolateBinding(geometry->GetBindingNormals(), *geometry, context.polygon,
                                             context.fanTriangle, context.w0, context.w1, context.w2));
        break;
    case ShaderBlockGeometryUV: {
        const u32 channel = static_cast<const zGeometryUVShaderBlock*>(block)->GetChannel();
        const zVector2* uvs = geometry ? geometry->GetUVChannel(channel) : nullptr;
        if (!uvs) break;
        // The polygon's first binding is its offset in the geometry's binding array, and UVs are
        // stored per binding. Fan triangle k uses offsets first, first+k+1 and first+k+2. For
        // example, first 10 and k 1 give 10, 12 and 13. The output's z and w are zero.
        const u32 first = u32(geometry->GetPolygons()[context.polygon].bindings - geometry->GetBindings());
        const zVector2& a = uvs[first];
        const zVector2& b = uvs[first + context.fanTriangle + 1];
        const zVector2& c = uvs[first + context.fanTriangle + 2];
        out.SetVector(zVector(a.x * context.w0 + b.x * context.w1 + c.x * context.w2,
                              a.y * context.w0 + b.y * context.w1 + c.y * context.w2, 0.0f, 0.0f));
        break;
    }
    case ShaderBlockGeometryVertexColor:
        if (geometry && geometry->GetBindingColors())
            out.SetVector(InterpolateBinding(geometry->GetBindingColors(), *geometry, context.polygon,
                                             context.fanTriangle, context.w0, context.w1, context.w2));
        break;
    case ShaderBlockTexture:
        out.SetSampler(static_cast<const zTextureShaderBlock*>(block)->GetTexture());
        break;
    case ShaderBlockSampler2d:
        // A non-sampler input leaves out untouched. A null texture gives opaque black. The UV
        // comes from the x and y of input 1, each wrapped into [0, 1).
        if (in[0].kind != ShaderValueSampler) break;
        if (!in[0].sampler) {
            out.SetVector(zVector(0.0f, 0.0f, 0.0f, 1.0f));
        } else {
            const zColor color =
                zColor::FromRGBA32(in[0].sampler->SamplePacked(Wrap(in[1].vector.x), Wrap(in[1].vector.y)));
            out.SetVector(zVector(color.r, color.g, color.b, color.a));
        }
        break;
    case ShaderBlockConstant: {
        const auto* constant = static_cast<const zConstantShaderBlock*>(block);
        out.SetVector(zVector(constant->GetValue(0), constant->GetValue(1), constant->GetValue(2),
                              constant->GetValue(3)));
        break;
    }
    case ShaderBlockColor: {
        const auto* color = static_cast<const zColorShaderBlock*>(block);
        out.SetVector(
            zVector(color->GetValue(0), color->GetValue(1), color->GetValue(2), color->GetValue(3)));
        break;
    }
    case ShaderBlockMaterialParam: {
        const u32 param = static_cast<const zMaterialParamShaderBlock*>(block)->GetParam();
        const zMaterial* material = context.material;
        if (!material) break;
        // Indices below MaterialColorCount select a colour; 4 and 5 give glossiness and opacity as
        // scalars; any other index leaves out untouched.
        if (param < MaterialColorCount) {
            const f32* c = material->GetColor(param);
            out.SetVector(zVector(c[0], c[1], c[2], c[3]));
        } else if (param == 4) {
            out.SetScalar(material->GetGlossiness());
        } else if (param == 5) {
            out.SetScalar(material->GetOpacity());
        }
        break;
    }
    case ShaderBlockViewVector:
        out.SetVector(context.direction);
        break;
    case ShaderBlockNormalViewMatrix:
        out.SetMatrix3(zMatrix3::Multiply(ViewRotation(context.direction), NormalMatrix(context.inverse)));
        break;
    case ShaderBlockNormalMatrix:
        out.SetMatrix3(NormalMatrix(context.inverse));
        break;
    case ShaderBlockModelViewMatrix: {
        // The view is the rotation along the ray composed with a translation by minus the ray
        // origin, so the origin acts as the eye. Model-view then composes this view with the world
        // matrix.
        const zMatrix4 view = zMatrix4::Multiply(zMatrix4::FromMatrix3(ViewRotation(context.direction)),
                                                 zMatrix4::Translation(context.origin.MulReal(-1.0f)));
        out.SetMatrix4(zMatrix4::Multiply(view, context.world));
        break;
    }
    case ShaderBlockModelMatrix:
        out.SetMatrix4(context.world);
        break;
    case ShaderBlockMix:
        // Only x of input 2 is used as t, and the result is a*t + b*(1-t). So t = 1 gives the
        // first input, and t = 0.25 gives 0.25a + 0.75b.
        if (vectors01 && in[2].kind == ShaderValueVector) {
            const f32 t = in[2].vector.x;
            zVector a = in[0].vector, b = in[1].vector;
            out.SetVector(zVector(a.x * t + b.x * (1 - t), a.y * t + b.y * (1 - t), a.z * t + b.z * (1 - t),
                                  a.w * t + b.w * (1 - t)));
        }
        break;
    case ShaderBlockAdd:
        if (vectors01)
            out.SetVector(Component4(in[0].vector, in[1].vector, [](f32 a, f32 b) { return a + b; }));
        break;
    case ShaderBlockSub:
        if (vectors01)
            out.SetVector(Component4(in[0].vector, in[1].vector, [](f32 a, f32 b) { return a - b; }));
        break;
    case ShaderBlockDiv:
        if (vectors01)
            out.SetVector(Component4(in[0].vector, in[1].vector, [](f32 a, f32 b) { return a / b; }));
        break;
    case ShaderBlockMul: {
        // Vector and matrix operands are accepted in either order and give the same product. Any
        // other pairing, such as Matrix3 with Matrix4 or a sampler, leaves out untouched.
        const u32 a = in[0].kind, b = in[1].kind;
        if (a == ShaderValueVector && b == ShaderValueVector)
            out.SetVector(Component4(in[0].vector, in[1].vector, [](f32 x, f32 y) { return x * y; }));
        else if (a == ShaderValueMatrix3 && b == ShaderValueMatrix3)
            out.SetMatrix3(zMatrix3::Multiply(in[0].matrix3, in[1].matrix3));
        else if (a == ShaderValueMatrix4 && b == ShaderValueMatrix4)
            out.SetMatrix4(zMatrix4::Multiply(in[0].matrix4, in[1].matrix4));
        else if (a == ShaderValueVector && b == ShaderValueMatrix3)
            out.SetVector(in[0].vector.ApplyRotationMatrix(in[1].matrix3));
        else if (a == ShaderValueMatrix3 && b == ShaderValueVector)
            out.SetVector(in[1].vector.ApplyRotationMatrix(in[0].matrix3));
        else if (a == ShaderValueVector && b == ShaderValueMatrix4)
            out.SetVector(in[0].vector.ApplyMatrix(in[1].matrix4));
        else if (a == ShaderValueMatrix4 && b == ShaderValueVector)
            out.SetVector(in[1].vector.ApplyMatrix(in[0].matrix4));
        break;
    }
    case ShaderBlockDot:
        if (vectors01) {
            const zVector& a = in[0].vector;
            const zVector& b = in[1].vector;
            // Only xyz take part, and w is ignored. The scalar lands in x.
            out.SetScalar(a.x * b.x + a.y * b.y + a.z * b.z);
        }
        break;
    case ShaderBlockCross:
        if (vectors01) out.SetVector(in[0].vector.Cross(in[1].vector));
        break;
    case ShaderBlockClamp:
        if (vectors01 && in[2].kind == ShaderValueVector) {
            zVector v = in[0].vector;
            for (u32 i = 0; i < 4; ++i) {
                f32 c = Channel(v, i);
                const f32 lo = Channel(in[1].vector, i), hi = Channel(in[2].vector, i);
                // Input 1 is the lower bound and input 2 the upper bound, per channel. For
                // example, c = 5, lo = 0 and hi = 1 give 1. The low bound is tested first.
                c = c < lo ? lo : (c > hi ? hi : c);
                SetChannel(v, i, c);
            }
            out.SetVector(v);
        }
        break;
    case ShaderBlockNormalize:
        if (in[0].kind == ShaderValueVector) {
            zVector n = in[0].vector.Normalize();
            // Only xyz are normalized, and the input's w is restored afterwards.
            n.w = in[0].vector.w;
            out.SetVector(n);
        }
        break;
    case ShaderBlockSwizzle: {
        const auto* swizzle = static_cast<const zSwizzleShaderBlock*>(block);
        // Defaults to (0,0,0,1). Component codes outside SwizzleX..SwizzleW keep the default
        // channel. An unset input reads as zeros, because zShaderValue's vector starts at zero.
        zVector v(0.0f, 0.0f, 0.0f, 1.0f);
        for (u32 i = 0; i < 4; ++i) {
            const u32 code = swizzle->GetComponent(i);
            if (code >= SwizzleX && code <= SwizzleW)
                SetChannel(v, i, Channel(in[0].vector, code - SwizzleX));
        }
        out.SetVector(v);
        break;
    }
    case ShaderBlockBuild: {
        const auto* build = static_cast<const zBuildShaderBlock*>(block);
        zVector v(0.0f, 0.0f, 0.0f, 0.0f);
        for (u32 i = 0; i < 4; ++i) {
            const u32 code = build->GetComponent(i);
            f32 value = code == BuildOne ? 1.0f : 0.0f;
            // Output channel i reads component code - BuildX of input i. BuildOne gives 1, and any
            // other code gives 0.
            if (code >= BuildX && code <= BuildW) value = Channel(in[i].vector, code - BuildX);
            SetChannel(v, i, value);
        }
        out.SetVector(v);
        break;
    }
    case ShaderBlockSinus:
        // Trigonometry and Pow read only x. An unset input is zero, so Sinus then gives 0 and
        // Cosinus gives 1.
        out.SetScalar(std::sin(in[0].vector.x));
        break;
    case ShaderBlockCosinus:
        out.SetScalar(std::cos(in[0].vector.x));
        break;
    case ShaderBlockPow:
        out.SetScalar(std::pow(in[0].vector.x, in[1].vector.x));
        break;
    case ShaderBlockAbs:
        if (in[0].kind == ShaderValueVector) {
            const zVector& v = in[0].vector;
            out.SetVector(zVector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)));
        }
        break;
    case ShaderBlockUnpackColorToVector: {
        const zVector& v = in[0].vector;
        // Maps x and y from [0, 1] to [-1, 1], so 0.75 becomes 0.5. z passes through and w is set
        // to 1. Pack below is the inverse: 0.5 becomes 0.75.
        out.SetVector(zVector((v.x - 0.5f) * 2.0f, (v.y - 0.5f) * 2.0f, v.z, 1.0f));
        break;
    }
    case ShaderBlockPackVectorToColor: {
        const zVector& v = in[0].vector;
        out.SetVector(zVector((v.x + 1.0f) * 0.5f, (v.y + 1.0f) * 0.5f, v.z, 1.0f));
        break;
    }
    case ShaderBlockClock:
        // Ticks are 100-microsecond units, so dividing by 10000 gives seconds: 25000 ticks give
        // 2.5. The division runs in f64 before narrowing.
        out.SetScalar(f32(f64(owner.GetClockTicks()) / 10000.0));
        break;
    default: // skinning, tangent frame, render buffer, screen UV, viewport
        break;
    }
}

// A null input returns true without writing out, so that input stays kind none. On failure Apply
// is never reached, and the failure returns straight up through every caller.
bool Evaluate(const zShaderEvaluationOwner& owner, const zShaderHitContext& context,
              const zShaderBlock* block, zShaderValue& out, u32 depth, u32& evaluations) {
    if (!block) return true;
    // With the counter shared, the 4097th evaluation anywhere in the graph fails. When the depth
    // test fails first, the counter is not incremented.
    if (depth >= MaxGraphDepth || ++evaluations > MaxGraphEvaluations) return false;
    // Fresh on each call, every slot is kind none. Slots past inputCount stay none, so a one-input
    // block reading in[1] sees none.
    zShaderValue in[zShaderBlock::MaxInputs];
    const u32 inputCount = block->GetInputCount();
    // Inputs beyond MaxInputs are ignored.
    for (u32 i = 0; i < inputCount && i < zShaderBlock::MaxInputs; ++i)
        if (!Evaluate(owner, context, block->GetInput(i), in[i], depth + 1, evaluations)) return false;
    Apply(owner, context, block, in, out);
    return true;
}

} // namespace

zVector InterpolateBinding(const zVector* values, const zGeometry& geometry, u32 polygon, u32 fanTriangle,
                           f32 w0, f32 w1, f32 w2) {
    // The pointer difference gives the index of the polygon's first binding. Vertex 0 of the fan
    // is shared, and triangle k adds vertices k+1 and k+2.
    const u32 first = u32(geometry.GetPolygons()[polygon].bindings - geometry.GetBindings());
    const zVector& a = values[first];
    const zVector& b = values[first + fanTriangle + 1];
    const zVector& c = values[first + fanTriangle + 2];
    return zVector(a.x * w0 + b.x * w1 + c.x * w2, a.y * w0 + b.y * w1 + c.y * w2,
                   a.z * w0 + b.z * w1 + c.z * w2, a.w * w0 + b.w * w1 + c.w * w2);
}

bool EvaluateBlock(const zShaderEvaluationOwner& owner, const zShaderHitContext& context,
                   const zShaderBlock* block, zShaderValue& out) {
    // The counter starts at zero on each top-level call, so every hit gets the full budget.
    u32 evaluations = 0;
    return Evaluate(owner, context, block, out, 0, evaluations);
}
