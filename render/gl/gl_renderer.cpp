/*
 * Runs the desktop OpenGL renderer's life cycle: opening a window or adopting a host's, making or
 * adopting a context, loading entry points and, for the deferred pipeline, the core shader
 * library, render targets and shadow maps. OpenMode and OpenOnWindow both end in StartRenderer,
 * whose every failing step calls Close, so a failed open leaves nothing half made. Close calls
 * ReleaseTargets while the context still lives, then drops the context, the entry-point table and
 * any own window. CreateTargets is shared by the open and by Resize, and SetupRenderTarget reuses
 * a target's texture object while replacing its GL texture.
 */
#include "render/gl/gl_renderer.h"

#include <cmath>
#include <new>

#include "core/log.h"
#include "picture/pixel_format.h"
#include "platform/gl_display.h"
#include "render/shader/shader_library.h"
#include "render/texture.h"

namespace {

// Shown in the window title after the product name.
const char* const WindowTitle = "Kestrin (https://kestrin.invalid)";

} // namespace

// Indexed by the Target enum, so the order here must match it; GetTarget searches these names.
const char* const zGL3Renderer::TargetNames[TargetCount] = {
    "depth_map",    "attr0_map", "attr1_map", "attr2_map", "attr3_map", "compose_map",
    "velocity_map", "fx0_map",   "fx1_map",   "fx2_map",   "hdr_map"};

