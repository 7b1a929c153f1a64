// Engine resources as GL objects: geometries as buffer objects per triangle
// list, textures, materials as one generated program per pass, and the core
// shaders of the library.
#include <cstring>
#include <new>

#include "core/log.h"
#include "render/geometry.h"
#include "render/gl/gl_renderer_data.h"
#include "render/material.h"
#include "render/shader/shader_library.h"
#include "render/shader/shader_map.h"
#include "render/shader/texture_loader.h"
#include "render/texture.h"
#include "render/trilist.h"

namespace {

// The triangle limit handed to the list builder: 16-bit indices stay below 65536.
constexpr u32 TrilistTriangleLimit = 16384;

// Frees a buffer object name when it is set.
void DeleteBuffer(const zGLFunctions& gl, GLuint& name) {
    // Deletes only a nonzero name and only when the entry point was loaded, then zeroes the name
    // either way, so a second call on the same name does nothing.
    if (name && gl.glDeleteBuffersARB) gl.glDeleteBuffersARB(1, &name);
    name = 0;
}

} // namespace

// The GL names these records hold are plain GLuint values, so the defaulted destructors leave
// deleting them to FreeGeometry and FreeTexture, which delete them only while a context exists.
zGL3Renderer::GL_GeometryData::~GL_GeometryData() = default;
zGL3Renderer::GL_TextureData::~GL_TextureData() = default;
zGL3Renderer::GL_MaterialData::~GL_MaterialData() = default;

GLuint zGL3Renderer::TextureName(const zTexture* texture) const {
    // Yields 0 for a null texture, one not yet set up, or render data of another type; 0 is also
    // GL's "no texture", so binding the result simply unbinds.
    const auto* data = texture ? dynamic_cast<const GL_TextureData*>(texture->GetRenderData()) : nullptr;
    return data ? data->name : 0;
}

// Geometry.

bool zGL3Renderer::SetupGeometry(zGeometry* geometry) {
    if (!geometry) return false;
    // Setup runs once per geometry: existing render data counts as success and is not checked or
    // rebuilt.
    if (geometry->GetRenderData()) return true;
    if (IsClosed()) {
        GetLog() << "[!] cannot setup geometry '" << geometry->GetName() << "', system not ready.\n";
        FreeGeometry(geometry);
        return false;
    }
    if (!geometry->GetVertexCount() || !geometry->GetPolygonCount() || !geometry->GetBindingCount()) {
        GetLog() << "[!] cannot setup geometry '" << geometry->GetName() << "', geometry is empty.\n";
        FreeGeometry(geometry);
        return false;
    }
    // The render data is attached before the lists are built so that every later failure can be
    // undone by one FreeGeometry call, which also releases buffers uploaded for earlier lists.
    auto* data = new (std::nothrow) GL_GeometryData();
    if (!data) return false;
    geometry->SetRenderData(data);
    // Lists are cut so that their bones fit the programs' palette.
    std::unique_ptr<zLinkedList> lists(
        zTrilist::BuildForRenderer(geometry, TrilistTriangleLimit, GLSLSkinPaletteSize));
    // The list container itself is owned by the unique_ptr and freed on return; only the uploaded
    // records are kept.
    if (!lists || !lists->GetCount()) {
        FreeGeometry(geometry);
        return false;
    }
    // One record per list; listCount is set before any upload so FreeGeometry walks every record
    // even when an upload stops halfway.
    data->lists.reset(new (std::nothrow) GL_GeometryList[lists->GetCount()]);
    if (!data->lists) {
        FreeGeometry(geometry);
        return false;
    }
    data->listCount = lists->GetCount();
    u32 index = 0;
    for (auto* entry = lists->GetHead(); entry; entry = entry->GetNext(), ++index) {
        // Records are filled in list order, so record index matches the list's position in the
        // builder's output.
        if (!UploadTrilist(data->lists[index], *static_cast<zTrilist*>(entry), *geometry)) {
            FreeGeometry(geometry);
            return false;
        }
    }
    // The CPU copy is dropped only after every list is on the GPU, and only when the renderer is
    // set to clean resources on setup.
    if (GetCleanResourceOnSetup()) geometry->FreeData();
    return true;
}

