// The engine's loaders: the common load road shared by geometries, textures,
// pictures and particle models, the sound loader, texture content and
// streams, and the load-context stack.
#include <memory>
#include <new>

#include "audio/mixer.h"
#include "audio/sound.h"
#include "audio/wav_reader.h"
#include "core/alloc_category.h"
#include "core/log.h"
#include "engine/engine.h"
#include "engine/resource_cache.h"
#include "io/file_road.h"
#include "io/memory_fs.h"
#include "picture/picture.h"
#include "render/geometry.h"
#include "render/particle_model.h"
#include "render/renderer.h"
#include "render/resource_event.h"
#include "render/texture.h"

namespace {

// The file exists in the file cache, as named, or under a search path.
bool FileIsThere(const zString& name) {
    // An empty name is never found, so empty-path loads go on as missing files.
    if (name.IsEmpty()) return false;
    // The memory file system is checked first, then the path as named on disk.
    if (GetMemoryFileSystem()->Exists(name.CStr()) || FileSystemExists(name.CStr())) return true;
    // The search path lookup takes a modifiable string; the copy leaves name as given.
    zString probe = name;
    return FileSystemExistsInSearchPaths(probe);
}

// A linear walk that returns the first exact name match after path normalisation; empty entries
// are skipped.
template <typename T> T* FindByName(zResourceCache::SharedList<T>& list, const zString& name) {
    for (auto* node = list.GetHead(); node; node = node->next) {
        T* resource = node->value.Get();
        if (resource && resource->GetName() == name) return resource;
    }
    return nullptr;
}

// These overloads choose the record field by resource type, so LoadResource stays generic.
void SetRecord(zResourceEventRecord& record, zGeometry* geometry) {
    record.geometry = geometry;
}
void SetRecord(zResourceEventRecord& record, zTexture* texture) {
    record.texture = texture;
}
void SetRecord(zResourceEventRecord& record, zPicture* picture) {
    record.picture = picture;
}
void SetRecord(zResourceEventRecord& record, zParticleModel* model) {
    record.particleModel = model;
}

} // namespace

// Looks up the cache, handles a missing file, then creates the resource between the load begin and
// end notices. Cache hits return before any notice or event.
template <typename T, typename Create>
T* zEngine::LoadResource(const char* path, zList<zSharedPtr<T>>* list, bool tracksMissing,
                         MissingPathCallback missing, Create create, bool& created) {
    // Cleared first so early returns and cache hits report false, and callers then skip setup and
    // loaded callbacks.
    created = false;
    if (!path) return nullptr;
    zString name(path);
    // An empty path names a file that is not there: the load goes on and
    // gives an empty resource. Only running out of memory gives null.
    if (*path && !name.NormalizePath()) return nullptr;
    if (list) {
        if (T* cached = FindByName(*list, name)) return cached;
    }
    // Only geometries and textures pass true; pictures and particle models skip the file check and
    // never raise the missing flag here.
    if (tracksMissing && !FileIsThere(name)) {
        GetLog() << "[!] Failed to locate '" << name << "' on the search path.\n";
        RaiseMissingResourceFlag();
        // The callback may rename the resource. The search path is stripped and the cache searched
        // again, so a substitute that is already loaded is reused. Otherwise creation goes on
        // under the new name without checking again that its file exists.
        if (missing) {
            missing(name);
            FileSystemStripSearchPath(name);
            if (list) {
                if (T* cached = FindByName(*list, name)) return cached;
            }
        }
    }
    // OnLoadBegin and OnLoadEnd bracket every load that reaches creation, even when create gives
    // null.
    m_currentEventInterface->OnLoadBegin();
    SendEvent(ResourceEventCreateBegin, nullptr);
    T* resource = create(name);
    if (resource) {
        zResourceEventRecord record;
        SetRecord(record, resource);
        SendEvent(ResourceEventCreated, &record);
        // When the cache refuses the entry, the resource is still returned and still counts as
        // created.
        if (list && !zResourceCache::AddEntry(*list, resource)) {
            GetLog() << "[!] Could not add '" << name << "' to the resource cache.\n";
        }
        created = true;
    }
    zString status;
    // The status is reported after the load, with progress -1.
    status.Format("Loading resource '%s'...", name.CStr());
    m_currentEventInterface->OnLoadStatus(status.CStr(), -1.0f);
    m_currentEventInterface->OnLoadEnd();
    return resource;
}

