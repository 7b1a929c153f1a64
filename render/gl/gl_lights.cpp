// Lights of the "gl2" renderer: the light data and its shader choice, the
// per-frame collection of the scene's lights (for the fixed-function light
// table and the deferred light passes), the light passes themselves, the
// shadow maps they read and the volumetric light added after a light.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"
#include "render/gl/gl_renderer_data.h"
#include "render/texture.h"

namespace {

constexpr f32 Pi = 3.14159265f;

// A camera the shadow passes view from: a world matrix, a projection in the
// engine's convention (view looks along +z, depth 0..1 over near..far) and a
// frustum that follows both, so renderables cull against it.
class ShadowCamera final : public zRenderViewItem {
  public:
    // Sets up a square perspective view. zoom is the cotangent of half the field of view: fov Pi/2
    // gives tan(Pi/4) = 1, so zoom is 1. SetRange then rebuilds the frustum from the current world
    // matrix, so a later change of world needs Refresh.
    void Perspective(f32 fov, f32 nearDistance, f32 farDistance) {
        const f32 zoom = 1.0f / std::tan(fov * 0.5f);
        projection = PerspectiveProjection(zoom, nearDistance, farDistance);
        m_block.orthographic = false;
        m_block.zoom = zoom;
        m_fov = fov;
        SetRange(nearDistance, farDistance);
    }
    // Builds the projection by hand. x and y scale by 2/width and 2/height, and depth comes out as
    // (z - near) / (far - near). With near 2 and far 12, z = 2 gives 0 and z = 7 gives 0.5.
    void Orthographic(f32 width, f32 height, f32 nearDistance, f32 farDistance) {
        zMatrix4 m = Zero();
        const f32 depth = farDistance - nearDistance;
        m.e[0] = 2.0f / width;
        m.e[5] = 2.0f / height;
        m.e[10] = 1.0f / depth;
        m.e[11] = -nearDistance / depth;
        m.e[15] = 1.0f;
        projection = m;
        m_block.orthographic = true;
        m_block.orthoWidth = width;
        m_block.orthoHeight = height;
        SetRange(nearDistance, farDistance);
    }
    // After the world matrix changed.
    void Refresh() {
        // Rebuilds the frustum from the stored range and shape. It must run after every change of
        // world, as RenderPointShadow does for each face, or renderables are culled against the
        // old frustum.
        if (m_block.orthographic) {
            m_block.frustum.SetOrthographic(m_block.orthoWidth, m_block.orthoHeight, m_block.zNear,
                                            m_block.zFar, &world, 1.0f, 1.0f);
        } else {
            m_block.frustum.SetPerspective(m_fov, m_block.zNear, m_block.zFar, &world, 1.0f, 1.0f);
        }
    }

    zMatrix4 GetViewMatrix() override { return world.Inverse(); }
    zMatrix4 GetProjectionMatrix() override { return projection; }
    // Ignores the distances it is asked for and hands back the frustum built by Refresh.
    void UpdateFrustum(zFrustum* frustum, f32 nearDistance, f32 farDistance) override {
        if (frustum) *frustum = m_block.frustum;
        (void)nearDistance;
        (void)farDistance;
    }
    const zCameraBlock& GetCameraBlock() const override { return m_block; }
    const zMatrix4* GetTransformBlock() const override { return &world; }

    zMatrix4 world;
    zMatrix4 projection;

  private:
    static zMatrix4 Zero() {
        zMatrix4 m;
        for (f32& element : m.e)
            element = 0.0f;
        return m;
    }
    // The aspect is fixed at 1 because every shadow map is drawn into a square viewport of
    // m_shadowMapSize on each side.
    void SetRange(f32 nearDistance, f32 farDistance) {
        m_block.zNear = nearDistance;
        m_block.zFar = farDistance;
        m_block.aspect = 1.0f;
        Refresh();
    }

    zCameraBlock m_block;
    // Only the perspective frustum reads this. Orthographic leaves it unchanged.
    f32 m_fov = Pi * 0.5f;
};

// The rotation of each cube face, Euler angles in rotation order 4.
const f32 CubeFaceAngles[6][3] = {
    {0.0f, 0.0f, 0.0f},      {0.0f, Pi * 0.5f, 0.0f}, {0.0f, Pi, 0.0f},
    {0.0f, Pi * 1.5f, 0.0f}, {Pi * 0.5f, 0.0f, 0.0f}, {Pi * 1.5f, 0.0f, 0.0f},
};

// Units of the shadow maps and projection textures in the light programs:
// the g-buffer takes 0-2.
constexpr u32 FirstLightMapUnit = 3;

} // namespace

zGL3Renderer::GL_LightData::~GL_LightData() = default;

// Light data and shader choice.

bool zGL3Renderer::SetupLight(zRenderLight* light) {
    // Refuses a null light and a light that already has render data, so a second call neither
    // replaces nor leaks the existing data. The shaders are chosen at once through UpdateLight.
    if (!light || light->GetRenderData()) return false;
    auto* data = new (std::nothrow) GL_LightData();
    if (!data) {
        GetLog() << "[!] Failed to allocate light data structure.\n";
        return false;
    }
    light->SetRenderData(data);
    UpdateLight(light);
    return true;
}

void zGL3Renderer::FreeLight(zRenderLight* light) {
    if (!light) return;
    // Clearing the pointer lets SetupLight run again on the same light, and makes later
    // dynamic_casts of its data yield null.
    delete light->GetRenderData();
    light->SetRenderData(nullptr);
}

