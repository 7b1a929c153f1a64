// The post-process chain: the effects a camera's registry asks for, in one
// fixed order, each reading one of the two full-size buffers ("compose_map",
// "attr3_map") and writing the other; then the present. The blurs, bloom,
// depth of field and motion blur work through the half-size fx targets;
// bloom and depth of field, smooth, blur in their lower left quarter (a
// quarter of the full size), scissored, with reads stopped at its edge.
//
// Every core post-process program takes its texture coordinates from
// gl_FragCoord x "inverse_buffer_size" x "framebuffer_fx_scaler" (the
// scaler being 2 when it writes a half-size target), so the quads only have
// to cover the viewport.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "core/random.h"
#include "markup/meta_tag.h"
#include "markup/registry.h"
#include "render/gl/gl_renderer_data.h"
#include "render/texture.h"

namespace {

using PostPass = bool (zGL3Renderer::*)(zTexture*, zTexture*);

// The effects in the order they run, by the camera's child name.
const struct {
    // The name is looked up as a child of the camera's "PostProcess;" entry.
    const char* name;
    // An effect returns true when it wrote into destination, so the chain swaps buffers. It
    // returns false when the result stays in source or nothing was drawn.
    PostPass pass;
} PostEffects[] = {
    {"MotionBlur", &zGL3Renderer::PostMotionBlur},
    {"Dof", &zGL3Renderer::PostDepthOfField},
    {"RadialBlur", &zGL3Renderer::PostRadialBlur},
    {"Bloom", &zGL3Renderer::PostBloom},
    {"ChromDisp", &zGL3Renderer::PostChromaticDispersion},
    {"HueSaturation", &zGL3Renderer::PostHueSaturation},
    {"Sharpen", &zGL3Renderer::PostSharpen},
    {"GaussianBlur", &zGL3Renderer::PostGaussianBlur},
    {"Noise", &zGL3Renderer::PostNoise},
};

// Searches a tag's direct children for a name and returns the first match. A null tag gives null.
const zMetaTag* FindChild(const zMetaTag* tag, const char* name) {
    if (!tag) return nullptr;
    zLinkedListIterator iterator{};
    for (const zMetaTag* child = tag->GetNextChild(iterator); child; child = tag->GetNextChild(iterator))
        if (child->GetName() == name) return child;
    return nullptr;
}

} // namespace

// Settings come from the current view's registry. Without a view, every camera lookup falls back
// to its default.
zRegistry* zGL3Renderer::CameraRegistry() const {
    zRenderViewItem* view = GetViewItem();
    return view ? view->GetViewRegistry() : nullptr;
}

f32 zGL3Renderer::CameraFloat(const char* key, f32 defaultValue) const {
    const zRegistry* settings = CameraRegistry();
    return settings ? settings->GetFloat(key, defaultValue) : defaultValue;
}

bool zGL3Renderer::IsEffectExcluded(const char* name) {
    // Exclusions live in the global registry, not the camera's. Only a child holding a boolean
    // true excludes an effect; a missing child, another value type or a failed read leaves the
    // effect enabled.
    const zMetaTag* exclusion = FindChild(GetRegistry().GetKey("PostProcess:Exclusion;"), name);
    if (!exclusion || exclusion->GetValue().GetType() != VariantBool) return false;
    bool excluded = false;
    return exclusion->GetValue().GetBool(excluded) && excluded;
}

void zGL3Renderer::GetDisplayBufferRatio(f32& rx, f32& ry) const {
    const f32 width = f32(m_viewport[2]) * m_supersample;
    const f32 height = f32(m_viewport[3]) * m_supersample;
    // Each ratio is target size over supersampled viewport size. For example, a 2048-wide target
    // with a 1600-pixel viewport at supersample 1 gives rx = 1.28. A zero-sized viewport gives 1.
    rx = width > 0.0f ? m_targetWidth / width : 1.0f;
    ry = height > 0.0f ? m_targetHeight / height : 1.0f;
}

zGL3Shader* zGL3Renderer::UsePostShader(const char* name, f32 fxScaler) {
    // Library programs are looked up by name on each call. A missing one is logged, and callers
    // that check the result skip their effect.
    zGL3Shader* shader = FindLibraryShader(name);
    if (!shader) {
        GetLog() << "[!] Post-process shader '" << name << "' is missing: the effect is skipped.\n";
        return nullptr;
    }
    const GLhandleARB program = shader->GetProgram();
    UseProgram(program);
    f32 rx = 1.0f, ry = 1.0f;
    GetDisplayBufferRatio(rx, ry);
    const f32 width = f32(m_viewport[2]) * m_supersample;
    const f32 height = f32(m_viewport[3]) * m_supersample;
    // These four uniforms are shared by the post programs, and SetUniform ignores any that a
    // program does not declare.
    SetUniform(program, "inverse_buffer_size", m_targetReciprocals[0], m_targetReciprocals[1]);
    SetUniform(program, "display_buffer_ratio", rx, ry);
    SetUniform(program, "framebuffer_fx_scaler", fxScaler);
    SetUniform(program, "inverse_display_size", width > 0.0f ? 1.0f / width : 1.0f,
               height > 0.0f ? 1.0f / height : 1.0f);
    return shader;
}