bool zGL3Renderer::UploadTrilist(GL_GeometryList& record, const zTrilist& list, const zGeometry& geometry) {
    // n is this list's own vertex count, not the geometry's, since each list carries its own
    // remapped vertices.
    const u32 n = list.vertexCount;
    record.indexCount = list.triangleCount * 3;
    record.material = geometry.GetMaterial(list.materialIndex);
    record.materialIndex = list.materialIndex;

    // At least one element is allocated so a list with no triangles still gets a valid pointer;
    // each index is narrowed to 16 bits.
    std::unique_ptr<u16[]> indices(new (std::nothrow) u16[record.indexCount ? record.indexCount : 1]);
    if (!indices) return false;
    for (u32 i = 0; i < record.indexCount; ++i)
        indices[i] = u16(list.indices.Get()[i]);
    m_gl.glGenBuffersARB(1, &record.indexBuffer);
    // A zero name means generation failed; returning false makes SetupGeometry free the whole
    // geometry.
    if (!record.indexBuffer) {
        GetLog() << "[!] index VBO creation error.\n";
        return false;
    }
    m_gl.glBindBufferARB(zgl::ElementArrayBuffer, record.indexBuffer);
    // Two bytes per u16 index: 300 triangles give 900 indices and 1800 bytes. The binding is reset
    // to 0 afterwards so later draws do not inherit it.
    m_gl.glBufferDataARB(zgl::ElementArrayBuffer, GLsizeiptr(record.indexCount) * 2, indices.get(),
                         zgl::StaticDraw);
    m_gl.glBindBufferARB(zgl::ElementArrayBuffer, 0);

    record.boneCount = list.boneCount;
    if (record.boneCount) {
        record.bones.reset(new (std::nothrow) u16[record.boneCount]);
        if (!record.bones) return false;
        // The bone palette is copied because the trilists are destroyed once SetupGeometry
        // returns.
        std::memcpy(record.bones.get(), list.bonePalette.Get(), record.boneCount * sizeof(u16));
    }

    // The layout: positions, then each optional block of the list in turn.
    u32 size = n * 12;
    // Appends one block after the current end: its offset is the running size, which then grows by
    // bytesPerVertex times count. An absent block leaves its offset as it was. With n = 100,
    // normals and one UV channel: normals at 1200, size 2400, UVs at 2400, size 3200.
    auto place = [&size](u32& offset, bool present, u32 bytesPerVertex, u32 count) {
        if (!present) return;
        offset = size;
        size += bytesPerVertex * count;
    };
    place(record.normalOffset, list.normals.Get() != nullptr, 12, n);
    // Tangents and bitangents both depend on the tangent frames, so they are always placed
    // together, back to back.
    place(record.tangentOffset, list.tangentFrames.Get() != nullptr, 12, n);
    place(record.bitangentOffset, list.tangentFrames.Get() != nullptr, 12, n);
    // Skin gives four one-byte bone indices and four float weights per vertex, again always placed
    // together.
    place(record.boneIndexOffset, list.skin.Get() != nullptr, 4, n);
    place(record.boneWeightOffset, list.skin.Get() != nullptr, 16, n);
    place(record.colorOffset, list.colors.Get() != nullptr, 16, n);
    // A UV channel is laid out only if it is within the geometry's channel count and the list has
    // data for it; at most three are kept.
    for (u32 channel = 0; channel < 3; ++channel) {
        place(record.uvOffset[channel], channel < geometry.GetUVChannelCount() && list.uvs[channel].Get(), 8,
              n);
    }
    // vertexBytes is what FreeGeometry later subtracts from the geometry byte total.
    record.vertexBytes = size;

    // The scratch copy lives for this upload only.
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size ? size : 1]());
    if (!bytes) return false;
    // Every block size is a multiple of 4 bytes, so each offset handed to this stays 4-byte
    // aligned for float writes.
    auto floats = [&bytes](u32 offset) { return reinterpret_cast<f32*>(bytes.get() + offset); };
    for (u32 v = 0; v < n; ++v) {
        const zVector& p = list.vertices.Get()[v];
        f32* out = floats(v * 12);
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        // The fill tests the offsets set by place rather than the source pointers, so a block is
        // written exactly where it was laid out and nowhere else.
        if (record.normalOffset != Absent) {
            const zVector& q = list.normals.Get()[v];
            f32* o = floats(record.normalOffset + v * 12);
            o[0] = q.x, o[1] = q.y, o[2] = q.z;
        }
        // bitangentOffset is used under the tangent test because place always set both or neither.
        if (record.tangentOffset != Absent) {
            const zTangentFrame& frame = list.tangentFrames.Get()[v];
            f32* t = floats(record.tangentOffset + v * 12);
            f32* b = floats(record.bitangentOffset + v * 12);
            t[0] = frame.tangent.x, t[1] = frame.tangent.y, t[2] = frame.tangent.z;
            b[0] = frame.bitangent.x, b[1] = frame.bitangent.y, b[2] = frame.bitangent.z;
        }
        if (record.boneIndexOffset != Absent) {
            const zTrilistSkin& skin = list.skin.Get()[v];
            // Bone indices are copied as four raw bytes; weights are scaled by 255, so a weight of
            // 0.5 is stored as 127.5.
            std::memcpy(bytes.get() + record.boneIndexOffset + v * 4, skin.bones, 4);
            f32* w = floats(record.boneWeightOffset + v * 16);
            for (u32 k = 0; k < 4; ++k)
                w[k] = skin.weights[k] * 255.0f;
        }
        if (record.colorOffset != Absent) {
            // Colors take all four components of the vector, x to w, as RGBA.
            const zVector& c = list.colors.Get()[v];
            f32* o = floats(record.colorOffset + v * 16);
            o[0] = c.x, o[1] = c.y, o[2] = c.z, o[3] = c.w;
        }
        for (u32 channel = 0; channel < 3; ++channel) {
            if (record.uvOffset[channel] == Absent) continue;
            const zVector2& uv = list.uvs[channel].Get()[v];
            f32* o = floats(record.uvOffset[channel] + v * 8);
            o[0] = uv.x, o[1] = uv.y;
        }
    }
    // The bytes are counted before the buffer is generated; if generation fails, vertexBytes is
    // still set, so FreeGeometry subtracts the same amount and the total stays balanced.
    AddGeometryBytes(i64(size));
    m_gl.glGenBuffersARB(1, &record.vertexBuffer);
    if (!record.vertexBuffer) {
        GetLog() << "[!] Vertex VBO creation error.\n";
        return false;
    }
    m_gl.glBindBufferARB(zgl::ArrayBuffer, record.vertexBuffer);
    // The vertex buffer holds the blocks one after another, not interleaved, at the offsets stored
    // in the record.
    m_gl.glBufferDataARB(zgl::ArrayBuffer, GLsizeiptr(size), bytes.get(), zgl::StaticDraw);
    m_gl.glBindBufferARB(zgl::ArrayBuffer, 0);
    return true;
}