// Shadow mode 2 asks for shadow-map variants and mode 1 for the "_shadow" projective variant. A
// projection texture selects the projective programs for type 3. Type 1 takes its shadowmap
// program without checking ControlShadowMapping; types 2 and 3 need it. For example, type 3 in
// mode 1 with a projection texture gets "core::projective_spotlight_shadow". Unknown types get
// nullptr, so UpdateLight leaves the name cleared and no program is found when the light is drawn.
const char* zGL3Renderer::ChooseLightShader(const zRenderLight& light, u32 controlWord) {
    const bool shadowMap = light.shadowMode == 2;
    const bool mapping = (controlWord & ControlShadowMapping) != 0;
    const bool projective = light.GetRenderProjectionTexture() != nullptr;
    switch (light.type) {
    case 1:
        if (shadowMap) return "core::pointlight_shadowmap";
        return light.specularIntensity > 0.0f ? "core::pointlight_specular" : "core::pointlight";
    case 2:
        if (shadowMap && mapping && (controlWord & ControlLinearShadow)) return "core::linearlight_pssm";
        return "core::linearlight";
    case 3:
        if (shadowMap && mapping)
            return projective ? "core::projective_spotlight_shadowmap" : "core::spotlight_shadowmap";
        if (projective)
            return light.shadowMode == 1 ? "core::projective_spotlight_shadow" : "core::projective_spotlight";
        return light.specularIntensity > 0.0f ? "core::spotlight_specular" : "core::spotlight";
    default:
        return nullptr;
    }
}

// Only volumetric lights get a program. Type 2 gets one only when shadow-mapped, while types 1 and
// 3 always get one and switch to the shadowmap variant under mode 2 with ControlShadowMapping on.
const char* zGL3Renderer::ChooseVolumetricShader(const zRenderLight& light, u32 controlWord) {
    if (!light.volumetric) return nullptr;
    const bool shadowed = light.shadowMode == 2 && (controlWord & ControlShadowMapping);
    switch (light.type) {
    case 1:
        return shadowed ? "core::volumetric_sphere_shadowmap" : "core::volumetric_sphere";
    case 2:
        return shadowed ? "core::shader_volumetric_fog_pssm" : nullptr;
    case 3:
        return shadowed ? "core::volumetric_cone_shadowmap" : "core::volumetric_cone";
    default:
        return nullptr;
    }
}

// Both names are cleared first, so a light whose settings changed does not keep its earlier
// choice. The control word is read now, so a change of ControlShadowMapping or ControlLinearShadow
// only takes effect once this runs again.
void zGL3Renderer::UpdateLight(zRenderLight* light) {
    auto* data = light ? dynamic_cast<GL_LightData*>(light->GetRenderData()) : nullptr;
    if (!data || GetSystemWord(SystemDisableShader)) return;
    data->lightShader.Clear();
    data->volumetricShader.Clear();
    const u32 control = GetControlWordValue();
    if (!light->shaderName.IsEmpty()) {
        // An explicit shader name wins over the automatic choice but must already be in the
        // library. If it is missing, the light shader stays cleared; the volumetric choice below
        // is made regardless.
        if (m_library && m_library->Find(light->shaderName.CStr())) {
            data->lightShader = light->shaderName;
        } else {
            GetLog() << "[*] Light shader '" << light->shaderName << "' not found, the light is not drawn.\n";
        }
    } else if (const char* name = ChooseLightShader(*light, control)) {
        data->lightShader.Set(name);
    }
    if (const char* name = ChooseVolumetricShader(*light, control)) data->volumetricShader.Set(name);
}

// Returns null for no library, a null or empty name, a name that is not found, or a shader without
// a program. The static_cast relies on the library holding zGL3Shader objects.
zGL3Shader* zGL3Renderer::FindLibraryShader(const char* name) const {
    if (!m_library || !name || !*name) return nullptr;
    auto* shader = static_cast<zGL3Shader*>(m_library->Find(name));
    return shader && shader->GetProgram() ? shader : nullptr;
}

// Collection.

zMinMax zGL3Renderer::GetViewBounds() const {
    // An axis-aligned box around the eight corners of the current camera's frustum. Seeding it
    // with corner 0 and adding that corner again leaves the box unchanged.
    const zFrustum& frustum = GetCameraBlock().frustum;
    zMinMax bounds(frustum.corners[0], frustum.corners[0]);
    for (const zVector& corner : frustum.corners)
        bounds.AddPoint(corner);
    return bounds;
}

void zGL3Renderer::CollectFrameLights(zList<zRenderLight*>& out, u32 maxCount) {
    // The list is emptied first, so a missing scene or view transform yields no lights rather than
    // last frame's.
    out.Clear();
    zRendererSceneInterface* scene = GetSceneInterface();
    const zMatrix4* camera = GetViewTransform();
    if (!scene || !camera) return;
    // The camera position is row 3 of the view transform. The lights the scene returns are limited
    // by the view box and maxCount.
    scene->CollectLights(camera->GetRow(3, true), GetViewBounds(), out, maxCount);
}

// Matrices of the frame.

zMatrix4 zGL3Renderer::ViewMatrix() const {
    zMatrix4 view;
    // A raw float copy, so m_view must hold exactly the elements of a zMatrix4.
    std::memcpy(view.e, m_view, sizeof m_view);
    return view;
}

zMatrix4 zGL3Renderer::CameraWorld() const {
    const zMatrix4* world = GetViewTransform();
    // Prefers the stored view transform. Otherwise it inverts the view matrix.
    return world ? *world : ViewMatrix().Inverse();
}