zGL3Renderer::zGL3Renderer(zRenderHost* engine, bool registerAsCurrent)
    : zRenderer(engine, registerAsCurrent) {
    SetControlWord(ControlAmbientOcclusion, false);
    for (u32 i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so all four matrices start as
        // identity.
        m_modelView[i] = m_view[i] = m_projectionCopy[i] = m_lineInverseView[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

zGL3Renderer::~zGL3Renderer() {
    // A context can outlive the open state, so either one triggers Close and its GL release.
    if (IsOpen() || m_context) Close();
    // ReleaseTargets returns early when there is no context, so these references are dropped here
    // as well.
    m_library = zSharedPtr<zShaderLibrary>();
    for (auto& map : m_shadowMaps)
        map = zSharedPtr<zTexture>();
    m_noiseTexture = zSharedPtr<zTexture>();
    m_ditherTexture = zSharedPtr<zTexture>();
    for (auto& target : m_targets)
        target = zSharedPtr<zTexture>();
}

const char* zGL3Renderer::GetDescription() {
    // Reads the disable-shader bit as StartRenderer left it, so the answer follows what the driver
    // allowed, not only the setting.
    return GetSystemWord(SystemDisableShader) ? "OpenGL Fixed-function" : "OpenGL Deferred";
}

bool zGL3Renderer::Open(u32 width, u32 height, u32 bitsPerPixel, bool fullscreen) {
    return OpenMode(width, height, bitsPerPixel, fullscreen ? ModeFullscreen : ModeWindowed);
}

bool zGL3Renderer::OpenMode(u32 width, u32 height, u32 bitsPerPixel, u32 mode) {
    if (IsOpen()) {
        GetLog() << "[*] Renderer is already open, will not reopen without closing first.\n";
        return false;
    }
    // Marks the window as the renderer's own; OpenOnWindow sets the opposite.
    m_hostWindow = false;
    if (!OpenWindow(width, height, bitsPerPixel, mode)) {
        Close();
        return false;
    }
    // Passes m_mode, not mode, because OpenWindow may have turned an unsupported mode into
    // windowed.
    return StartRenderer(width, height, bitsPerPixel, m_mode);
}

bool zGL3Renderer::OpenOnWindow(zPlatformWindow* window, u32 width, u32 height, bool ownContext) {
    if (IsOpen()) {
        GetLog() << "[*] Renderer is already open, will not reopen without closing first.\n";
        return true;
    }
    if (!window) return false;
    m_hostWindow = true;
    m_window = window;
    m_fullscreen = false;
    // Mode 3 makes CreateContext adopt the current context instead of creating one on the window.
    m_mode = ownContext ? ModeWindowed : ModeHostContext;
    m_width = width;
    m_height = height;
    // The host window is never stored in m_ownWindow, so Close only forgets it and never destroys
    // it.
    return StartRenderer(width, height, 32, m_mode);
}

bool zGL3Renderer::OpenWindow(u32 width, u32 height, u32 bitsPerPixel, u32 mode) {
    // Mode 3 is internal, so it is also rejected here and becomes windowed.
    if (mode > ModeHidden) {
        GetLog() << "[*] Unsupported mode (" << mode << "), defaulting to windowed.\n";
        mode = ModeWindowed;
    }
    m_mode = mode;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = u8(bitsPerPixel);
    const bool fullscreen = mode == ModeFullscreen;
    // Two samples are asked of the window when antialiasing is set, else none; StartRenderer
    // enables multisampling only if the window reports a request.
    const u32 samples = GetSystemWord(SystemAntialiasing) ? 2 : 0;
    // Full screen places the window at 0,0, a window at 32,32; it is created hidden and shown only
    // after the title is set.
    m_ownWindow = zPlatformWindow::Create(WindowTitle, fullscreen ? 0 : 32, fullscreen ? 0 : 32, width,
                                          height, zPlatformWindow::Hidden, samples);
    if (!m_ownWindow) {
        GetLog() << "[!] Couldn't get a device context for rendering window.\n";
        GetLog() << "[*] " << PlatformVideoError() << "\n";
        return false;
    }
    m_window = m_ownWindow.get();
    if (fullscreen) {
        if (!m_ownWindow->EnterFullscreen(width, height)) {
            GetLog() << "[!] failed to switch to fullscreen.\n";
            // m_ownWindow stays set here; OpenMode's Close then leaves full screen if needed and
            // destroys it.
            return false;
        }
        PlatformShowCursor(false);
        m_fullscreen = true;
    } else {
        m_fullscreen = false;
    }
    m_ownWindow->SetTitle(WindowTitle);
    // Mode 2 keeps the window hidden while the renderer still draws through it.
    if (mode != ModeHidden) m_ownWindow->ShowWindow();
    return true;
}

bool zGL3Renderer::CreateContext(bool hostContext) {
    // The host's context stays the host's: Close leaves it alive and current.
    m_context = hostContext ? zPlatformGLContext::AdoptCurrent() : zPlatformGLContext::Create(*m_window);
    if (!m_context) {
        GetLog() << "[!] could not create rendering context.\n";
        GetLog() << "[*] " << PlatformVideoError() << "\n";
        return false;
    }
    // Frame swaps go to this window until SetOutput picks another.
    m_currentOutput = m_window;
    return true;
}

bool zGL3Renderer::StartRenderer(u32 width, u32 height, u32 /*bitsPerPixel*/, u32 mode) {
    m_depthFallback = false;
    GetLog() << "[H] Starting OpenGL 3 renderer...\n";
    GetLog() << (GetSystemWord(SystemAntialiasing) ? "Using 4x supersampling.\n" : "No supersampling.\n");
    if (GetSystemWord(SystemUseFloatTarget)) {
        GetLog() << "Full HDR support.\n";
    } else {
        GetLog() << "No HDR support.\n";
        // Without float targets the exposure control is switched off, as it needs HDR targets.
        SetControlWord(ControlExposure, false);
    }
    if (!CreateContext(mode == ModeHostContext)) {
        Close();
        return false;
    }
    // The lookup goes through m_context, so it is only valid while that context lives.
    const zGLProcLookup lookup = [this](const char* name) { return m_context->GetProc(name); };
    u32 systemWord = GetSystemWordValue();
    if (!LoadGLCoreFunctions(m_gl, lookup) || !FetchGLExtensions(m_gl, lookup, systemWord, m_mrtCount)) {
        // The disable-shader bit of the word handed to the loaders is written back on failure and
        // success alike, so the pipeline choice below and GetDescription see it.
        SetSystemWord(SystemDisableShader, (systemWord & SystemDisableShader) != 0);
        Close();
        return false;
    }
    SetSystemWord(SystemDisableShader, (systemWord & SystemDisableShader) != 0);
    if (m_window && m_window->GetRequestedSamples() > 0) m_gl.glEnable(zgl::Multisample);

    const bool deferred = !GetSystemWord(SystemDisableShader);
    if (deferred) {
        // The core library exists only in the deferred pipeline; the fixed-function pipeline
        // leaves m_library empty.
        m_library = zSharedPtr<zShaderLibrary>(new (std::nothrow) zShaderLibrary(this));
        if (!m_library || !m_library->Load("default_shaders.zml", "GLSL_Deferred;")) {
            Close();
            return false;
        }
    }

    SetOpenState(true);
    GetLog() << "Vendor: " << m_context->GetVendorString().c_str() << "\n";
    GetLog() << "Renderer: " << m_context->GetRendererString().c_str() << "\n";
    GetLog() << "Version: " << m_context->GetVersionString().c_str() << "\n";
    GetLog() << "\n";
    ResetGLState();
    // Version number 32 stands for GL 3.2, which has depth clamping in core.
    m_depthClamp = m_context->GetVersionNumber() >= 32 || m_context->HasExtension("GL_ARB_depth_clamp");
    // Mesa's software rasterizers can spend minutes on one face seen at a
    // grazing angle when asked for anisotropic filtering: trilinear there.
    const std::string& device = m_context->GetRendererString();
    m_anisotropic = m_context->HasExtension("GL_EXT_texture_filter_anisotropic") &&
                    device.find("llvmpipe") == std::string::npos && device.find("softpipe") == std::string::npos &&
                    device.find("swrast") == std::string::npos;
    if (!m_anisotropic) GetLog() << "Anisotropic texture filtering off.\n";
    MakeWhiteTexture();
    // The occlusion query is made only when its entry point was found, else m_query stays 0.
    if (m_gl.glGenQueriesARB) m_gl.glGenQueriesARB(1, &m_query);
    SetOutputSizeValues(f32(width), f32(height));
    SetViewport(0, 0, i32(width), i32(height));

    // The line buffer is allocated once and kept across Close, which only resets m_lineCount.
    if (!m_lines) m_lines.reset(new (std::nothrow) Line[LineCapacity]);
    if (!m_lines) {
        GetLog() << "[!] Failed to allocate the line display list.\n";
        Close();
        return false;
    }

    // Both pipelines draw into an output texture through the output FBO.
    if (m_gl.glGenFramebuffersEXT) m_gl.glGenFramebuffersEXT(1, &m_outputFBO);
    if (deferred) {
        if (m_gl.glGenFramebuffersEXT) {
            m_gl.glGenFramebuffersEXT(1, &m_gbufferFBO);
            m_gl.glGenFramebuffersEXT(1, &m_thirdFBO);
        }
        if (!LoadCoreShaders()) {
            // Nothing of a half-made deferred renderer is usable: close it all.
            Close();
            return false;
        }
        // Targets are made after the FBO names exist, since CreateTargets attaches the depth and
        // first attribute to the g-buffer FBO.
        CreateTargets(width, height);
        const zMetaTag* sizeKey = GetRegistry().GetKey("ShadowMapping:Size;");
        i32 size = 1024;
        if (sizeKey) sizeKey->GetValue().GetInt(size);
        // A missing, non-positive or over-limit size falls back to 1024.
        if (size <= 0 || u32(size) > TextureSizeLimit) size = 1024;
        m_shadowMapSize = u32(size);
        for (auto& map : m_shadowMaps) {
            // A map that fails setup is left empty by SetupRenderTarget and skipped, so shadow
            // maps may be missing individually.
            if (!SetupRenderTarget(map, "shadow_map", m_shadowMapSize, m_shadowMapSize, KindDepth)) continue;
            m_gl.glBindTexture(zgl::Texture2D, TextureName(map.Get()));
            // Compare mode makes sampling return the depth test's result, so the shadow programs
            // read a lit share, not a depth.
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureCompareMode, zgl::CompareRToTexture);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureCompareFunc, zgl::Lequal);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, zgl::Linear);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, zgl::Linear);
        }
        m_gl.glBindTexture(zgl::Texture2D, 0);
        // For the default size 1024 this is 0.0009765625, the field's initial value.
        m_shadowMapReciprocal = 1.0f / f32(m_shadowMapSize);
    }
    // Drawing starts on the default output, not a target.
    SetTargetTexture(nullptr);
    m_gl.glReadBuffer(zgl::Back);
    if (GetSystemWord(SystemDisableMultipleRenderTarget)) GetLog() << "[*] MRT support is disabled.\n";
    return true;
}