void zGL3Renderer::FreeGeometry(zGeometry* geometry) {
    // Render data of another type is left untouched on the geometry.
    auto* data = geometry ? dynamic_cast<GL_GeometryData*>(geometry->GetRenderData()) : nullptr;
    if (!data) return;
    for (u32 i = 0; i < data->listCount; ++i) {
        GL_GeometryList& record = data->lists[i];
        if (record.vertexBytes) AddGeometryBytes(-i64(record.vertexBytes));
        // Without a context the GL names cannot be deleted; only the byte count and the CPU-side
        // records are released.
        if (m_context) {
            DeleteBuffer(m_gl, record.indexBuffer);
            DeleteBuffer(m_gl, record.vertexBuffer);
        }
    }
    // The pointer is cleared before the delete so the geometry never refers to freed data.
    geometry->SetRenderData(nullptr);
    delete data;
}

// Both range arguments are ignored; the call only warns.
void zGL3Renderer::UpdateGeometry(zGeometry* geometry, u32 /*first*/, u32 /*second*/) {
    // Geometries have no dynamic form yet: every update is refused.
    if (geometry) {
        GetLog() << "[*] !! Warning, you are trying to update a static geometry, make it dynamic first.\n";
    }
}

// Textures.

bool zGL3Renderer::SetupTexture(zTexture* texture) {
    // Unlike SetupGeometry, a closed renderer just returns false here without logging.
    if (!IsOpen() || !texture) return false;
    if (texture->GetRenderData()) return true;
    const u32 flags = texture->GetFlags();
    // Pixels are dropped after upload when cleaning is on, except for textures the renderer owns.
    const bool releaseAfter = GetCleanResourceOnSetup() && !(flags & TextureFlagRendererOwn);
    auto* data = new (std::nothrow) GL_TextureData();
    if (!data) {
        GetLog() << "[!] Failed to allocate texture data structure.\n";
    } else {
        // Attached before upload, as with geometry; when allocation fails, data stays null, the
        // release below still runs and false is returned.
        texture->SetRenderData(data);
        // Float pixels (an HDR file's) keep their range as half floats.
        const bool floatPicture = texture->GetFormat().floatFlag != 0;
        // Float pictures always become half float, whatever the texture's target format.
        const u32 kind = floatPicture ? u32(KindHalfFloat) : texture->GetTargetFormat();
        // Compression is off for depth kinds, for textures flagged as not resampled, and when the
        // system word disables it.
        const bool compress = !GetSystemWord(SystemTextureNoCompression) &&
                              !(flags & TextureFlagNoResample) && kind != KindDepth && kind != KindDepthFloat;
        zPicture* source = texture;
        std::unique_ptr<zTexture> copy;
        // A renderer-owned texture that keeps its pixels is converted on a copy, so its own pixels
        // stay in their original format.
        const bool keepSource =
            !(flags & TextureFlagNoResample) && !releaseAfter && (flags & TextureFlagRendererOwn);
        // Only real, non-float pixel data that is not already RGBA8 is converted.
        if (!texture->IsVirtual() && texture->GetPixels() && !floatPicture &&
            texture->GetFormat() != PixelFormatRGBA8) {
            if (keepSource) {
                copy.reset(new (std::nothrow) zTexture(GetEngine(), 0, kind));
                // If the copy cannot be made, source stays the texture and the conversion below
                // happens in place.
                if (copy && copy->Copy(*texture)) source = copy.get();
            }
            // A failed conversion falls back to the texture's own pixels, unconverted.
            if (!source->Convert(PixelFormatRGBA8)) source = texture;
        }
        // The copy, if any, lives until the end of this block, after the upload has read it.
        UploadTexture(*data, *source, *texture, kind, compress);
    }
    // The buffer is freed but the size is kept as a virtual size, so width and height still answer
    // after the pixels are gone.
    if (releaseAfter && !texture->IsVirtual()) {
        const u32 width = texture->GetWidth(), height = texture->GetHeight();
        texture->FreeBuffer();
        texture->SetVirtualSize(width, height);
    }
    return data != nullptr;
}