void zGL3Renderer::BindSampler(GLhandleARB program, const char* name, u32 unit, zTexture* texture) {
    const GLuint textureName = TextureName(texture);
    const GLint location = m_gl.glGetUniformLocationARB(program, name);
    // A texture without a GL name, or a sampler the program does not declare, is skipped, so
    // optional samplers cost nothing.
    if (!textureName || location == -1) return;
    // Units below UnitCount go through BindUnit. Higher units are bound directly and unit 0 is
    // made active again, because later code assumes unit 0 is active.
    if (unit < UnitCount) {
        BindUnit(unit, texture);
    } else {
        // Beyond the fixed-function units: programs read them unenabled.
        m_gl.glActiveTextureARB(zgl::Texture0 + unit);
        m_gl.glBindTexture(zgl::Texture2D, textureName);
        m_gl.glActiveTextureARB(zgl::Texture0);
    }
    m_gl.glUniform1iARB(location, GLint(unit));
}

// Gives the light's position (row 3) and its z axis (row 2) in view space. The direction's w is
// zeroed and it is only rotated, so the view translation does not move it; it is then normalised.
void zGL3Renderer::LightViewAxes(const zMatrix4& lightWorld, zVector& position, zVector& direction) const {
    const zMatrix4 view = ViewMatrix();
    position = lightWorld.GetRow(3, true);
    direction = lightWorld.GetRow(2, false);
    direction.w = 0.0f;
    view.TransformPoints(&position, &position, 1);
    view.RotateArray(&direction, &direction, 1);
    direction = direction.Normalize();
}

void zGL3Renderer::SetCubeUniforms(GLhandleARB program, const GL_CubeRecord& cube,
                                   const zMatrix4& lightInverse, const zMatrix4& cameraWorld) {
    char name[40];
    // Each face's depth map goes on units 3 to 8. Its matrix takes a view-space point to world
    // (cameraWorld), then into the face camera and its clip space. Every matrix is uploaded with
    // transpose set.
    for (u32 face = 0; face < 6; ++face) {
        std::snprintf(name, sizeof name, "psm_%u", face);
        BindSampler(program, name, FirstLightMapUnit + face, m_shadowMaps[face].Get());
        std::snprintf(name, sizeof name, "psm_%u_projection_matrix", face);
        const zMatrix4 matrix =
            zMatrix4::Multiply(cube.projection[face], zMatrix4::Multiply(cube.view[face], cameraWorld));
        m_gl.glUniformMatrix4fv(m_gl.glGetUniformLocationARB(program, name), 1, 1, matrix.e);
    }
    // Takes view-space points into the light's own space.
    const zMatrix4 viewToLight = zMatrix4::Multiply(lightInverse, cameraWorld);
    m_gl.glUniformMatrix4fv(m_gl.glGetUniformLocationARB(program, "view_to_light_matrix"), 1, 1,
                            viewToLight.e);
}

void zGL3Renderer::SetPSSMUniforms(GLhandleARB program, const GL_PSSMRecord& pssm,
                                   const zMatrix4& cameraWorld) {
    char name[40];
    // Each split uses units 3 to 6. Its slice distance is the far end of the range that split's
    // map covers.
    for (u32 split = 0; split < 4; ++split) {
        const GL_PSSMRecord::Split& record = pssm.splits[split];
        std::snprintf(name, sizeof name, "pssm_%u", split);
        BindSampler(program, name, FirstLightMapUnit + split, m_shadowMaps[split].Get());
        std::snprintf(name, sizeof name, "pssm_%u_projection_matrix", split);
        const zMatrix4 matrix =
            zMatrix4::Multiply(record.projection, zMatrix4::Multiply(record.view, cameraWorld));
        m_gl.glUniformMatrix4fv(m_gl.glGetUniformLocationARB(program, name), 1, 1, matrix.e);
        std::snprintf(name, sizeof name, "pssm_%u_slice_distance", split);
        m_gl.glUniform1fARB(m_gl.glGetUniformLocationARB(program, name), record.sliceDistance);
    }
}

// The light passes.

void zGL3Renderer::RenderLights() {
    // Without a scene there is nothing to light. Only the program is reset.
    if (!GetSceneInterface()) {
        UseProgram(0);
        return;
    }
    m_gl.glPushAttrib(zgl::ColorBufferBit);
    // Alpha is masked and blending is One, One, so each light adds its colour onto what earlier
    // lights left.
    m_gl.glColorMask(1, 1, 1, 0);
    m_gl.glEnable(zgl::Blend);
    m_gl.glBlendFunc(zgl::One, zgl::One);
    zList<zRenderLight*> lights;
    CollectFrameLights(lights, 0xFFFFFFFFu);
    for (auto* node = lights.GetHead(); node; node = node->next) {
        zRenderLight* light = node->value;
        // Every collected light is counted, even one whose program later turns out to be missing.
        AddStatistic(StatisticLightDrawn, 1);
        // The push per light lets mode 1 switch to alpha blending for that light alone.
        m_gl.glPushAttrib(zgl::ColorBufferBit);
        if (light->shadowMode == 1) {
            m_gl.glBlendFunc(zgl::SrcAlpha, zgl::OneMinusSrcAlpha);
        } else if (light->shadowMode == 2 && GetControlWord(ControlShadowMapping)) {
            // The maps are rendered before DrawLight because its program samples m_shadowMaps and
            // the matrices this step stores in the light's data. The call rebinds the g-buffer
            // before returning.
            RenderLightShadow(light);
        }
        DrawLight(light);
        if (light->volumetric) RenderVolumetricLight(light);
        m_gl.glPopAttrib();
    }
    m_gl.glPopAttrib();
    UseProgram(0);
}