void zGL3Renderer::SetUniform(GLhandleARB program, const char* name, f32 x) {
    // The location is looked up on every call. A result of −1, for a uniform the program does not
    // declare or use, makes the call do nothing.
    const GLint location = m_gl.glGetUniformLocationARB(program, name);
    if (location != -1) m_gl.glUniform1fARB(location, x);
}

void zGL3Renderer::SetUniform(GLhandleARB program, const char* name, f32 x, f32 y) {
    const GLint location = m_gl.glGetUniformLocationARB(program, name);
    if (location != -1) m_gl.glUniform2fARB(location, x, y);
}

void zGL3Renderer::DrawBufferQuad() {
    f32 rx = 1.0f, ry = 1.0f;
    GetDisplayBufferRatio(rx, ry);
    DrawFullScreenQuad(true, 1.0f, 1.0f, rx, ry);
}

void zGL3Renderer::RenderPostProcesses() {
    // The bind is skipped when the framebuffer-object entry point is absent.
    if (m_gl.glBindFramebufferEXT) m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_outputFBO);
    SetSupersampledViewport();
    // Blending is off, so each effect overwrites its destination. Effects that blend turn it on
    // and off themselves.
    m_gl.glDisable(zgl::Blend);
    // The two full-size buffers alternate, and source always holds the latest picture.
    zTexture* source = m_targets[TargetCompose].Get();
    zTexture* destination = m_targets[TargetAttr3].Get();
    const zRegistry* settings = CameraRegistry();
    const zMetaTag* wanted = settings ? settings->GetKey("PostProcess;") : nullptr;
    for (const auto& effect : PostEffects) {
        // An effect runs only when the camera lists it under "PostProcess;" and no global
        // exclusion turns it off.
        if (!wanted || !FindChild(wanted, effect.name) || IsEffectExcluded(effect.name)) continue;
        if ((this->*effect.pass)(source, destination)) {
            zTexture* swap = source;
            source = destination;
            destination = swap;
        }
    }
    // Presents from source, whichever buffer that now is.
    PresentFrom(source, destination);
    m_gl.glDisable(zgl::Blend);
    UseProgram(0);
    ResetUnits(0);
}

// The inline effects: one program, the source on unit 0, one quad into the
// destination.
bool zGL3Renderer::DrawInlineEffect(zGL3Shader* shader, const char* sourceName, zTexture* source,
                                    zTexture* destination) {
    // Expects UsePostShader to have made the program current. It always returns true, because its
    // quad fills destination.
    const GLhandleARB program = shader->GetProgram();
    BindSampler(program, sourceName, 0, source);
    // The output framebuffer is bound again before the target is set, so the quad lands in
    // destination whatever framebuffer was bound before.
    if (m_gl.glBindFramebufferEXT) m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_outputFBO);
    SetTargetTexture(destination);
    DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    ResetUnits(0);
    UseProgram(0);
    return true;
}

bool zGL3Renderer::PostRadialBlur(zTexture* source, zTexture* destination) {
    const f32 strength = CameraFloat("PostProcess:RadialBlur:Strength;", 0.25f);
    // A zero strength skips the effect, and the buffers are not swapped.
    if (strength == 0.0f) return false;
    const f32 centreX = CameraFloat("PostProcess:RadialBlur:CenterX;", 0.5f);
    const f32 centreY = CameraFloat("PostProcess:RadialBlur:CenterY;", 0.5f);
    zGL3Shader* shader = UsePostShader("core::radial_blur", 1.0f);
    if (!shader) return false;
    const GLhandleARB program = shader->GetProgram();
    f32 rx = 1.0f, ry = 1.0f;
    GetDisplayBufferRatio(rx, ry);
    // The centre is given as a fraction of the viewport and divided by the ratio. For example, 0.5
    // with rx = 1.28 becomes about 0.39.
    SetUniform(program, "center", centreX / rx, centreY / ry);
    // The strength is scaled by a tenth, so the default 0.25 reaches the program as 0.025.
    SetUniform(program, "strength", strength * 0.1f);
    BindSampler(program, "noise_texture", 1, m_noiseTexture.Get());
    return DrawInlineEffect(shader, "source", source, destination);
}

bool zGL3Renderer::PostChromaticDispersion(zTexture* source, zTexture* destination) {
    const f32 width = CameraFloat("PostProcess:ChromDisp:Width;", 2.0f);
    if (width == 0.0f) return false;
    zGL3Shader* shader = UsePostShader("core::chromatic_dispersion", 1.0f);
    if (!shader) return false;
    SetUniform(shader->GetProgram(), "width", width);
    return DrawInlineEffect(shader, "compose_alpha", source, destination);
}

bool zGL3Renderer::PostHueSaturation(zTexture* source, zTexture* destination) {
    const f32 factors[3] = {CameraFloat("PostProcess:HueSaturation:H;", 1.0f),
                            CameraFloat("PostProcess:HueSaturation:S;", 1.0f),
                            CameraFloat("PostProcess:HueSaturation:L;", 1.0f)};
    bool changes = false;
    for (f32 factor : factors)
        if (std::fabs(factor - 1.0f) >= 0.000001f) changes = true;
    if (!changes) return false;
    zGL3Shader* shader = UsePostShader("core::hsl", 1.0f);
    if (!shader) return false;
    const GLhandleARB program = shader->GetProgram();
    SetUniform(program, "H", factors[0]);
    SetUniform(program, "S", factors[1]);
    SetUniform(program, "L", factors[2]);
    return DrawInlineEffect(shader, "compose_alpha", source, destination);
}

