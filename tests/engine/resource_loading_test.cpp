// The loaders' wrappers: the set-up flag, the resource-loaded callbacks with
// the allocation category they run under, missing-resource callbacks that
// change the name, and empty paths.
#include <gtest/gtest.h>

#include <functional>

#include "audio/sound.h"
#include "core/alloc_category.h"
#include "engine/resource_cache.h"
#include "engine_fixtures.h"
#include "io/file_road.h"
#include "picture/picture.h"
#include "render/geometry.h"
#include "render/texture.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// Member order matters. The log capture comes first, and the engine comes before the renderer and
// mixer that take its address. Members are destroyed in reverse, and the destructor body frees the
// caches while the renderer and mixer still exist.
struct LoaderFixture {
    LogCapture log;
    ScratchDirectory scratch;
    zEngine engine;
    RecordingRenderer renderer{&engine, true};
    RecordingMixer mixer{&engine, true};
    RecordingListener listener;
    CountingEvents events;

    explicit LoaderFixture(const char* name) : scratch(name) {
        // File-system state and the missing-resource flag are global, so each fixture resets them
        // at both ends to keep tests apart.
        FileSystemReset();
        ClearMissingResourceFlag();
        engine.AddCoreListener(&listener);
        engine.SetEventInterface(&events);
    }
    ~LoaderFixture() {
        engine.FreeResourceCaches();
        engine.RemoveCoreListener(&listener);
        FileSystemReset();
        ClearMissingResourceFlag();
    }
};

// What each resource-loaded callback saw.
struct LoadedCalls {
    int count = 0;
    u32 category = 0;
    void* last = nullptr;
};
// Indexed by the kind passed to Note; InstallLoadedCallbacks zeroes every entry so counts start at
// 0 in each test.
LoadedCalls g_loaded[4]; // geometry, texture, picture, sound

void Note(int kind, void* resource) {
    ++g_loaded[kind].count;
    // Read inside the callback, so the test sees the category the loader had set while the
    // callback ran.
    g_loaded[kind].category = GetAllocCategory();
    g_loaded[kind].last = resource;
}
void GeometryLoaded(zGeometry* geometry) {
    Note(0, geometry);
}
void TextureLoaded(zTexture* texture) {
    Note(1, texture);
}
void PictureLoaded(zPicture* picture) {
    Note(2, picture);
}
void SoundLoaded(zSound* sound) {
    Note(3, sound);
}

void InstallLoadedCallbacks(zEngine& engine) {
    for (auto& calls : g_loaded)
        calls = LoadedCalls();
    engine.geometryLoadedCallback = &GeometryLoaded;
    engine.textureLoadedCallback = &TextureLoaded;
    engine.pictureLoadedCallback = &PictureLoaded;
    engine.soundLoadedCallback = &SoundLoaded;
}

// The name a missing-resource callback swaps in.
std::string g_replacement;
int g_redirects = 0;
// Rewrites the requested name in place; the loaders then go on with the new name.
void Redirect(zString& name) {
    ++g_redirects;
    name = g_replacement.c_str();
}

} // namespace

TEST(ResourceLoading, LoadedCallbacksRunOncePerNewResourceUnderItsCategory) {
    LoaderFixture f("loaded_callbacks");
    InstallLoadedCallbacks(f.engine);
    const std::string tga = f.scratch.File("a.tga");
    const std::string wav = f.scratch.File("s.wav");
    WriteBytes(tga, SmallTga());
    WriteBytes(wav, SmallWav());

    struct Case {
        const char* what;
        int kind;
        std::function<void*()> load;
        u32 category;
    };
    // Geometry and texture callbacks run under category 8, pictures under 7, and sounds under 6.
    // The geometry name does not exist, yet the loader still returns a resource and fires the
    // callback once.
    const Case cases[] = {
        {"geometry", 0, [&] { return (void*)f.engine.LoadGeometry("nowhere.zml", false, false); }, 8},
        {"texture", 1, [&] { return (void*)f.engine.LoadTexture(tga.c_str(), false, false); }, 8},
        {"picture", 2, [&] { return (void*)f.engine.LoadPicture(tga.c_str(), false); }, 7},
        {"sound", 3, [&] { return (void*)f.engine.LoadSound(wav.c_str()); }, 6},
    };
    for (const auto& c : cases) {
        // Set before each case so the test can check that the loader puts the caller's category
        // back after the load.
        SetAllocCategory(3);
        void* first = c.load();
        // The same pointer comes back and the count stays at 1, because a cache hit fires no
        // callback.
        void* second = c.load(); // a cache hit is no new load
        EXPECT_EQ(first, second) << c.what;
        EXPECT_EQ(g_loaded[c.kind].count, 1) << c.what;
        EXPECT_EQ(g_loaded[c.kind].last, first) << c.what;
        EXPECT_EQ(g_loaded[c.kind].category, c.category) << c.what;
        EXPECT_EQ(GetAllocCategory(), 3u) << c.what << ": category restored";
    }
    SetAllocCategory(0);
}