void zGL3Renderer::DrawLight(zRenderLight* light) {
    if (!SetupLightShader(light)) return;
    // Type 1 with a nonzero range and every type 3 light get bounding geometry. Other lights, such
    // as type 2 or type 1 with range 0, shade the whole screen.
    const bool volume = (light->type == 1 && light->range != 0.0f) || light->type == 3;
    if (volume) {
        DrawLightVolume(light);
    } else {
        DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    ResetUnits(0);
    // Maps bound past the fixed-function units.
    for (u32 unit = UnitCount; unit < FirstLightMapUnit + 6; ++unit) {
        m_gl.glActiveTextureARB(zgl::Texture0 + unit);
        m_gl.glBindTexture(zgl::Texture2D, 0);
    }
    m_gl.glActiveTextureARB(zgl::Texture0);
}

bool zGL3Renderer::SetupLightShader(zRenderLight* light) {
    // Returns false when the light has no data or its program is not in the library, and DrawLight
    // then draws nothing. data is non-null past this point.
    const auto* data = light ? dynamic_cast<const GL_LightData*>(light->GetRenderData()) : nullptr;
    zGL3Shader* shader = data ? FindLibraryShader(data->lightShader.CStr()) : nullptr;
    if (!shader) return false;
    const GLhandleARB program = shader->GetProgram();
    UseProgram(program);
    auto location = [this, program](const char* name) { return m_gl.glGetUniformLocationARB(program, name); };
    auto setFloat = [this, &location](const char* name, f32 value) {
        m_gl.glUniform1fARB(location(name), value);
    };
    auto setVec3 = [this, &location](const char* name, const zVector& v) {
        m_gl.glUniform3fARB(location(name), v.x, v.y, v.z);
    };
    auto setMatrix = [this, &location](const char* name, const zMatrix4& m) {
        m_gl.glUniformMatrix4fv(location(name), 1, 1, m.e);
    };

    // The g-buffer always occupies units 0 to 2, and light maps start at FirstLightMapUnit.
    BindSampler(program, "gbuffer0", 0, m_targets[TargetAttr0].Get());
    BindSampler(program, "gbuffer1", 1, m_targets[TargetAttr1].Get());
    BindSampler(program, "gbuffer2", 2, m_targets[TargetAttr2].Get());
    m_gl.glUniform2fARB(location("inverse_buffer_size"), m_targetReciprocals[0], m_targetReciprocals[1]);
    // Positions are rebuilt from the depth pass with the frame's projection,
    // over the viewport the g-buffer was drawn in.
    m_gl.glUniform2fARB(location("inverse_display_size"), m_viewportReciprocal[0], m_viewportReciprocal[1]);
    setMatrix("projection_matrix", GetProjection());
    setFloat("view_depth_offset", GetCameraBlock().zNear);
    setFloat("shadow_bias", light->shadowBias);

    const zMatrix4 cameraWorld = CameraWorld();
    const zMatrix4 lightWorld = light->GetRenderWorld();
    const zMatrix4 lightInverse = lightWorld.Inverse();
    zVector position, direction;
    LightViewAxes(lightWorld, position, direction);
    if (light->type != 2) {
        setFloat("range", light->range);
        setVec3("position_view_space", position);
    }
    // The cube and PSSM branches also require the matching record, which only exists once that
    // light's maps have been rendered at least once.
    const bool mapping = GetControlWord(ControlShadowMapping);
    const f32 inverseMapSize = m_shadowMapReciprocal;
    if (light->type == 1 && light->shadowMode == 2 && data->cube) {
        setFloat("inverse_shadowmap_size", inverseMapSize);
        SetCubeUniforms(program, *data->cube, lightInverse, cameraWorld);
    }
    if (light->type == 2) {
        setVec3("direction_view_space", direction);
        if (light->shadowMode == 2 && mapping && GetControlWord(ControlLinearShadow) && data->pssm) {
            setFloat("inverse_shadowmap_size", inverseMapSize);
            SetPSSMUniforms(program, *data->pssm, cameraWorld);
        }
    }
    if (light->type == 3) {
        zTexture* projection = light->GetRenderProjectionTexture();
        // The projection texture is uploaded the first time it is used here.
        if (projection && !projection->GetRenderData()) SetupTexture(projection);
        if (projection || light->shadowMode == 2) {
            // With both a shadow map and a projection texture, the map takes unit 3 and the
            // texture unit 4. A projection texture alone takes unit 3.
            u32 unit = FirstLightMapUnit;
            if (light->shadowMode == 2 && mapping) {
                setFloat("inverse_shadowmap_size", inverseMapSize);
                BindSampler(program, "light_view_depth_texture", unit++, m_shadowMaps[0].Get());
            }
            if (projection) BindSampler(program, "projection_texture", unit, projection);
            // Takes view-space points into the light's clip space through the light's own
            // projection. It is set whenever a projection texture exists or the mode is 2, even
            // with mapping off.
            setMatrix("light_projection_matrix",
                      zMatrix4::Multiply(light->GetRenderProjection(),
                                         zMatrix4::Multiply(lightInverse, cameraWorld)));
        }
        setVec3("direction_view_space", direction);
        // The program receives cosines, which shrink as the angle widens. A cone of 0.5 with an
        // edge of 0.1 sends 0.878 and 0.825.
        setFloat("spot_cone_angle", std::cos(light->coneAngle));
        setFloat("spot_edge_angle", std::cos(light->coneAngle + light->edgeAngle));
    }

    // The program attenuates by the surface's distance to the light; the
    // fade by the camera's distance dims the light as a whole.
    const f32 fade = CameraLightFade(*light);
    // The fade scales only the colours sent below. Range and position are unchanged.
    const f32 diffuse = light->diffuseIntensity * fade;
    const f32 specular = light->specularIntensity * fade;
    setVec3("diffuse_color",
            zVector(light->diffuse.x * diffuse, light->diffuse.y * diffuse, light->diffuse.z * diffuse));
    setVec3("specular_color", zVector(light->specular.x * specular, light->specular.y * specular,
                                      light->specular.z * specular));
    setVec3("shadow_color", light->shadowColor);
    return true;
}

// A range of 0 never fades. Otherwise the light fades out over up to 50 units ending at range +
// margin, starting no nearer than range. With range 100 and margin 20, the fade runs from 100 to
// 120, so a distance of 110 gives 0.5. With margin 80 it runs from 130 to 180. With margin 0 start
// equals end, so the early returns cover every distance and nothing divides by zero.
f32 zGL3Renderer::LightFade(f32 range, f32 margin, f32 cameraDistance) {
    constexpr f32 FadeLength = 50.0f;
    if (range == 0.0f) return 1.0f;
    const f32 end = range + margin;
    const f32 start = std::max(range, end - FadeLength);
    if (cameraDistance <= start) return 1.0f;
    if (cameraDistance >= end) return 0.0f;
    return 1.0f - (cameraDistance - start) / (end - start);
}

f32 zGL3Renderer::CameraLightFade(zRenderLight& light) const {
    zVector place, axis;
    light.GetRenderAxes(place, axis);
    const zVector camera = CameraWorld().GetRow(3, true);
    const zVector offset(place.x - camera.x, place.y - camera.y, place.z - camera.z, 0.0f);
    // The margin is the light's clip distance. The distance is measured from the camera's world
    // position to the light's place.
    return LightFade(light.range, light.clipDistance, offset.Length());
}

void zGL3Renderer::DrawLightVolume(zRenderLight* light) {
    const zMatrix4 world = light->GetRenderWorld();
    const zVector place = world.GetRow(3, true);
    const zVector camera = CameraWorld().GetRow(3, true);
    const zVector toCamera(camera.x - place.x, camera.y - place.y, camera.z - place.z, 0.0f);
    // The camera counts as inside when it is within twice the near distance of the volume, since
    // the near plane could cut away the faces drawn below. A zNear of 0.1 gives a margin of 0.21.
    const f32 nearMargin = GetCameraBlock().zNear * 2.0f + 0.01f;
    // A positive range is used; otherwise volumeRange bounds the volume.
    const f32 range = light->range > 0.0f ? light->range : light->volumeRange;
    // Eight segments a ring fall inside the sphere: grow it to cover it.
    const f32 radius = range + range * (1.0f - std::cos(Pi / 8.0f)) / std::cos(Pi / 4.0f);
    bool inside = false;
    f32 coneRadius = 0.0f;
    if (light->type == 3) {
        const f32 opening = light->coneAngle + light->edgeAngle;
        // Written negated so that a NaN opening also falls back to the screen quad. 1.5 radians is
        // about 86 degrees.
        if (!(opening < 1.5f)) {
            // Near a half space or wider: no cone bounds it.
            DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
            return;
        }
        // The radius of the cone's base, widened by 1/cos(Pi/4). An opening of 0.5 and a range of
        // 10 give about 7.73.
        coneRadius = std::tan(opening) * range / std::cos(Pi / 4.0f);
        const zVector axis = world.GetRow(2, false);
        const f32 along = toCamera.x * axis.x + toCamera.y * axis.y + toCamera.z * axis.z;
        const f32 across2 = toCamera.Length2() - along * along;
        const f32 allowed = along * coneRadius / range + nearMargin;
        // The camera is inside when it lies along the axis within the cone's length, give or take
        // the margin, and closer to the axis than the cone's radius at that depth plus the margin.
        // For example, along 5 and across 2 gives an allowed radius of 4.08, so it is inside.
        inside = along > -nearMargin && along < range + nearMargin && across2 < allowed * allowed;
    } else {
        inside = toCamera.Length() < radius + nearMargin;
    }
    // Without depth clamping, the geometry could be clipped by the far plane and leave lit pixels
    // undrawn.
    if (inside || !m_depthClamp) {
        // Every pixel may be lit: a screen quad covers it all.
        DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    // The far side of the volume covers its picture once, wherever the near
    // and far planes cut it: depth clamping keeps what they would clip.
    SetModelMatrix(world);
    m_gl.glPushAttrib(zgl::DepthBufferBit | zgl::PolygonBit | zgl::EnableBit);
    // With front faces culled, only the far side is drawn. With depth test and writes off, each
    // covered pixel gets the light exactly once under additive blending.
    m_gl.glDepthMask(0);
    m_gl.glDisable(zgl::DepthTest);
    m_gl.glEnable(zgl::DepthClamp);
    m_gl.glEnable(zgl::CullFace);
    m_gl.glFrontFace(zgl::Ccw);
    m_gl.glCullFace(zgl::Front);
    if (light->type == 3) {
        DrawWireCone(range, coneRadius);
    } else {
        DrawWireSphere(radius);
    }
    m_gl.glPopAttrib();
    // The model matrix is put back to identity for whatever is drawn next.
    SetModelMatrix(zMatrix4());
}

// Shadow maps.

void zGL3Renderer::RenderLightShadow(zRenderLight* light) {
    // Without framebuffer objects or the shadow FBO, no maps are drawn. The light still uses
    // whichever program UpdateLight chose.
    if (!m_gl.glBindFramebufferEXT || !m_thirdFBO) return;
    UseProgram(0);
    m_gl.glPushMatrix();
    // Everything changed here is pushed, and the matrix too, because ApplyView in the shadow
    // passes replaces the main camera's setup.
    m_gl.glPushAttrib(zgl::ScissorBit | zgl::ColorBufferBit | zgl::ViewportBit | zgl::DepthBufferBit |
                      zgl::FogBit | zgl::PolygonBit | zgl::EnableBit);
    m_gl.glDisable(zgl::ScissorTest);
    m_gl.glDepthMask(1);
    m_gl.glEnable(zgl::DepthTest);
    m_gl.glDepthFunc(zgl::Less);
    m_gl.glEnable(zgl::CullFace);
    m_gl.glCullFace(zgl::Back);
    m_gl.glDisable(zgl::Blend);
    // The depth programs discard by the material's threshold themselves;
    // their colour is the depth, which no alpha test may judge.
    m_gl.glDisable(zgl::AlphaTest);
    // Kept so the main camera can be reinstated after the shadow cameras have taken its place.
    zRenderViewItem* mainCamera = GetViewItem();
    m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_thirdFBO);
    // Only depth is written. With no colour buffer attached, draw and read buffers must be None
    // for the framebuffer to be usable.
    m_gl.glDrawBuffer(zgl::None);
    m_gl.glReadBuffer(zgl::None);
    switch (light->type) {
    case 1:
        RenderPointShadow(light);
        break;
    case 2:
        if (GetControlWord(ControlLinearShadow)) RenderPSSM(light);
        break;
    case 3: {
        // The aspect is forced to 1 for the square map and restored afterwards, so the main view's
        // aspect survives.
        const f32 aspect = SetGlobalAspectRatio(1.0f);
        ShadowCamera camera;
        camera.world = light->GetRenderWorld();
        // The same projection the light pass maps its points with.
        camera.Perspective(2.0f * (light->coneAngle + light->edgeAngle), light->zNear, light->volumeRange);
        RenderShadowMap(&camera, 0);
        SetGlobalAspectRatio(aspect);
        break;
    }
    default:
        break;
    }
    // The shadow map is detached so it is no longer a render target while the light pass samples
    // it.
    m_gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::DepthAttachment, zgl::Texture2D, 0, 0);
    m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_gbufferFBO);
    m_gl.glPopAttrib();
    m_gl.glPopMatrix();
    SetViewItem(mainCamera);
    ApplyView();
    BindGBuffer();
}