bool zGL3Renderer::PostSharpen(zTexture* source, zTexture* destination) {
    const f32 strength = CameraFloat("PostProcess:Sharpen:Strength;", 1.0f);
    if (strength == 0.0f) return false;
    zGL3Shader* shader = UsePostShader("core::sharpen", 1.0f);
    if (!shader) return false;
    SetUniform(shader->GetProgram(), "strength", strength);
    return DrawInlineEffect(shader, "source", source, destination);
}

bool zGL3Renderer::PostNoise(zTexture* source, zTexture* destination) {
    const f32 strength = CameraFloat("PostProcess:Noise:Strength;", 0.25f);
    if (strength == 0.0f) return false;
    const f32 monochromatic = CameraFloat("PostProcess:Noise:Monochromatic;", 0.0f);
    const f32 lumaBias = CameraFloat("PostProcess:Noise:LumaBias;", 0.5f);
    zGL3Shader* shader = UsePostShader("core::noise", 1.0f);
    if (!shader) return false;
    const GLhandleARB program = shader->GetProgram();
    SetUniform(program, "strength", strength);
    SetUniform(program, "monochromatic", monochromatic);
    SetUniform(program, "luma_bias", lumaBias);
    // Two fresh draws a frame, a before b.
    const f32 randomA = RandFloat(1.0f);
    const f32 randomB = RandFloat(1.0f);
    SetUniform(program, "random_a", randomA);
    SetUniform(program, "random_b", randomB);
    BindSampler(program, "noise_texture", 1, m_noiseTexture.Get());
    return DrawInlineEffect(shader, "source", source, destination);
}

// The multi-step effects.

void zGL3Renderer::RenderToTarget(zTexture* texture, f32 scale, zGL3Shader* shader, zTexture* target) {
    // Without a given target, the first fx target is written.
    SetTargetTexture(target ? target : m_targets[TargetFx0].Get());
    BindUnit(0, texture);
    f32 rx = 1.0f, ry = 1.0f;
    GetDisplayBufferRatio(rx, ry);
    // With no program, a fixed-function quad copies the texture, with coordinates scaled by scale
    // over the ratio.
    if (!shader) {
        UseProgram(0);
        DrawFullScreenQuad(true, scale / rx, scale / ry, 1.0f, 1.0f);
    } else {
        const GLhandleARB program = shader->GetProgram();
        UseProgram(program);
        SetUniform(program, "inverse_buffer_size", m_targetReciprocals[0], m_targetReciprocals[1]);
        // Here the fx scaler is the fx divisor, whatever scale is passed.
        SetUniform(program, "framebuffer_fx_scaler", f32(m_fxDivisor));
        const GLint location = m_gl.glGetUniformLocationARB(program, "source");
        // Points the sampler at unit 0, where the texture was bound above.
        if (location != -1) m_gl.glUniform1iARB(location, 0);
        DrawFullScreenQuad(true, scale / rx, scale / ry, rx, ry);
    }
    UseProgram(0);
}

// A Gaussian whose deviation is half the radius, read through linear
// filtering: each tap weighs a pair of neighbouring texels at the point
// between them that splits its weight, and the pairs reach two and a half
// deviations (past 64 pairs the texels are read farther apart). The weights
// are the same for every pixel: they are made here once a step.
void zGL3Renderer::SetGaussianTaps(GLhandleARB program, f32 blurSize, f32 pixelScale, const f32* uvLimit) {
    // Worked example: a deviation of 6 texels gives reach 15, spacing 1 and s = 1/72. Pairs start
    // at texels 1, 3, …, 15, giving 8 pairs. The first pair has a ≈ 0.986 and b ≈ 0.946, so its
    // tap sits at 1 + 0.946/1.932 ≈ 1.49 texels.
    constexpr u32 MaximumPairs = 64;
    // uv_limit defaults to (1, 1) when no limit is passed.
    SetUniform(program, "uv_limit", uvLimit ? uvLimit[0] : 1.0f, uvLimit ? uvLimit[1] : 1.0f);
    // The deviation is in texels of the target being written: half of blurSize times the viewport
    // height, divided by the pixel scale. The 0.0001 floor keeps the division below from being by
    // zero.
    const double deviation = std::max(double(blurSize) * ViewportPixels(1) * 0.5 / pixelScale, 0.0001);
    const double reach = std::ceil(deviation * 2.5);
    // Spacing stays 1 until the reach needs more than 64 pairs, that is, beyond 128 texels. For
    // example, a reach of 256 gives spacing 2.
    const double spacing = std::max(reach / (2.0 * MaximumPairs), 1.0);
    // The weight of texel n is exp(-n^2 s), s = spacing^2 / (2 deviation^2).
    const double s = spacing * spacing * 0.5 / (deviation * deviation);
    // total starts at 1 for the centre texel, and each pair adds its weight twice, once per side.
    // Dividing everything by total makes the weights sum to 1.
    double offsets[MaximumPairs], weights[MaximumPairs], total = 1.0;
    u32 pairs = 0;
    for (; pairs < MaximumPairs; ++pairs) {
        const double first = double(2 * pairs + 1);
        if (first * spacing > reach) break;
        // A blur size of 0 gives deviation 0.0001 and s = 5e7, so a and b underflow to 0 and no
        // pair is made. The centre weight is then 1, making the step a plain copy.
        const double a = std::exp(-first * first * s), b = std::exp(-(first + 1.0) * (first + 1.0) * s);
        // A deviation far below a texel: the centre alone.
        if (!(a + b > 0.0)) break;
        // The tap sits between texels first and first + 1, nearer the heavier one, so that linear
        // filtering at that point weighs them a and b.
        offsets[pairs] = (first + b / (a + b)) * spacing;
        weights[pairs] = a + b;
        total += 2.0 * (a + b);
    }
    SetUniform(program, "centre_weight", f32(1.0 / total));
    // The pair count is passed as a float, and the programs read taps[0] up to taps[count − 1].
    SetUniform(program, "tap_count", f32(pairs));
    char name[16];
    for (u32 pair = 0; pair < pairs; ++pair) {
        std::snprintf(name, sizeof name, "taps[%u]", pair);
        SetUniform(program, name, f32(offsets[pair]), f32(weights[pair] / total));
    }
}