TEST(ResourceLoading, SoundLoadedCallbackOnlyForADecodedSound) {
    LoaderFixture f("sound_callback");
    InstallLoadedCallbacks(f.engine);
    const std::string bad = f.scratch.File("bad.wav");
    // 32 bytes of 'x' do not decode as a sound. Like the missing file, this still yields a sound
    // object, but the callback never fires.
    WriteBytes(bad, std::vector<u8>(32, 'x'));
    EXPECT_NE(f.engine.LoadSound(bad.c_str()), nullptr);
    EXPECT_NE(f.engine.LoadSound("nowhere.wav"), nullptr);
    EXPECT_EQ(g_loaded[3].count, 0);
}

TEST(ResourceLoading, SetupFlagOffLeavesRendererAndMixerAlone) {
    LoaderFixture f("setup_off");
    const std::string tga = f.scratch.File("a.tga");
    const std::string wav = f.scratch.File("s.wav");
    WriteBytes(tga, SmallTga());
    WriteBytes(wav, SmallWav());
    // With set-up off, the texture and sound are still decoded in memory, but the renderer, the
    // mixer and the event interface get no set-up call.
    f.engine.SetSetupResources(false);
    EXPECT_FALSE(f.engine.GetSetupResources());
    zTexture* texture = f.engine.LoadTexture(tga.c_str(), false, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 2u);
    zSound* sound = f.engine.LoadSound(wav.c_str());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->frameCount, 4u);
    EXPECT_EQ(f.renderer.setupTextureCalls, 0);
    EXPECT_EQ(f.mixer.createdSoundData, 0);
    EXPECT_EQ(f.events.setups, 0);

    f.engine.SetSetupResources(true);
    // b.tga was never written, yet the texture given for it still goes through renderer set-up now
    // that the flag is on again, making exactly one call.
    f.engine.LoadTexture(f.scratch.File("b.tga").c_str(), false, false);
    EXPECT_EQ(f.renderer.setupTextureCalls, 1);
}

// A texture file that is there but cannot be decoded gives an empty texture
// and the content line; only a file not found raises the missing-resource
// flag, as for geometries and sounds.
TEST(ResourceLoading, UndecodableTextureLeavesTheMissingResourceFlagDown) {
    // The four header bytes are overwritten so the file reads but cannot be decoded; the empty
    // file in the same list fails for lack of data.
    std::vector<u8> huge = SmallTga();
    huge[12] = 0x00; // 16384 x 65535
    huge[13] = 0x40;
    huge[14] = 0xFF;
    huge[15] = 0xFF;
    const std::vector<u8> files[] = {{}, huge};
    for (const std::vector<u8>& bytes : files) {
        // A fresh fixture per file resets the flag and the captured log between the two runs.
        LoaderFixture f("undecodable");
        const std::string path = f.scratch.File("crate.tga");
        WriteBytes(path, bytes);
        zTexture* texture = f.engine.LoadTexture(path.c_str(), false, false);
        ASSERT_NE(texture, nullptr) << bytes.size();
        EXPECT_EQ(texture->GetPixels(), nullptr) << bytes.size();
        EXPECT_FALSE(IsMissingResourceFlagRaised()) << bytes.size();
        EXPECT_NE(f.log.Text().find("[!] Failed to set texture content from '" + path + "'.\n"), std::string::npos)
            << f.log.Text();
        EXPECT_EQ(f.log.Text().find("Failed to locate"), std::string::npos) << f.log.Text();
    }
}

TEST(ResourceLoading, AMissingTextureIsReportedAsNotFound) {
    LoaderFixture f("not_found");
    // A file that is not found still gives a non-null texture; the raised flag and the locate
    // message are what tell the caller.
    ASSERT_NE(f.engine.LoadTexture("gone.tga", false, false), nullptr);
    EXPECT_TRUE(IsMissingResourceFlagRaised());
    EXPECT_NE(f.log.Text().find("[!] Failed to locate 'gone.tga' on the search path.\n"), std::string::npos)
        << f.log.Text();
}