void zGL3Renderer::RenderShadowMap(zRenderViewItem* camera, u32 index) {
    // Out-of-range indices and missing maps are skipped silently. A point light therefore needs
    // ShadowMapCount of at least 6 for every face.
    if (index >= ShadowMapCount || !m_shadowMaps[index]) return;
    // The shadow camera becomes the view item, so the primitives collected below are gathered for
    // its view.
    SetViewItem(camera);
    ApplyView();
    m_gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::DepthAttachment, zgl::Texture2D,
                                   TextureName(m_shadowMaps[index].Get()), 0);
    m_gl.glViewport(0, 0, GLsizei(m_shadowMapSize), GLsizei(m_shadowMapSize));
    m_gl.glClearDepth(1.0);
    // Depth is cleared to 1, the far end of the engine's 0..1 range, so any drawn caster is
    // nearer.
    m_gl.glClear(zgl::DepthBufferBit);
    zList<zRenderablePrimitive*> list;
    CollectPrimitives(list, RenderPassShadow);
    DrawList(list, PassDepth);
    // The collected primitives belong to this list and are deleted here after drawing.
    for (auto* node = list.GetHead(); node; node = node->next)
        delete node->value;
    list.Clear();
}

void zGL3Renderer::RenderPointShadow(zRenderLight* light) {
    auto* data = dynamic_cast<GL_LightData*>(light->GetRenderData());
    if (!data) return;
    // The cube record is created on the first shadow render and kept in the light's data for later
    // frames.
    if (!data->cube) data->cube.reset(new (std::nothrow) GL_CubeRecord());
    if (!data->cube) {
        GetLog() << "[!] "
                 << "Failed to allocate point shadow map structure.\n";
        return;
    }
    const zMatrix4 lightWorld = light->GetRenderWorld();
    ShadowCamera camera;
    // A 90-degree view per face, so six faces cover every direction around the light.
    camera.Perspective(Pi * 0.5f, light->zNear, light->range > 0.0f ? light->range : light->volumeRange);
    for (u32 face = 0; face < 6; ++face) {
        const f32* angles = CubeFaceAngles[face];
        const zMatrix4 rotation =
            zMatrix4::FromMatrix3(zMatrix3::FromEulerAngles(angles[0], angles[1], angles[2], 4));
        // The face camera is the light's world turned by that face's rotation. Refresh is needed
        // because Perspective built the frustum before world was set.
        camera.world = zMatrix4::Multiply(lightWorld, rotation);
        camera.Refresh();
        RenderShadowMap(&camera, face);
        // These are what SetCubeUniforms combines with the camera's world when the light is drawn.
        data->cube->view[face] = camera.world.Inverse();
        data->cube->projection[face] = camera.projection;
    }
}