bool zGL3Renderer::BlurStep(const char* name, zTexture* input, zTexture* output, f32 blurSize, f32 fxScaler,
                            f32 pixelScale, const f32* uvLimit) {
    zGL3Shader* shader = UsePostShader(name, fxScaler);
    if (!shader) return false;
    // A pixel scale of zero or less makes the fx scaler set the tap scale too. The method returns
    // false only when the program is missing, and then nothing is drawn.
    SetGaussianTaps(shader->GetProgram(), blurSize, pixelScale > 0.0f ? pixelScale : fxScaler, uvLimit);
    BindSampler(shader->GetProgram(), "source", 0, input);
    SetTargetTexture(output);
    DrawBufferQuad();
    UseProgram(0);
    return true;
}

f32 zGL3Renderer::ViewportPixels(u32 axis) const {
    // Gives the supersampled viewport size along axis 0 (width) or axis 1 (height), or 1 when it
    // is empty, so callers can divide by it.
    const f32 size = f32(m_viewport[2 + axis]) * m_supersample;
    return size > 0.0f ? size : 1.0f;
}

bool zGL3Renderer::PostGaussianBlur(zTexture* source, zTexture* destination) {
    const f32 radius = CameraFloat("PostProcess:GaussianBlur:Radius", 12.0f);
    // A radius of 0.01 pixels or less skips the effect.
    if (radius <= 0.01f) return false;
    const f32 size = radius / ViewportPixels(1);
    // The blur reads texel pairs through linear filtering; the chain's
    // buffers are read texel for texel everywhere else.
    SetTargetFilters(source, zgl::Linear);
    SetTargetFilters(destination, zgl::Linear);
    // The horizontal step writes into destination and the vertical step writes back into source.
    // The result therefore stays in source, and false keeps the chain from swapping. A failed
    // horizontal step skips the vertical one.
    if (BlurStep("core::h_gaussian_blur", source, destination, size, 1.0f))
        BlurStep("core::v_gaussian_blur", destination, source, size, 1.0f);
    ResetUnits(0);
    SetTargetFilters(source, zgl::Nearest);
    SetTargetFilters(destination, zgl::Nearest);
    return false;
}