zGeometry* zEngine::LoadGeometry(const char* path, bool secondList, bool bypassCache) {
    // Allocations are charged to the scene category until the function returns.
    zScopedAllocCategory category(AllocCategoryScene);
    // With bypassCache the list is null, so there is no lookup and no cache entry.
    auto* list = bypassCache ? nullptr : &m_currentCache->GetGeometryList(secondList);
    bool created = false;
    zGeometry* geometry = LoadResource<zGeometry>(
        path, list, true, missingGeometryCallback,
        [this](const zString& name) -> zGeometry* {
            auto* made = new (std::nothrow) zGeometry(this);
            if (!made) return nullptr;
            // Nested readers inside LoadFromFile find this geometry in the load context; the pop
            // restores the caller's context.
            PushLoadContextGeometry(made);
            made->SetName(name);
            // The result is ignored, so a file that fails to load still gives a named, empty
            // geometry.
            made->LoadFromFile(name.CStr());
            PopLoadContext();
            return made;
        },
        created);
    if (geometry && created) {
        // Geometries in the second list are never set up here.
        if (m_setupResources && !secondList) geometry->Setup();
        if (geometryLoadedCallback) geometryLoadedCallback(geometry);
    }
    return geometry;
}

zSharedPtr<zTexture> zEngine::LoadSharedTexture(const char* path, bool bypassCache) {
    return zSharedPtr<zTexture>(LoadTexture(path, false, bypassCache));
}

// Proxy geometries always go through the current cache's first list, with setup.
zGeometry* zEngine::LoadProxyGeometry(const char* path) { return LoadGeometry(path, false, false); }

zTexture* zEngine::LoadTexture(const char* path, bool secondList, bool bypassCache) {
    zScopedAllocCategory category(AllocCategoryScene);
    auto* list = bypassCache ? nullptr : &m_currentCache->GetTextureList(secondList);
    bool created = false;
    zTexture* texture = LoadResource<zTexture>(
        path, list, true, missingTextureCallback,
        [this](const zString& name) -> zTexture* {
            auto* made = new (std::nothrow) zTexture(this);
            // A file that is there but cannot be decoded leaves the texture
            // empty and the run goes on, as for a bad geometry or sound; only
            // a file not found raises the missing-resource flag (above).
            if (made) SetTextureContent(made, name.CStr());
            return made;
        },
        created);
    if (texture && created) {
        if (m_setupResources && !secondList) texture->Setup();
        if (textureLoadedCallback) textureLoadedCallback(texture);
    }
    return texture;
}

zPicture* zEngine::LoadPicture(const char* path, bool bypassCache) {
    zScopedAllocCategory category(AllocCategoryPicture);
    // Pictures use the cache's own picture list, chosen by bypassCache alone.
    auto* list = bypassCache ? nullptr : &m_currentCache->GetPictureCache();
    bool created = false;
    zPicture* picture = LoadResource<zPicture>(
        path, list, false, nullptr,
        [](const zString& name) -> zPicture* {
            auto* made = new (std::nothrow) zPicture;
            if (!made) return nullptr;
            made->Load(name.CStr());
            made->SetName(name);
            return made;
        },
        created);
    if (picture && created) {
        if (pictureLoadedCallback) pictureLoadedCallback(picture);
        // The loaded callback sees the picture before conversion; an empty picture is left
        // unconverted.
        if (picture->GetPixels()) picture->Convert(PixelFormatDefault);
    }
    return picture;
}

zParticleModel* zEngine::LoadParticleModel(const char* path, bool bypassCache) {
    zScopedAllocCategory category(AllocCategoryScene);
    auto* list = bypassCache ? nullptr : &m_currentCache->GetParticleModelList();
    bool created = false;
    return LoadResource<zParticleModel>(
        path, list, false, nullptr,
        [this](const zString& name) -> zParticleModel* {
            auto* made = new (std::nothrow) zParticleModel(this, this);
            if (!made) return nullptr;
            made->SetName(name);
            // Unlike geometries and textures, the model's material is not set
            // up here; whoever draws the particles does that.
            made->LoadFromFile(name.CStr());
            return made;
        },
        created);
}

zSound* zEngine::NewSound(const char* name) {
    // made is taken before the move into the list leaves sound empty.
    std::unique_ptr<zSound> sound(new (std::nothrow) zSound(this, name));
    zSound* made = sound.get();
    if (!sound || !m_currentCache->GetSoundList().Add(std::move(sound))) {
        GetLog() << "[!] Could not allocate new sound object.\n";
        return nullptr;
    }
    return made;
}