bool zGL3Renderer::SetupRenderTarget(zSharedPtr<zTexture>& slot, const char* name, u32 width, u32 height,
                                     u32 kind) {
    // A new slot gets a texture object with the target's name and kind; an existing one keeps its
    // object and only its GL texture is freed, so Resize reuses the objects.
    if (!slot) {
        slot = zSharedPtr<zTexture>(new (std::nothrow) zTexture(GetEngine(), 1, kind));
        if (!slot) return false;
        slot->SetFlags(slot->GetFlags() | TextureFlagNoResample);
        slot->SetName(zString(name));
    } else {
        FreeTexture(slot.Get());
    }
    slot->SetVirtualSize(width, height);
    if (!SetupTexture(slot.Get())) {
        // On failure the slot is emptied, so callers can test it for null.
        slot = zSharedPtr<zTexture>();
        return false;
    }
    return true;
}

void zGL3Renderer::MakeWhiteTexture() {
    zSharedPtr<zTexture> texture(new (std::nothrow) zTexture(GetEngine(), 0, KindRGBA8));
    // On any failure m_whiteTexture is left as it was.
    if (!texture || !texture->Allocate(1, 1, PixelFormatRGBA8)) return;
    texture->SetFlags(TextureFlagRendererOwn | TextureFlagNoResample);
    texture->SetName(zString("white"));
    // All four bytes are 255: opaque white, so multiplying by it leaves a colour unchanged.
    texture->GetPixels()[0] = texture->GetPixels()[1] = texture->GetPixels()[2] = texture->GetPixels()[3] =
        255;
    if (SetupTexture(texture.Get())) m_whiteTexture = texture;
}