bool zGL3Renderer::PostBloom(zTexture* source, zTexture* destination) {
    const f32 strength = CameraFloat("PostProcess:Bloom:Strength", 1.0f);
    if (strength == 0.0f) return false;
    // d is the fx divisor, the reduced scale at which the bright pass and the later fx steps draw.
    const f32 d = f32(m_fxDivisor);
    zTexture* hdr = m_targets[TargetHdr].Get();
    zTexture* fx0 = m_targets[TargetFx0].Get();
    zTexture* fx1 = m_targets[TargetFx1].Get();
    zTexture* fx2 = m_targets[TargetFx2].Get();
    // The bright program is made current now. The tone program is only checked for here and is
    // made current at the end.
    zGL3Shader* bright = UsePostShader("core::hdr_no_ldr", d);
    zGL3Shader* tone = FindLibraryShader("core::tone_mapping");
    if (!bright || !tone) {
        if (!tone)
            GetLog() << "[!] Post-process shader 'core::tone_mapping' is missing: the effect is skipped.\n";
        UseProgram(0);
        return false;
    }
    SetUniform(bright->GetProgram(), "strength", strength);
    SetUniform(bright->GetProgram(), "exponent", CameraFloat("PostProcess:Bloom:Exponent", 4.0f));
    SetUniform(bright->GetProgram(), "threshold", CameraFloat("PostProcess:Bloom:Threshold", 0.95f));
    // The bright pass reads source and writes the hdr target at the reduced scale.
    RenderToTarget(source, d, bright, hdr);

    const f32 radius = CameraFloat("PostProcess:Bloom:Radius", 12.0f);
    const zRegistry* settings = CameraRegistry();
    // Streaks replace the Gaussian blur: with streaks on, no blur step runs, and the streak passes
    // read the unblurred hdr target.
    const bool streaks = settings && settings->GetBool("PostProcess:Bloom:Streak:Enabled", false);
    zTexture* bloom = hdr;
    // Where the bloom lies in its target: its scale and its last texel's centre.
    f32 bloomScale = 1.0f, bloomLimit[2] = {1.0f, 1.0f};
    if (radius > 0.01f && !streaks) {
        // The blur is smooth: it runs at a quarter of the size, in the lower
        // left quarter of fx1 and fx2, first a copy of the bright pass
        // averaged through linear filtering, and the tone mapping reads it
        // back through linear filtering. The steps are as the settings were
        // tuned: the horizontal one by the height, the vertical one by the width.
        const f32 quarter = 2.0f * d;
        const i32 width = i32(std::ceil(ViewportPixels(0) / quarter));
        const i32 height = i32(std::ceil(ViewportPixels(1) / quarter));
        // The limit is the coordinate the fx programs compute for the last pixel of the scissored
        // quarter. For example, a 1920-pixel-wide viewport with d = 2 gives width ceil(1920/4) =
        // 480 and a limit of 479.5 × 2 × m_targetReciprocals[0].
        bloomLimit[0] = (f32(width) - 0.5f) * d * m_targetReciprocals[0];
        bloomLimit[1] = (f32(height) - 0.5f) * d * m_targetReciprocals[1];
        m_gl.glScissor(0, 0, width, height);
        // A blur size of 0 yields no taps (see SetGaussianTaps), so this step is the copy.
        BlurStep("core::h_gaussian_blur", hdr, fx1, 0.0f, quarter);
        // Worked example: radius 12 on a 1080-pixel-high viewport with d = 2 gives a deviation of
        // 12 × 0.5 / 4 = 1.5 quarter-size texels, a reach of 4 and 2 pairs.
        BlurStep("core::h_gaussian_blur", fx1, fx2, radius / ViewportPixels(1), d, quarter, bloomLimit);
        BlurStep("core::v_gaussian_blur", fx2, fx1, radius / ViewportPixels(0), d, quarter, bloomLimit);
        SetSupersampledViewport();
        bloom = fx1;
        // Tells the tone mapping that this bloom lies at half the scale of the other fx results.
        bloomScale = 0.5f;
    } else if (radius > 0.01f) {
        // At full fx scale, the horizontal step goes into fx1 and the vertical step back into hdr,
        // so bloom stays hdr.
        BlurStep("core::h_gaussian_blur", hdr, fx1, radius / ViewportPixels(1), d);
        BlurStep("core::v_gaussian_blur", fx1, hdr, radius / ViewportPixels(0), d);
    }

    if (streaks) {
        const f32 angle = CameraFloat("PostProcess:Bloom:Streak:Angle", 0.785398f);
        const f32 attenuation = CameraFloat("PostProcess:Bloom:Streak:Attenuation", 0.9f);
        // Four steps, each reading the previous one's output.
        auto streak = [&](f32 x, f32 y, zTexture* first, zTexture* second) {
            zGL3Shader* shader = UsePostShader("core::light_streak", d);
            if (!shader) return false;
            const GLhandleARB program = shader->GetProgram();
            BindSampler(program, "source", 0, hdr);
            SetUniform(program, "streak_direction", x, y);
            SetUniform(program, "streak_attenuation", attenuation);
            // The steps alternate between first and second. After each draw its output is bound to
            // unit 0 so the next step reads it, and the fourth step ends in second.
            zTexture* steps[4] = {first, second, first, second};
            for (u32 step = 0; step < 4; ++step) {
                SetUniform(program, "pass", f32(step));
                SetTargetTexture(steps[step]);
                DrawBufferQuad();
                BindUnit(0, steps[step]);
            }
            UseProgram(0);
            return true;
        };
        // The first streak runs along (cos, sin) of the angle in radians and ends in fx1. If its
        // program is missing, bloom stays the hdr target and no cross is drawn. settings is
        // non-null here because streaks were read from it.
        if (streak(std::cos(angle), std::sin(angle), fx0, fx1)) bloom = fx1;
        // The cross's second streak runs perpendicular, along (−sin, cos), and ends in fx2. fx1 is
        // then added onto fx2 with One, One blending, so fx2 holds both streaks.
        if (bloom == fx1 && settings->GetBool("PostProcess:Bloom:Streak:CrossShaped", false) &&
            streak(-std::sin(angle), std::cos(angle), fx0, fx2)) {
            m_gl.glEnable(zgl::Blend);
            m_gl.glBlendFunc(zgl::One, zgl::One);
            f32 rx = 1.0f, ry = 1.0f;
            GetDisplayBufferRatio(rx, ry);
            BindUnit(0, fx1);
            SetTargetTexture(fx2);
            DrawFullScreenQuad(true, d, d, rx, ry);
            m_gl.glDisable(zgl::Blend);
            bloom = fx2;
        }
        ResetUnits(0);
    }

    // The tone program was found above, so it is present here. It combines source and bloom into
    // destination, and the chain swaps.
    zGL3Shader* shader = UsePostShader("core::tone_mapping", d);
    const GLhandleARB program = shader->GetProgram();
    SetUniform(program, "strength", strength);
    SetUniform(program, "bloom_scale", bloomScale);
    SetUniform(program, "bloom_limit", bloomLimit[0], bloomLimit[1]);
    SetTargetTexture(destination);
    BindSampler(program, "source", 0, source);
    BindSampler(program, "bloom", 1, bloom);
    DrawBufferQuad();
    UseProgram(0);
    ResetUnits(0);
    return true;
}