void zGL3Renderer::UploadTexture(GL_TextureData& data, zPicture& picture, const zTexture& texture, u32 kind,
                                 bool compress) {
    // The upload borrows the active unit: what a draw bound there stays.
    GLint boundBefore = 0;
    // The current 2D binding is saved here and restored at the end of the upload.
    m_gl.glGetIntegerv(zgl::TextureBinding2D, &boundBefore);
    m_gl.glGenTextures(1, &data.name);
    m_gl.glBindTexture(zgl::Texture2D, data.name);
    m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, zgl::Linear);
    m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, zgl::Linear);
    // An alignment of 1 lets rows of any byte width be read tightly packed.
    m_gl.glPixelStorei(zgl::UnpackAlignment, 1);
    const u32 width = picture.GetWidth(), height = picture.GetHeight();
    const u32 flags = texture.GetFlags();
    // A virtual picture passes null, which only allocates storage, as render targets need.
    const u8* pixels = picture.IsVirtual() ? nullptr : picture.GetPixels();
    u64 bytes = 0;
    // A zero width or height uploads a single 1x1 error texel instead, counted as 4 bytes.
    if (!width || !height) {
        GetLog() << "[*] Invalid texture '" << texture.GetName() << "'. Uploading error bitmap.\n";
        static const u8 ErrorTexel[4] = {0x7F, 0x00, 0xFF, 0x7F};
        m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::CompressedRgba), 1, 1, 0, zgl::Rgba,
                          zgl::UnsignedByte, ErrorTexel);
        bytes = 4;
    } else {
        // Mipmaps are generated only when the extension entry point exists, the word is not 1, the
        // texture is neither renderer-owned nor unresampled, and it is not a depth kind; the
        // trilinear min filter replaces the linear one set above.
        if (m_gl.glGenerateMipmapEXT && texture.GetWord() != 1 &&
            !(flags & (TextureFlagRendererOwn | TextureFlagNoResample)) && kind != KindDepth &&
            kind != KindDepthFloat) {
            if (m_anisotropic) m_gl.glTexParameterf(zgl::Texture2D, zgl::TextureMaxAnisotropy, 16.0f);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, zgl::Linear);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, zgl::LinearMipmapLinear);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::GenerateMipmap, 1);
        }
        // The area is computed in 64 bits so large sizes cannot overflow 32-bit math, for example
        // 70000 by 70000.
        const u64 area = u64(width) * height;
        switch (kind) {
        case KindRGBA16:
            m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::Rgba16), GLsizei(width), GLsizei(height), 0,
                              zgl::Rgba, zgl::UnsignedByte, pixels);
            // Byte counts are estimates per texel for the internal format: 8 for 16-bit RGBA.
            bytes = area * 8;
            break;
        case KindHalfFloat:
            // Float pixels go up as RGB floats into an RGB half-float format, counted as 6 bytes
            // per texel; other pixels use RGBA at 8.
            if (picture.GetFormat().floatFlag) {
                m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::Rgb16F), GLsizei(width), GLsizei(height), 0,
                                  zgl::Rgb, zgl::Float, pixels);
                bytes = area * 6;
            } else {
                m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::Rgba16F), GLsizei(width), GLsizei(height), 0,
                                  zgl::Rgba, zgl::UnsignedByte, pixels);
                bytes = area * 8;
            }
            break;
        case KindDepth:
            // The fallback after an incomplete g-buffer is a 16-bit depth texture.
            m_gl.glTexImage2D(
                zgl::Texture2D, 0, GLint(m_depthFallback ? zgl::DepthComponent16 : zgl::DepthComponent24),
                GLsizei(width), GLsizei(height), 0, zgl::DepthComponent, zgl::UnsignedInt, nullptr);
            // Depth textures use nearest filtering and are read as luminance when sampled.
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, zgl::Nearest);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, zgl::Nearest);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::DepthTextureMode, zgl::Luminance);
            // 2 or 3 bytes per texel, matching the 16- or 24-bit depth format chosen above.
            bytes = area * (m_depthFallback ? 2 : 3);
            break;
        case KindDepthFloat:
            m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::DepthComponent), GLsizei(width), GLsizei(height),
                              0, zgl::DepthComponent, zgl::Float, nullptr);
            bytes = area * 2;
            break;
        default:
            // Any other kind is logged but still uploaded through the RGBA8 paths below.
            if (kind != KindRGBA8) GetLog() << "[!] Unsupported texture format.\n";
            // With compression allowed and true color not forced, 4-bit RGBA is used at 2 bytes
            // per texel; with true color forced, the driver's generic compressed format is used;
            // without compression, plain RGBA8.
            if (!GetSystemWord(SystemTextureForceTrueColor) && compress) {
                m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::Rgba4), GLsizei(width), GLsizei(height), 0,
                                  zgl::Rgba, zgl::UnsignedByte, pixels);
                bytes = area * 2;
            } else if (compress) {
                m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::CompressedRgba), GLsizei(width),
                                  GLsizei(height), 0, zgl::Rgba, zgl::UnsignedByte, pixels);
                GLint compressed = 0;
                m_gl.glGetTexLevelParameteriv(zgl::Texture2D, 0, zgl::TextureCompressedImageSize,
                                              &compressed);
                // The driver's compressed size is used when it reports one; otherwise the count
                // falls back to 4 bytes per texel.
                bytes = compressed > 0 ? u64(compressed) : area * 4;
            } else {
                m_gl.glTexImage2D(zgl::Texture2D, 0, GLint(zgl::Rgba8), GLsizei(width), GLsizei(height), 0,
                                  zgl::Rgba, zgl::UnsignedByte, pixels);
                bytes = area * 4;
            }
            break;
        }
        // Every real upload clamps at the edges; LoadCoreTextures switches its own textures to
        // repeat afterwards.
        m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureWrapS, zgl::ClampToEdge);
        m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureWrapT, zgl::ClampToEdge);
    }
    m_gl.glBindTexture(zgl::Texture2D, GLuint(boundBefore));
    // data.bytes is 32-bit, so larger estimates are clamped to its maximum; the same clamped value
    // is later subtracted in FreeTexture.
    data.bytes = u32(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes);
    AddTextureBytes(i64(data.bytes));
    zString line;
    // The log shows the running total of all textures in MiB.
    line.Format("Setup %s (%ux%u), VRAM: %.02fmo\n", texture.GetName().CStr(), width, height,
                f64(m_textureBytes) * (1.0 / 1048576.0));
    GetLog() << line;
}