void zGL3Renderer::SetTargetFilters(zTexture* texture, GLint filter) {
    const GLuint name = TextureName(texture);
    if (!name) return;
    m_gl.glBindTexture(zgl::Texture2D, name);
    m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, filter);
    m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, filter);
    // Texture 0 is bound again so later code does not change this target's state by accident.
    m_gl.glBindTexture(zgl::Texture2D, 0);
}

void zGL3Renderer::BoundSupersample(u32 width, u32 height) {
    // The scaled targets and the viewports drawn into them must fit the
    // context's largest texture and viewport.
    GLint textureSize = 0;
    GLint viewportSize[2] = {0, 0};
    m_gl.glGetIntegerv(zgl::MaxTextureSize, &textureSize);
    m_gl.glGetIntegerv(zgl::MaxViewportDims, viewportSize);
    // The limit is the smallest positive value among the maximum texture size and the two viewport
    // maxima.
    GLint largest = textureSize;
    for (GLint size : viewportSize)
        if (size > 0 && (largest <= 0 || size < largest)) largest = size;
    const u32 side = width > height ? width : height;
    // With no usable limit or a zero size the factor is kept, except that a non-finite one becomes
    // 1.
    if (largest <= 0 || !side) {
        if (!std::isfinite(m_supersample)) m_supersample = 1.0f;
        return;
    }
    // A factor is kept when side times factor stays below limit + 0.5, i.e. rounds to at most the
    // limit.
    if (std::isfinite(m_supersample) && f64(side) * m_supersample < f64(largest) + 0.5) return;
    const f32 asked = m_supersample;
    // Example: side 5000, limit 4096, asked 1.3: 6500 is too large, so the factor becomes 0.8192
    // and lround(5000 x 0.8192) = 4096 fits.
    m_supersample = f32(largest) / f32(side);
    // Float rounding can still leave the rounded size one pixel over, so the factor is nudged down
    // one float step at a time until it fits.
    while (std::lround(f32(side) * m_supersample) > largest)
        m_supersample = std::nextafter(m_supersample, 0.0f);
    zString line;
    line.Format(
        "[*] Antialising factor %.2f would make %ux%u targets larger than the GL context's %d pixels: "
        "%.2f is used.\n",
        f64(asked), width, height, largest, f64(m_supersample));
    GetLog() << line;
}