bool zGL3Renderer::PostDepthOfField(zTexture* source, zTexture* destination) {
    // Both values default to 0, so the effect runs only when the camera sets both to non-zero
    // values.
    const f32 fStop = CameraFloat("PostProcess:Dof:FStop", 0.0f);
    const f32 focalDistance = CameraFloat("PostProcess:Dof:FDist", 0.0f);
    if (fStop == 0.0f || focalDistance == 0.0f) return false;
    const f32 d = f32(m_fxDivisor);
    zTexture* depth = m_targets[TargetAttr0].Get();
    zTexture* fx0 = m_targets[TargetFx0].Get();
    zTexture* fx1 = m_targets[TargetFx1].Get();
    // The fast path is chosen by the global registry and is on by default.
    if (GetRegistry().GetBool("PostProcess:Dof:Fast", true)) {
        if (!FindLibraryShader("core::h_dof") || !FindLibraryShader("core::v_dof")) {
            GetLog() << "[!] Post-process shader 'core::h_dof' or 'core::v_dof' is missing: the effect is "
                        "skipped.\n";
            return false;
        }
        // The blur is smooth: it runs at a quarter of the size, in the lower
        // left quarter of fx0 and fx1 and one texel past it (which the
        // blend's linear filtering reads at the edges), on a copy of the
        // picture averaged through linear filtering.
        const f32 quarter = 2.0f * d;
        // Worked example: a 1920 × 1080 viewport with d = 2 gives 481 × 271 scissored pixels.
        const i32 width = i32(std::ceil(ViewportPixels(0) / quarter)) + 1;
        const i32 height = i32(std::ceil(ViewportPixels(1) / quarter)) + 1;
        const f32 limit[2] = {(f32(width) - 0.5f) * d * m_targetReciprocals[0],
                              (f32(height) - 0.5f) * d * m_targetReciprocals[1]};
        m_gl.glScissor(0, 0, width, height);
        // Source uses linear filtering only for the copy, then returns to nearest as the chain
        // expects.
        SetTargetFilters(source, zgl::Linear);
        BlurStep("core::h_gaussian_blur", source, fx0, 0.0f, quarter);
        SetTargetFilters(source, zgl::Nearest);
        const struct {
            const char* name;
            zTexture* input;
            zTexture* output;
        } steps[] = {{"core::h_dof", fx0, fx1}, {"core::v_dof", fx1, fx0}};
        for (const auto& step : steps) {
            zGL3Shader* shader = UsePostShader(step.name, d);
            const GLhandleARB program = shader->GetProgram();
            // The blur size is fixed at 32, and depth_scale is quarter over d, which is 2.
            SetUniform(program, "blur_size", 32.0f);
            SetUniform(program, "f_stop", fStop);
            SetUniform(program, "focal_distance", focalDistance);
            SetUniform(program, "depth_scale", quarter / d);
            SetUniform(program, "uv_limit", limit[0], limit[1]);
            BindSampler(program, "source", 0, step.input);
            BindSampler(program, "nrm_dpth", 1, depth);
            SetTargetTexture(step.output);
            DrawBufferQuad();
        }
        ResetUnits(1);
        SetSupersampledViewport();
        SetTargetTexture(source);
        UseProgram(0);
        BindUnit(0, fx0);
        m_gl.glPushAttrib(zgl::ColorBufferBit);
        // The blurred picture's alpha weighs the sharp one already there;
        // where it is 1 (in focus) the sharp one stays, and the alpha test
        // skips the pixel.
        m_gl.glEnable(zgl::Blend);
        // The result is blurred × (1 − a) + sharp × a, so an alpha of 0.25 keeps a quarter of the
        // sharp picture and three quarters of the blur. The colour mask leaves the buffer's own
        // alpha untouched.
        m_gl.glBlendFunc(zgl::OneMinusSrcAlpha, zgl::SrcAlpha);
        m_gl.glColorMask(1, 1, 1, 0);
        m_gl.glEnable(zgl::AlphaTest);
        m_gl.glAlphaFunc(zgl::Less, 1.0f);
        f32 rx = 1.0f, ry = 1.0f;
        GetDisplayBufferRatio(rx, ry);
        DrawFullScreenQuad(true, d / quarter, d / quarter, rx, ry);
        m_gl.glPopAttrib();
        ResetUnits(0);
        // The blend wrote into source, so the chain does not swap.
        return false;
    }
    // All three programs are checked before any draw, so a missing one leaves both buffers
    // untouched.
    const char* const names[3] = {"core::dof_radius", "core::dof_spread", "core::dof_blur"};
    for (const char* name : names) {
        if (FindLibraryShader(name)) continue;
        GetLog() << "[!] Post-process shader '" << name << "' is missing: the effect is skipped.\n";
        return false;
    }
    // The velocity target holds the per-pixel radius here. Motion blur, which reads that target,
    // runs before this effect in PostEffects.
    zTexture* coc = m_targets[TargetVelocity].Get();
    const f32 vpW = ViewportPixels(0), vpH = ViewportPixels(1);
    zGL3Shader* shader = UsePostShader(names[0], d);
    GLhandleARB program = shader->GetProgram();
    // Scales by the aspect: a 1920 × 1080 viewport gives 20 × 1080 / 1920 = 11.25.
    SetUniform(program, "blur_size", 20.0f * vpH / vpW);
    SetUniform(program, "f_stop", fStop);
    SetUniform(program, "f_dist", focalDistance);
    BindSampler(program, "nrm_dpth", 0, depth);
    SetTargetTexture(coc);
    DrawBufferQuad();
    ResetUnits(0);

    // The spread pass reads source into destination, and the blur pass reads destination back into
    // source. The result ends in source, so false is returned.
    program = UsePostShader(names[1], d)->GetProgram();
    BindSampler(program, "source", 0, source);
    BindSampler(program, "coc_texture", 1, coc);
    BindSampler(program, "noise_texture", 2, m_noiseTexture.Get());
    SetTargetTexture(destination);
    DrawBufferQuad();
    ResetUnits(0);

    program = UsePostShader(names[2], d)->GetProgram();
    BindSampler(program, "source", 0, destination);
    BindSampler(program, "coc_texture", 1, coc);
    SetTargetTexture(source);
    DrawBufferQuad();
    UseProgram(0);
    ResetUnits(0);
    return false;
}