TEST(ResourceLoading, MissingTextureCallbackMayNameACachedTexture) {
    LoaderFixture f("redirect_cached");
    const std::string tga = f.scratch.File("a.tga");
    WriteBytes(tga, SmallTga());
    zTexture* cached = f.engine.LoadTexture(tga.c_str(), false, false);
    ASSERT_NE(cached, nullptr);
    const size_t eventsBefore = f.listener.events.size();

    g_replacement = tga;
    g_redirects = 0;
    f.engine.missingTextureCallback = &Redirect;
    // The replacement name hits the cache, so the texture already loaded comes back with no load
    // event and no second cache entry.
    EXPECT_EQ(f.engine.LoadTexture("gone.tga", false, false), cached);
    EXPECT_EQ(g_redirects, 1);
    EXPECT_EQ(f.listener.events.size(), eventsBefore); // no event for a hit
    EXPECT_EQ(f.engine.GetResourceCache()->GetTextureList(false).GetCount(), 1u);
}

TEST(ResourceLoading, MissingTextureCallbackMayNameAnotherFile) {
    LoaderFixture f("redirect_file");
    const std::string tga = f.scratch.File("found.tga");
    WriteBytes(tga, SmallTga());
    g_replacement = tga;
    g_redirects = 0;
    f.engine.missingTextureCallback = &Redirect;
    zTexture* texture = f.engine.LoadTexture("gone.tga", false, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(g_redirects, 1);
    // The texture takes the replacement name, not the one requested.
    EXPECT_TRUE(texture->GetName() == tga.c_str());
    EXPECT_EQ(texture->GetWidth(), 2u);
    EXPECT_EQ(f.log.Text().find("[!] Failed to set texture content"), std::string::npos) << f.log.Text();
}

TEST(ResourceLoading, MissingSoundCallbackMayNameAnotherFile) {
    LoaderFixture f("redirect_sound");
    const std::string wav = f.scratch.File("found.wav");
    WriteBytes(wav, SmallWav());
    g_replacement = wav;
    g_redirects = 0;
    f.engine.missingSoundCallback = &Redirect;
    zSound* sound = f.engine.LoadSound("gone.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(g_redirects, 1);
    EXPECT_TRUE(sound->name == wav.c_str());
    EXPECT_TRUE(sound->path == wav.c_str());
    EXPECT_EQ(sound->frameCount, 4u);
    EXPECT_EQ(f.log.Text().find("[!]"), std::string::npos) << f.log.Text();
    // The next load of the missing name finds the sound under its new name.
    EXPECT_EQ(f.engine.LoadSound("gone.wav"), sound);
    // The cache is searched under "gone.wav" and misses, so the callback runs again. The name it
    // swaps in then hits, so only one sound stays listed.
    EXPECT_EQ(g_redirects, 2);
    EXPECT_EQ(f.engine.GetResourceCache()->GetSoundList().GetCount(), 1u);
}

// An empty path made the loaders give null, which callers of a loader never
// expect unless memory ran out.
TEST(ResourceLoading, EmptyPathGaveNullInsteadOfAMissingResource) {
    LoaderFixture f("empty_path");
    int missingCalls = 0;
    // A lambda without captures converts to the plain function pointer the callback fields hold,
    // so the counter is reached through a static.
    static int* s_missing = nullptr;
    s_missing = &missingCalls;
    auto countMissing = [](zString&) { ++*s_missing; };
    f.engine.missingTextureCallback = countMissing;
    f.engine.missingGeometryCallback = countMissing;
    f.engine.missingSoundCallback = countMissing;

    zTexture* texture = f.engine.LoadTexture("", false, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetPixels(), nullptr);
    // The empty texture is cached under the empty name, so the second request returns it without
    // another callback.
    EXPECT_EQ(f.engine.LoadTexture("", false, false), texture);
    EXPECT_NE(f.engine.LoadGeometry("", false, false), nullptr);
    EXPECT_NE(f.engine.LoadPicture("", false), nullptr);
    EXPECT_NE(f.engine.LoadParticleModel("", false), nullptr);
    EXPECT_NE(f.engine.LoadSound(""), nullptr);
    EXPECT_EQ(missingCalls, 3); // the second texture load is a cache hit
    EXPECT_TRUE(IsMissingResourceFlagRaised());
    // The empty texture goes down the undecodable path with the content message, while the sound
    // reports a failed locate.
    EXPECT_NE(f.log.Text().find("[!] Failed to set texture content from ''.\n"), std::string::npos);
    EXPECT_NE(f.log.Text().find("[!] Failed to locate '', could not load sound.\n"), std::string::npos);
}