void zGL3Renderer::CreateTargets(u32 width, u32 height) {
    zRegistry& registry = GetRegistry();
    m_supersample = registry.GetBool("Antialising:Enable;", false)
                        ? registry.GetFloat("Antialising:Sample;", 1.3f)
                        : 1.0f;
    // Zero, negative or NaN factors from the registry become 1.
    if (!(m_supersample > 0.0f)) m_supersample = 1.0f;
    BoundSupersample(width, height);
    // Example: 1920x1080 at factor 1.3 gives 2496x1404 targets.
    const u32 scaledWidth = u32(std::lround(f32(width) * m_supersample));
    const u32 scaledHeight = u32(std::lround(f32(height) * m_supersample));
    u32 w = scaledWidth, h = scaledHeight;
    // With square targets both sides take the larger one.
    if (GetSystemWord(SystemSquareRenderTargets)) w = h = (w > h ? w : h);

    if (!GetSystemWord(SystemDisableShader)) {
        const u32 color = GetSystemWord(SystemUseFloatTarget) ? KindHalfFloat : KindRGBA8;
        SetupRenderTarget(m_targets[TargetDepth], TargetNames[TargetDepth], w, h, KindDepth);
        // The first attribute is always half-float, whatever the colour kind of the others.
        SetupRenderTarget(m_targets[TargetAttr0], TargetNames[TargetAttr0], w, h, KindHalfFloat);
        for (u32 target = TargetAttr1; target <= TargetCompose; ++target)
            SetupRenderTarget(m_targets[target], TargetNames[target], w, h, color);
        for (u32 target = TargetAttr0; target <= TargetCompose; ++target)
            SetTargetFilters(m_targets[target].Get(), zgl::Nearest);
        SetupRenderTarget(m_targets[TargetVelocity], TargetNames[TargetVelocity], w, h, KindHalfFloat);
        SetTargetFilters(m_targets[TargetVelocity].Get(), zgl::Linear);
        for (u32 target = TargetFx0; target <= TargetHdr; ++target) {
            // With the divisor 2, the fx and hdr targets of a 2496x1404 frame are 1248x702.
            SetupRenderTarget(m_targets[target], TargetNames[target], w / m_fxDivisor, h / m_fxDivisor,
                              color);
        }
        if (m_gl.glBindFramebufferEXT && m_gbufferFBO) {
            m_gl.glBindFramebufferEXT(zgl::Framebuffer, m_gbufferFBO);
            m_gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::DepthAttachment, zgl::Texture2D,
                                           TextureName(m_targets[TargetDepth].Get()), 0);
            SetTargetTexture(m_targets[TargetAttr0].Get());
            // The check runs after the depth target and the first attribute are both attached.
            if (m_gl.glCheckFramebufferStatusEXT(zgl::Framebuffer) != zgl::FramebufferComplete) {
                GetLog()
                    << "[*] Card does not appear to have support for 32 bit depth texture frame buffer.\n";
                // The fallback is a 16-bit depth texture (UploadTexture reads the flag).
                m_depthFallback = true;
                // Setting the target up again frees the old GL texture and uploads a new one with
                // the fallback flag set.
                SetupRenderTarget(m_targets[TargetDepth], TargetNames[TargetDepth], w, h, KindDepth);
                m_gl.glFramebufferTexture2DEXT(zgl::Framebuffer, zgl::DepthAttachment, zgl::Texture2D,
                                               TextureName(m_targets[TargetDepth].Get()), 0);
            }
            // Frame buffer 0 is bound again so drawing does not go on into the g-buffer.
            m_gl.glBindFramebufferEXT(zgl::Framebuffer, 0);
        }
    }
    const bool square = GetSystemWord(SystemSquareRenderTargets);
    m_targetWidth = f32(square ? RoundTextureSize(w, true) : w);
    m_targetHeight = f32(square ? RoundTextureSize(h, true) : h);
    // Reciprocals 0 and 1 belong to the allocated size (after RoundTextureSize when square), 2 and
    // 3 to the scaled, unrounded size; a zero size gives 1 instead of a division by zero.
    m_targetReciprocals[0] = m_targetWidth > 0.0f ? 1.0f / m_targetWidth : 1.0f;
    m_targetReciprocals[1] = m_targetHeight > 0.0f ? 1.0f / m_targetHeight : 1.0f;
    m_targetReciprocals[2] = scaledWidth ? 1.0f / f32(scaledWidth) : 1.0f;
    m_targetReciprocals[3] = scaledHeight ? 1.0f / f32(scaledHeight) : 1.0f;
}

void zGL3Renderer::ReleasePrograms() {
    for (auto& list : m_programs)
        list.Clear();
}