bool zGL3Renderer::PostMotionBlur(zTexture* source, zTexture* destination) {
    // Besides the chain's exclusion check, this global key also turns the effect off.
    if (GetRegistry().GetBool("PostProcess:Exclusion:MotionBlur", false)) return false;
    const f32 strength = CameraFloat("PostProcess:MotionBlur:Strength", 0.5f);
    if (strength == 0.0f) return false;
    zGL3Shader* shader = UsePostShader("core::motionblur", 1.0f);
    if (!shader) return false;
    const GLhandleARB program = shader->GetProgram();
    SetUniform(program, "strength", strength);
    SetTargetTexture(destination);
    // Each pixel reads its own motion: texel for texel.
    zTexture* velocity = m_targets[TargetVelocity].Get();
    SetTargetFilters(velocity, zgl::Nearest);
    BindSampler(program, "nrm_dpth", 0, m_targets[TargetAttr0].Get());
    BindSampler(program, "velocity_map", 1, velocity);
    BindSampler(program, "pp_input", 2, source);
    DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    UseProgram(0);
    ResetUnits(0);
    // Restores linear filtering on the velocity target after the draw.
    SetTargetFilters(velocity, zgl::Linear);
    return true;
}

// Ambient occlusion and fog: deferred passes over the g-buffer that share
// the chain's programs and quads.