// Sounds take their own path: a cache hit still sends the load notices, and a missing file still
// gives a new, empty sound.
zSound* zEngine::LoadSound(const char* path) {
    if (!path) return nullptr;
    zScopedAllocCategory category(AllocCategorySound);
    zString name(path);
    if (*path && !name.NormalizePath()) return nullptr;
    // source keeps the path as given, for the file read and the stored path, until a missing-sound
    // callback replaces it.
    zString source(path);
    zSound* sound = m_currentCache->FindSound(name);
    m_currentEventInterface->OnLoadBegin();
    if (!sound) {
        bool there = FileIsThere(name);
        // For example, a missing "a.wav" renamed by the callback to "b.wav" is looked up in the
        // cache again and tested again for a file.
        if (!there && missingSoundCallback) {
            RaiseMissingResourceFlag();
            missingSoundCallback(name);
            FileSystemStripSearchPath(name);
            source = name;
            sound = m_currentCache->FindSound(name);
            there = FileIsThere(name);
        } else if (!there) {
            // Without a callback the flag is still raised, and the sound keeps its name.
            RaiseMissingResourceFlag();
        }
        // A missing file still creates and caches a sound, left without a path or sample data.
        if (!sound) {
            sound = NewSound(name);
            if (!sound) {
                GetLog() << "Could not allocate new sound.\n";
            } else {
                GetLog() << "Loading sound '" << name << "'.\n";
                if (!there) {
                    GetLog() << "[!] Failed to locate '" << name << "', could not load sound.\n";
                } else {
                    sound->path = source;
                    // WAV is the only decoder tried.
                    if (DecodeWAVSample(source.CStr(), *sound)) {
                        if (soundLoadedCallback) soundLoadedCallback(sound);
                    } else {
                        GetLog() << "[!] No sample decoder for '" << source << "'!\n";
                        GetLog() << "[!] Failed to load sound from '" << source << "'.\n";
                    }
                }
                // Mixer data is created for empty sounds too, whenever resources are set up.
                if (m_setupResources) {
                    m_currentEventInterface->OnSetupStatus("Sound Setup");
                    if (m_mixer) m_mixer->CreateSoundData(sound);
                }
            }
        }
    }
    zString status;
    // The status shows the path as passed in, not the normalised name.
    status.Format("Loading sound '%s'...", path);
    m_currentEventInterface->OnLoadStatus(status.CStr(), -1.0f);
    m_currentEventInterface->OnLoadEnd();
    return sound;
}

bool zEngine::SetTextureContent(zTexture* texture, const char* path) {
    if (!texture || !path) {
        GetLog() << "[!] No texture or path to set texture content.\n";
        return false;
    }
    texture->SetName(path);
    bool loaded;
    // The extension must match exactly, so "clip.MPG" goes through the picture branch.
    if (GetFileExtension(path) == "mpg") {
        loaded = texture->OpenStream(path);
    } else {
        zScopedAllocCategory category(AllocCategoryPicture);
        loaded = texture->Load(path);
        texture->SetName(path);
    }
    if (loaded) return true;
    // The renderer fallback runs after either branch fails, a failed stream open included.
    if (m_renderer && m_renderer->LoadTextureFromFile(texture, path)) return true;
    GetLog() << "[!] Failed to set texture content from '" << path << "'.\n";
    return false;
}

void zEngine::UpdateTextureStreams(i32 dt) {
    // Only the current cache's first texture list is advanced.
    auto& textures = m_currentCache->GetTextureList(false);
    for (auto* node = textures.GetHead(); node; node = node->next) {
        if (zTexture* texture = node->value.Get()) texture->UpdateStream(dt);
    }
}

void zEngine::PushLoadContext() {
    // The index grows even past the depth. Every level from 4 up shares the spare entry, so the
    // pops still balance and bring back entries 3 down to 0 in order.
    ++m_loadContextIndex;
    if (m_loadContextIndex >= i32(LoadContextDepth)) GetLog() << "[!] Load context stack overflow.\n";
    // The entry is cleared so it holds only the pointer the typed push then sets.
    GetLoadContext() = zLoadContext();
}

void zEngine::PushLoadContextGeometry(zGeometry* geometry) {
    PushLoadContext();
    GetLoadContext().geometry = geometry;
}

void zEngine::PushLoadContextSecond(void* second) {
    PushLoadContext();
    GetLoadContext().second = second;
}

void zEngine::PushLoadContextObject(zItem* object) {
    PushLoadContext();
    GetLoadContext().object = object;
}

void zEngine::PopLoadContext() {
    --m_loadContextIndex;
    if (m_loadContextIndex < 0) {
        GetLog() << "[!] Load context stack underflow.\n";
        // Staying at the base keeps the next push off the base context.
        m_loadContextIndex = 0;
    }
}

zLoadContext& zEngine::GetLoadContext() {
    // Any index outside 0 to 3 maps to the spare at index 4.
    if (m_loadContextIndex < 0 || m_loadContextIndex >= i32(LoadContextDepth)) {
        return m_loadContexts[LoadContextDepth];
    }
    return m_loadContexts[m_loadContextIndex];
}

void zEngine::SetLoadContextGeometry(zGeometry* geometry) {
    // Clearing first leaves only the new pointer; the current entry is overwritten, and no entry
    // is pushed.
    GetLoadContext() = zLoadContext();
    GetLoadContext().geometry = geometry;
}

void zEngine::SetLoadContextSecond(void* second) {
    GetLoadContext() = zLoadContext();
    GetLoadContext().second = second;
}

void zEngine::SetLoadContextObject(zItem* object) {
    GetLoadContext() = zLoadContext();
    GetLoadContext().object = object;
}