void zGL3Renderer::FreeTexture(zTexture* texture) {
    auto* data = texture ? dynamic_cast<GL_TextureData*>(texture->GetRenderData()) : nullptr;
    if (!data) return;
    GetLog() << "Release texture '" << texture->GetName() << "'.\n";
    // Without a context the name is not deleted, but the byte count and render data are still
    // released.
    if (m_context && data->name) m_gl.glDeleteTextures(1, &data->name);
    AddTextureBytes(-i64(data->bytes));
    texture->SetRenderData(nullptr);
    delete data;
}

void zGL3Renderer::UpdateTexture(zTexture* texture, const u8* rgbaPixels, u32 width, u32 height, u32 x,
                                 u32 y) {
    const GLuint name = TextureName(texture);
    // Textures not yet set up and empty regions are silently ignored.
    if (!name || !width || !height || !rgbaPixels) return;
    m_gl.glBindTexture(zgl::Texture2D, name);
    m_gl.glTexSubImage2D(zgl::Texture2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), zgl::Rgba,
                         zgl::UnsignedByte, rgbaPixels);
    // Unlike UploadTexture, this leaves unit binding 0 rather than restoring what was bound
    // before.
    m_gl.glBindTexture(zgl::Texture2D, 0);
}

void zGL3Renderer::CopyDisplayToTexture(zTexture* texture) {
    const GLuint name = TextureName(texture);
    if (!name) return;
    f32 size[2];
    // The copy starts at the read buffer's origin and spans the output size, truncated to whole
    // pixels; the texture must be at least that large.
    GetOutputSize(size);
    m_gl.glBindTexture(zgl::Texture2D, name);
    m_gl.glCopyTexSubImage2D(zgl::Texture2D, 0, 0, 0, 0, 0, GLsizei(size[0]), GLsizei(size[1]));
    m_gl.glBindTexture(zgl::Texture2D, 0);
}