void zGL3Renderer::RenderSSAO() {
    // Not part of the chain: this pass reads the normal-depth target and darkens the colour
    // attributes of the g-buffer.
    if (GetRegistry().GetBool("PostProcess:Exclusion:SSAO", false)) return;
    const f32 strength = CameraFloat("PostProcess:SSAO:Strength", 1.0f);
    if (strength == 0.0f) return;
    const f32 distance = CameraFloat("PostProcess:SSAO:Distance", 100.0f);
    const f32 radius = CameraFloat("PostProcess:SSAO:Radius", 100.0f);
    const f32 blurRadius = CameraFloat("PostProcess:SSAO:BlurRadius", 8.0f);
    const bool fastBlur = GetRegistry().GetBool("PostProcess:SSAO:FastBlur", true);
    const f32 d = f32(m_fxDivisor);
    zTexture* depth = m_targets[TargetAttr0].Get();
    zTexture* fx0 = m_targets[TargetFx0].Get();
    zTexture* fx1 = m_targets[TargetFx1].Get();
    // The blur program is checked before any drawing, so a missing one leaves the attributes
    // untouched.
    if (!fastBlur && blurRadius != 0.0f && !FindLibraryShader("core::normal_depth_blur")) {
        GetLog() << "[!] Post-process shader 'core::normal_depth_blur' is missing: the effect is skipped.\n";
        return;
    }

    zGL3Shader* shader = UsePostShader("core::ssao", d);
    if (!shader) return;
    GLhandleARB program = shader->GetProgram();
    const zMatrix4& projection = GetProjection();
    // Takes the reciprocals of the projection's two diagonal scale elements. A zero element gives
    // 0 instead of a division by zero.
    SetUniform(program, "inverse_projection_2d", projection.e[0] != 0.0f ? 1.0f / projection.e[0] : 0.0f,
               projection.e[5] != 0.0f ? 1.0f / projection.e[5] : 0.0f);
    SetUniform(program, "view_depth_offset", GetCameraBlock().zNear);
    SetUniform(program, "distance", distance);
    SetUniform(program, "ao_radius", radius);
    SetUniform(program, "strength", strength);
    BindSampler(program, "nrm_dpth", 1, depth);
    BindSampler(program, "noise_texture", 2, m_noiseTexture.Get());
    if (m_gl.glBindFramebufferEXT) m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_outputFBO);
    SetTargetTexture(fx0);
    DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    ResetUnits(0);

    if (blurRadius != 0.0f) {
        const f32 vpW = ViewportPixels(0), vpH = ViewportPixels(1);
        // Both blur variants go fx0 → fx1 → fx0, so the occlusion ends in fx0 either way. Worked
        // example for the fast vertical step: radius 8 on a 1080-pixel-high viewport with d = 2
        // gives size 4/1080, a deviation of 1 texel, a reach of 3 and 2 pairs.
        if (fastBlur) {
            const struct {
                const char* name;
                zTexture* input;
                zTexture* output;
                f32 size;
            } steps[] = {{"core::h_gaussian_blur", fx0, fx1, blurRadius * 0.5f / vpW},
                         {"core::v_gaussian_blur", fx1, fx0, blurRadius * 0.5f / vpH}};
            for (const auto& step : steps) {
                shader = UsePostShader(step.name, d);
                // A missing program ends the blur, and fx0 then keeps the unblurred occlusion.
                if (!shader) break;
                program = shader->GetProgram();
                SetGaussianTaps(program, step.size, d);
                BindSampler(program, "source", 0, step.input);
                SetTargetTexture(step.output);
                DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
            }
        } else {
            const struct {
                zTexture* input;
                zTexture* output;
                f32 size;
            } steps[] = {{fx0, fx1, blurRadius / vpW}, {fx1, fx0, blurRadius / vpH}};
            for (const auto& step : steps) {
                // The program was checked at the top, so it is present here.
                program = UsePostShader("core::normal_depth_blur", d)->GetProgram();
                SetUniform(program, "blur_size", step.size);
                SetUniform(program, "ao_radius", radius);
                BindSampler(program, "nrm_dpth", 0, depth);
                BindSampler(program, "source", 1, step.input);
                SetTargetTexture(step.output);
                DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
            }
        }
        UseProgram(0);
        ResetUnits(0);
    }

    // The occlusion multiplies the three colour attributes: with draw
    // buffers, one quad writes its colour into all three. Its alpha holds the
    // occlusion too: where it is 1 the product is what is there, and the
    // alpha test skips the pixel.
    m_gl.glPushAttrib(zgl::ColorBufferBit);
    m_gl.glColorMask(1, 1, 1, 0);
    m_gl.glEnable(zgl::Blend);
    // DstColor, Zero multiplies each attribute by the occlusion. For example, 0.8 darkens a colour
    // of 0.5 to 0.4.
    m_gl.glBlendFunc(zgl::DstColor, zgl::Zero);
    m_gl.glEnable(zgl::AlphaTest);
    m_gl.glAlphaFunc(zgl::Less, 1.0f);
    UseProgram(0);
    BindUnit(0, fx0);
    // Binds the g-buffer framebuffer, whose targets are the attributes being darkened.
    if (m_gl.glBindFramebufferEXT) m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_gbufferFBO);
    // With draw buffers, one quad writes all three attributes. Without them, the same quad is
    // drawn once per attribute target.
    if (m_gl.glDrawBuffers) {
        DrawIntoAttributes(true);
        DrawBufferQuad();
        DrawIntoAttributes(false);
    } else {
        for (u32 target : {u32(TargetAttr1), u32(TargetAttr2), u32(TargetAttr3)}) {
            SetTargetTexture(m_targets[target].Get());
            DrawBufferQuad();
        }
    }
    m_gl.glDisable(zgl::Blend);
    m_gl.glPopAttrib();
    ResetUnits(0);
}

void zGL3Renderer::RenderFog() {
    const zFogState& fog = GetFog();
    zGL3Shader* shader = FindLibraryShader("core::fog");
    if (!shader) {
        GetLog() << "[!] Post-process shader 'core::fog' is missing: the effect is skipped.\n";
        return;
    }
    m_gl.glPushAttrib(zgl::ColorBufferBit);
    // Masks alpha so the target keeps its own alpha.
    m_gl.glColorMask(1, 1, 1, 0);
    // The program gives the fog's colour and the visibility as alpha.
    m_gl.glBlendFunc(zgl::OneMinusSrcAlpha, zgl::SrcAlpha);
    // The result is destination × visibility + fog colour × (1 − visibility). For example, a
    // visibility of 0.75 keeps three quarters of the scene.
    m_gl.glEnable(zgl::Blend);
    const GLhandleARB program = shader->GetProgram();
    UseProgram(program);
    BindSampler(program, "gbuffer0", 0, m_targets[TargetAttr0].Get());
    const f32 range = fog.farDistance - fog.nearDistance;
    SetUniform(program, "near", fog.nearDistance);
    // Equal near and far distances give 0 instead of a division by zero.
    SetUniform(program, "inverse_range", range != 0.0f ? 1.0f / range : 0.0f);
    const GLint colour = m_gl.glGetUniformLocationARB(program, "color");
    if (colour != -1) m_gl.glUniform3fARB(colour, fog.color[0], fog.color[1], fog.color[2]);
    SetUniform(program, "inverse_buffer_size", m_targetReciprocals[0], m_targetReciprocals[1]);
    DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    // Popping restores the blend and mask state pushed above.
    m_gl.glPopAttrib();
    UseProgram(0);
    ResetUnits(0);
}