// Keeps the camera's rotation rows and centres it on the corners' bounding box. It then pulls the
// camera back along its own z axis by pullBack.
void zGL3Renderer::FitShadowCamera(const zVector corners[8], zMatrix4& world, f32 pullBack, f32 extent[3]) {
    zMinMax box(corners[0], corners[0]);
    for (u32 i = 1; i < 8; ++i)
        box.AddPoint(corners[i]);
    const zVector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                         (box.min.z + box.max.z) * 0.5f);
    const zVector axes[3] = {world.GetRow(0, false), world.GetRow(1, false), world.GetRow(2, false)};
    const zVector place(centre.x - axes[2].x * pullBack, centre.y - axes[2].y * pullBack,
                        centre.z - axes[2].z * pullBack);
    world.SetRow(3, place, true);
    // Half-widths across, the farthest corner along.
    f32 reach[3] = {0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < 8; ++i) {
        const zVector offset(corners[i].x - place.x, corners[i].y - place.y, corners[i].z - place.z, 0.0f);
        for (u32 axis = 0; axis < 3; ++axis) {
            const f32 along = offset.x * axes[axis].x + offset.y * axes[axis].y + offset.z * axes[axis].z;
            // Across the view, the extent is symmetric about the camera's axis, so the larger side
            // counts twice. Along the axis, only the farthest corner matters, since the near plane
            // sits at the camera. Negative offsets never raise reach, because it starts at 0.
            const f32 size = axis == 2 ? along : std::fabs(along);
            if (size > reach[axis]) reach[axis] = size;
        }
    }
    extent[0] = reach[0] * 2.0f;
    extent[1] = reach[1] * 2.0f;
    extent[2] = reach[2];
}