// Core shaders.

namespace {

// Without any of these the deferred frame cannot be drawn; one whose program
// did not compile or link is missing too.
const char* const RequiredCoreShaders[] = {
    "core::fog",
    "core::ambient",
    "core::pointlight",
    "core::pointlight_specular",
    "core::ssao",
    "core::spotlight",
    "core::projective_spotlight_shadow",
    "core::spotlight_specular",
    "core::projective_spotlight",
};

} // namespace

bool zGL3Renderer::LoadCoreShaders() {
    if (!m_library) return false;
    for (const char* name : RequiredCoreShaders) {
        // Every listed shader must be found, or the whole load fails; core::velocity is not in the
        // list, so its pointer may end up null.
        if (!FindLibraryShader(name)) {
            GetLog() << "[!] Failed to load one or more core shader.\n";
            return false;
        }
    }
    // The cast expects every library shader here to be a zGL3Shader.
    m_ambientShader = static_cast<zGL3Shader*>(m_library->Find("core::ambient"));
    m_velocityShader = static_cast<zGL3Shader*>(m_library->Find("core::velocity"));
    // Failures while loading core textures are logged or skipped and do not fail this call.
    LoadCoreTextures();
    return true;
}

void zGL3Renderer::LoadCoreTextures() {
    // Through the engine's texture cache, so a data folder's own pictures
    // come first; the player ships both in its own data folder.
    zTextureLoader* loader = GetEngine() ? GetEngine()->GetTextureLoader() : nullptr;
    struct Core {
        zSharedPtr<zTexture>* slot;
        const char* path;
    };
    // Each core texture is handled on its own; a failure skips that one and leaves its slot
    // unchanged.
    for (const Core& core : {Core{&m_noiseTexture, "noise.tga"}, Core{&m_ditherTexture, "dither.tga"}}) {
        if (!loader) {
            GetLog() << "[*] No texture loader: '" << core.path << "' is not loaded.\n";
            continue;
        }
        zSharedPtr<zTexture> texture = loader->LoadSharedTexture(core.path, false);
        // SetupTexture uploads with clamped wrapping; the parameters set next replace that for
        // these textures.
        if (!texture || !SetupTexture(texture.Get())) continue;
        m_gl.glBindTexture(zgl::Texture2D, TextureName(texture.Get()));
        m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureWrapS, zgl::Repeat);
        m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureWrapT, zgl::Repeat);
        if (core.slot == &m_ditherTexture) {
            // Thresholds are read texel by texel.
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMinFilter, zgl::Nearest);
            m_gl.glTexParameteri(zgl::Texture2D, zgl::TextureMagFilter, zgl::Nearest);
        }
        // The slot is assigned only after a successful setup, so it holds either a ready texture
        // or its earlier value.
        m_gl.glBindTexture(zgl::Texture2D, 0);
        *core.slot = texture;
    }
}