void zGL3Renderer::ReleaseTargets() {
    // Without a context no GL name can be deleted, so nothing is released here.
    if (!m_context) return;
    if (m_gl.glDeleteFramebuffersEXT) {
        const GLuint names[3] = {m_outputFBO, m_gbufferFBO, m_thirdFBO};
        for (GLuint name : names)
            if (name) m_gl.glDeleteFramebuffersEXT(1, &name);
    }
    // Names are zeroed even when the delete entry point is missing, so the next open makes new
    // ones.
    m_outputFBO = m_gbufferFBO = m_thirdFBO = 0;
    // Every target goes with the context: its GL name would be stale in the next one.
    for (auto& target : m_targets) {
        if (target) FreeTexture(target.Get());
        target = zSharedPtr<zTexture>();
    }
    for (auto& map : m_shadowMaps) {
        if (map) FreeTexture(map.Get());
        map = zSharedPtr<zTexture>();
    }
    if (m_outputDepth) FreeTexture(m_outputDepth.Get());
    m_outputDepth = zSharedPtr<zTexture>();
    // Clears the logged-once refusal of the output frame buffer, so a new context tries again.
    m_outputRefused = false;
    for (zSharedPtr<zTexture>* texture : {&m_noiseTexture, &m_ditherTexture, &m_whiteTexture}) {
        if (*texture) FreeTexture(texture->Get());
        *texture = zSharedPtr<zTexture>();
    }
    if (m_query && m_gl.glDeleteQueriesARB) m_gl.glDeleteQueriesARB(1, &m_query);
    m_query = 0;
    ReleaseTerrainBuffers();
    // These point into the library's shaders, so they are cleared before the library goes.
    m_ambientShader = m_velocityShader = nullptr;
    if (m_library) m_library->Clear();
    m_library = zSharedPtr<zShaderLibrary>();
    // Cleared so the next open decides MRT support anew.
    SetSystemWord(SystemDisableMultipleRenderTarget, false);
    ReleasePrograms();
}

void zGL3Renderer::Close() {
    // Runs first, while the context is still alive to delete its names.
    ReleaseTargets();
    if (m_fullscreen && m_ownWindow) m_ownWindow->LeaveFullscreen();
    m_fullscreen = false;
    PlatformShowCursor(true);
    SetOpenState(false);
    m_context.reset();
    // The entry points belong to the old context, so the table is reset to its default state.
    m_gl = zGLFunctions();
    m_currentOutput = nullptr;
    m_ownWindow.reset();
    m_window = nullptr;
    m_hostWindow = false;
    m_lineCount = 0;
}

bool zGL3Renderer::Resize(u32 width, u32 height) {
    // Zero sizes and a closed renderer are refused; the window itself is not resized.
    if (!width || !height || !IsOpen()) return false;
    CreateTargets(width, height);
    SetOutputSizeValues(f32(width), f32(height));
    SetViewport(0, 0, i32(width), i32(height));
    return true;
}

void zGL3Renderer::UpdateOutputSize() {
    // Takes the window's drawable size as the output size, leaving targets as they are.
    if (!IsOpen() || IsClosed() || !m_window) return;
    u32 width = 0, height = 0;
    m_window->GetDrawableSize(width, height);
    SetOutputSizeValues(f32(width), f32(height));
}

void* zGL3Renderer::GetWindowHandle() {
    // The input devices read the cursor and the client size from it: the
    // SDL window, never our wrapper around it.
    return m_window ? m_window->GetNativeHandle() : nullptr;
}

bool zGL3Renderer::NewOutput(void* window, zRenderOutput& out) {
    out.window = window;
    // SetOutput casts deviceContext back to zPlatformWindow, so window must be one.
    out.deviceContext = window;
    if (!window) {
        GetLog() << "[!] Couldn't get a device context for rendering window.\n";
        // A null window closes the whole renderer, not just this output.
        Close();
        return false;
    }
    return true;
}

void zGL3Renderer::SetOutput(zRenderOutput* output) {
    // A null output means the renderer's main window.
    zPlatformWindow* window = output ? static_cast<zPlatformWindow*>(output->deviceContext) : m_window;
    if (!m_context || !window || !m_context->MakeCurrent(*window)) GetLog() << "[!] could not set output.\n";
    // Set even when making the context current failed, so ShowFrame still swaps this window.
    m_currentOutput = window;
}

void zGL3Renderer::FreeOutput(zRenderOutput* output) {
    if (output) output->deviceContext = nullptr;
}

void zGL3Renderer::ShowFrame() {
    // Engine state word 1 skips both the event pump and the swap.
    if (GetEngine() && GetEngine()->GetStateWord() == 1) return;
    PlatformPumpEvents();
    if (m_currentOutput) m_currentOutput->Swap();
}

zShader* zGL3Renderer::NewShader() {
    return new (std::nothrow) zGL3Shader(this, m_gl);
}

zTexture* zGL3Renderer::GetTarget(const char* name) const {
    for (u32 target = 0; target < TargetCount; ++target)
        if (zString(name) == TargetNames[target]) return m_targets[target].Get();
    return nullptr;
}