f32 zGL3Renderer::PSSMSplitDistance(u32 split, f32 nearDistance, f32 farDistance, f32 blend) {
    // t is 0.25, 0.5, 0.75 and 1 for splits 0 to 3. With near 1, far 100, split 1 and blend 0.5,
    // the logarithmic value is 10 and the uniform value 50.5, giving 30.25. Split 3 always lands
    // on far. near must be positive for the ratio, which RenderPSSM ensures.
    const f32 t = f32(split + 1) * 0.25f;
    const f32 logarithmic = nearDistance * std::pow(farDistance / nearDistance, t);
    const f32 uniform = nearDistance + (farDistance - nearDistance) * t;
    return blend * logarithmic + (1.0f - blend) * uniform;
}

void zGL3Renderer::RenderPSSM(zRenderLight* light) {
    auto* data = dynamic_cast<GL_LightData*>(light->GetRenderData());
    zRenderViewItem* mainCamera = GetViewItem();
    if (!data || !mainCamera) return;
    if (!data->pssm) data->pssm.reset(new (std::nothrow) GL_PSSMRecord());
    if (!data->pssm) {
        GetLog() << "[!] "
                 << "Failed to allocate PSSM structure.\n";
        return;
    }
    // A zero or negative near plane falls back to 0.1 so the logarithmic split stays defined.
    const f32 nearDistance =
        mainCamera->GetCameraBlock().zNear > 0.0f ? mainCamera->GetCameraBlock().zNear : 0.1f;
    // A shadow range that does not exceed near becomes twice near, which keeps the splits
    // increasing.
    const f32 farDistance = light->shadowRange > nearDistance ? light->shadowRange : nearDistance * 2.0f;
    const zMatrix4 lightWorld = light->GetRenderWorld();
    // Every split starts at the near plane and ends at its slice distance, so each map covers all
    // nearer splits too.
    for (u32 split = 0; split < 4; ++split) {
        const f32 splitFar = PSSMSplitDistance(split, nearDistance, farDistance, light->shadowDistribution);
        zFrustum frustum;
        mainCamera->UpdateFrustum(&frustum, nearDistance, splitFar);
        // Fit an orthographic camera along the light's axes around the corners.
        ShadowCamera camera;
        camera.world = lightWorld;
        f32 extent[3];
        // Pulling back four times the far distance brings casters between the light and the slice
        // inside the depth range, which starts at 0 at the camera.
        FitShadowCamera(frustum.corners, camera.world, farDistance * 4.0f, extent);
        // A zero extent is replaced by 1 so the projection never divides by zero.
        camera.Orthographic(extent[0] > 0.0f ? extent[0] : 1.0f, extent[1] > 0.0f ? extent[1] : 1.0f, 0.0f,
                            extent[2] > 0.0f ? extent[2] : 1.0f);
        RenderShadowMap(&camera, split);
        GL_PSSMRecord::Split& record = data->pssm->splits[split];
        record.sliceDistance = splitFar;
        record.view = camera.world.Inverse();
        record.projection = camera.projection;
    }
}

// Volumetric light.

bool zGL3Renderer::SetupVolumetricShader(zRenderLight* light) {
    const auto* data = light ? dynamic_cast<const GL_LightData*>(light->GetRenderData()) : nullptr;
    zGL3Shader* shader = data ? FindLibraryShader(data->volumetricShader.CStr()) : nullptr;
    // Fails for a missing program or a type outside 1..3. data is non-null past this point.
    if (!shader || light->type < 1 || light->type > 3) return false;
    const GLhandleARB program = shader->GetProgram();
    UseProgram(program);
    auto location = [this, program](const char* name) { return m_gl.glGetUniformLocationARB(program, name); };
    const f32 divisor = f32(m_fxDivisor);
    // With low-resolution effects on, the reciprocal is multiplied by the divisor. A divisor of 2
    // turns 1/1024 into 1/512, matching the reduced target.
    const f32 scale = GetControlWord(ControlLowResolutionFx) ? divisor : 1.0f;
    BindSampler(program, "gbuffer0", 0, m_targets[TargetAttr0].Get());
    m_gl.glUniform1fARB(location("framebuffer_fx_scaler"), divisor);
    m_gl.glUniform2fARB(location("inverse_buffer_size"), m_targetReciprocals[0] * scale,
                        m_targetReciprocals[1] * scale);
    m_gl.glUniform1fARB(location("view_depth_offset"), GetCameraBlock().zNear);
    // Points are rebuilt from the depth pass as the light passes do.
    m_gl.glUniform2fARB(location("inverse_display_size"), m_viewportReciprocal[0], m_viewportReciprocal[1]);
    m_gl.glUniformMatrix4fv(location("projection_matrix"), 1, 1, GetProjection().e);
    m_gl.glUniform1fARB(location("volumetric_step"), light->volumetricSampleStep);
    m_gl.glUniform1fARB(location("volumetric_range"), light->volumetricRange);
    m_gl.glUniform1fARB(location("volumetric_thickness"), light->volumetricThickness);
    // Unlike the light pass, this colour gets no camera-distance fade.
    const f32 intensity = light->diffuseIntensity;
    m_gl.glUniform3fARB(location("volumetric_color"), light->diffuse.x * intensity,
                        light->diffuse.y * intensity, light->diffuse.z * intensity);
    const zMatrix4 lightWorld = light->GetRenderWorld();
    zVector position, direction;
    LightViewAxes(lightWorld, position, direction);
    if (light->type != 2)
        m_gl.glUniform3fARB(location("position_view_space"), position.x, position.y, position.z);
    if (light->type != 1)
        m_gl.glUniform3fARB(location("direction_view_space"), direction.x, direction.y, direction.z);
    if (light->type == 3)
        m_gl.glUniform1fARB(location("cone_angle"), std::cos(light->coneAngle + light->edgeAngle));
    // A type 3 light reads only map 0 on unit 3. The other types reuse the records their light
    // pass used, when those exist.
    if (light->shadowMode == 2 && GetControlWord(ControlShadowMapping)) {
        const zMatrix4 cameraWorld = CameraWorld();
        m_gl.glUniform1fARB(location("inverse_shadowmap_size"), m_shadowMapReciprocal);
        m_gl.glUniform1fARB(location("shadow_bias"), light->shadowBias);
        if (light->type == 3) {
            BindSampler(program, "volume_view_depth_texture", FirstLightMapUnit, m_shadowMaps[0].Get());
            const zMatrix4 matrix = zMatrix4::Multiply(light->GetRenderProjection(),
                                                       zMatrix4::Multiply(lightWorld.Inverse(), cameraWorld));
            m_gl.glUniformMatrix4fv(location("volume_projection_matrix"), 1, 1, matrix.e);
        } else if (light->type == 2 && data->pssm) {
            SetPSSMUniforms(program, *data->pssm, cameraWorld);
        } else if (light->type == 1 && data->cube) {
            SetCubeUniforms(program, *data->cube, lightWorld.Inverse(), cameraWorld);
        }
    }
    return true;
}

void zGL3Renderer::RenderVolumetricLight(zRenderLight* light) {
    if (!SetupVolumetricShader(light)) return;
    m_gl.glPushAttrib(zgl::ColorBufferBit);
    // This pass mixes by alpha instead of adding. The pop below restores the per-light blend
    // setup.
    m_gl.glBlendFunc(zgl::SrcAlpha, zgl::OneMinusSrcAlpha);
    const bool reduced = m_fxDivisor != 1;
    i32 viewport[4] = {0, 0, 0, 0};
    // With a reduced size, the light is drawn into the fx target without blending, cleared first
    // to transparent black. It is blended into the compose target afterwards.
    if (reduced) {
        m_gl.glDisable(zgl::Blend);
        m_gl.glColorMask(1, 1, 1, 1);
        m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_outputFBO);
        SetTargetTexture(m_targets[TargetFx0].Get());
        ClearTarget(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, zgl::ColorBufferBit);
        // The frame's supersampled viewport, reduced for the half-size target.
        for (u32 i = 0; i < 4; ++i)
            viewport[i] = i32(std::lround(f32(m_viewport[i]) * m_supersample));
        // A viewport of 1280 x 720 with a supersample of 1.5 gives 1920 x 1080. A divisor of 2
        // reduces that to 960 x 540.
        const i32 divisor = i32(m_fxDivisor);
        SetScissoredViewport(viewport[0] / divisor, viewport[1] / divisor, viewport[2] / divisor,
                             viewport[3] / divisor);
    }
    if (light->type == 1 || light->type == 3) {
        DrawLightVolume(light);
    } else if (light->type == 2) {
        DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Draws the reduced result back with the fixed-function path. The fx texture is stretched by
    // the viewport ratio, and alpha stays masked as in the light passes.
    if (reduced) {
        SetSupersampledViewport();
        ResetUnits(0);
        m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_gbufferFBO);
        SetTargetTexture(m_targets[TargetCompose].Get());
        m_gl.glEnable(zgl::Blend);
        m_gl.glColorMask(1, 1, 1, 0);
        UseProgram(0);
        BindUnit(0, m_targets[TargetFx0].Get());
        DrawFullScreenQuad(true, 1.0f, 1.0f, m_viewportRatio[0], m_viewportRatio[1]);
    }
    m_gl.glPopAttrib();
    ResetUnits(0);
}

// The velocity pass.

bool zGL3Renderer::WantsVelocityPass() {
    // The velocity pass runs only when the view's registry asks for motion blur and the global
    // registry does not exclude it. Without a view item, it never runs.
    zRenderViewItem* view = GetViewItem();
    zRegistry* settings = view ? view->GetViewRegistry() : nullptr;
    if (!settings || !settings->GetKey("PostProcess:MotionBlur;")) return false;
    // Motion blur is the pass's only reader: its own exclusion decides.
    return !GetRegistry().GetBool("PostProcess:Exclusion:MotionBlur", false);
}
