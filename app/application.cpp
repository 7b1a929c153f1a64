#include "app/application.h"

#include "audio/mixer.h"
#include "core/clock.h"
#include "core/log.h"
#include "io/file_road.h"
#include "markup/script_value.h"
#include "platform/output_file.h"
#include "platform/stop_signals.h"
#include "picture/codec.h"
#include "render/raytrace/raytracer.h"
#include "render/renderer.h"
#include "app/scene_factory.h"
#include "scene/memory_layout.h"
#include "scene/raytrace_grab.h"
#include "scene/scene.h"
#include "ui/font_system.h"
#include "ui/hid.h"

namespace {

constexpr const char* ProductLine = "Kestrin stand-alone.\n";
constexpr const char* StartupScript = "scriptlib/zad.nut";
constexpr const char* ProfilerFontPath = "fonts/arial.zml";
constexpr const char* ProfilerFontName = "fonts/arial";

// The loaders' missing-resource callback: the name is left as it is, the
// flag the frame tests is raised.
void OnMissingResource(zString& /*name*/) {
    RaiseMissingResourceFlag();
}

// zString keeps no buffer when empty.
const char* TextOf(const zString& text) {
    return text.IsEmpty() ? "" : text.CStr();
}

void PrintBanner() {
    GetLog() << ProductLine;
    GetLog() << "Version: " << GetEngineVersion() << "\n";
    const zCoreTypeSizes sceneTypes = SceneCoreTypeSizes();
    PrintMemoryLayout(true, &sceneTypes);
    DumpSceneMemoryLayout();
}

} // namespace

zApplication::zApplication() {
    rootPath.Set("./");
    input.Set("scene.zms");
}

zApplication::~zApplication() {
    Shutdown();
    UnmountDataSource();
}

bool zApplication::AdoptRenderer(std::unique_ptr<zRenderer> made) {
    if (!made) return false;
    made->SetControlWord(FactoryControlClear, false);
    made->SetControlWord(FactoryControlSet, true);
    made->SetSystemWord(FactorySystemClear, false);
    made->SetSystemWord(FactorySystemSet, true);
    if (safeMode) made->SetSystemWord(SystemDisableShader, true);
    made->SetCleanResourceOnSetup(true);
    renderer = std::move(made);
    return true;
}

bool zApplication::AdoptMixer(std::unique_ptr<zMixer> made) {
    if (!made) return false;
    mixer = std::move(made);
    return true;
}

bool zApplication::Startup() {
    ClearMissingResourceFlag();
    engine.missingGeometryCallback = OnMissingResource;
    engine.missingTextureCallback = OnMissingResource;
    engine.missingSoundCallback = OnMissingResource;
    PrintBanner();
    RegisterPictureCodecs(true);
    return true;
}

void zApplication::AddSearchPaths() {
    for (auto* node = searchPaths.GetHead(); node; node = node->next)
        FileSystemAddSearchPath(TextOf(node->value));
}

bool zApplication::MountDataSource() {
    if (dataSource != DataSourceArchive) {
        FileSystemAddSearchPath(TextOf(rootPath));
        return true;
    }
    if (!archiveFS.Connect(TextOf(rootPath))) return false;
    zIOBaseFS* previous = FileSystemSetCurrent(&archiveFS);
    if (fallbackToDisk && FileSystemAddFallback(previous)) fallbackQueued = previous;
    return true;
}

void zApplication::UnmountDataSource() {
    if (fallbackQueued) FileSystemRemoveFallback(fallbackQueued);
    fallbackQueued = nullptr;
    if (FileSystemGetCurrent() == &archiveFS) FileSystemSetCurrent(nullptr);
}

bool zApplication::StartScripts() {
    FontSystemOpen();
    if (viewMode == ViewModeProject && !project.LoadFromFile(TextOf(input))) return false;
    if (!project.Open(viewMode == ViewModeProject)) return false;
    zSquirrelVM& vm = project.GetVM();
    vm.Include(StartupScript);
    for (auto* node = includes.GetHead(); node; node = node->next)
        vm.Include(TextOf(node->value));
    // After the includes, so their top level cannot see the defines.
    for (auto* node = defines.GetHead(); node; node = node->next)
        vm.SetGlobal(TextOf(node->value->GetName()), zScriptValue(*node->value), nullptr);
    return true;
}

bool zApplication::CreateScene() {
    if (viewMode == ViewModeProject) {
        project.Setup();
        if (profiler) project.LoadProfilerFont(ProfilerFontPath, ProfilerFontName);
        return true;
    }
    scene = NewPlayerScene(&engine, &project.GetVM(), "[!] Failed to create scene object.\n");
    if (!scene.Get()) return false;
    if (!scene->CreatePhysicWorld()) return false;
    if (!LoadSceneFile(*scene, TextOf(input)) || StopRequested()) return false;
    scene->RegisterAsPropertyCallback(engine.GetRenderer());
    scene->SetScriptGlobals(nullptr);
    scene->Setup(true, SceneOptimisationParameter);
    if (StopRequested()) return false;
    scene->Reset();
    if (profiler) scene->CreateProfiler(ProfilerFontPath, ProfilerFontName);
    return true;
}

bool zApplication::Init() {
    // A stop signal ends the long steps from here on between two items: the
    // scene's, and the scripts' at their next loop or call.
    engine.SetStopFlag(&OsStopFlag());
    project.GetVM().SetStopFlag(&OsStopFlag());
    AddSearchPaths();
    if (!MountDataSource() || StopRequested()) return false;
    if (!ownDataPath.IsEmpty()) FileSystemAddSearchPath(ownDataPath.CStr());
    // Raytracing draws scenes only: in project mode resources still go to
    // the renderer.
    if (!raytracePath.IsEmpty() && viewMode == ViewModeScene) {
        if (!CheckFrameSize() || !PrepareFrameDirectory()) return false;
        engine.SetSetupResources(false);
    }
    if (!CreateRenderer()) return false;
    // engine.cfg was read before the renderer existed.
    engine.GetRenderer()->SetGlobalAspectRatio(aspectRatio);
    if (!CreateMixer()) return false;
    engine.LoadRenderSettings(nullptr, &configuration);
    // The settings replace the factory's presets; safe mode still wins.
    if (safeMode) engine.GetRenderer()->SetSystemWord(SystemDisableShader, true);
    if (!OpenDisplay()) return false;
    if (!OpenAudio() || StopRequested()) return false;
    if (zHID* input = zHID::GetInstance()) input->Open(engine.GetRenderer()->GetWindowHandle());
    // A stop cuts these steps short, and may make them fail: it is asked of
    // first.
    const bool started = StartScripts();
    if (StopRequested() || !started) return false;
    const bool created = CreateScene();
    if (StopRequested() || !created) return false;
    StartClock();
    initialised = true;
    return true;
}

void zApplication::StartClock() {
    startClock = GetClock();
    lastFrameClock = startClock;
    runTicks = 0;
}

void zApplication::SceneFrame(bool& stop) {
    project.UpdateScriptClock();
    scene->Update(UpdateAll);
    scene->RenderSetup(RenderClear);
    scene->RenderToQueue(RenderClear);
    // EndDraw empties the queue.
    engine.GetRenderer()->RenderQueue();
    scene->RenderDone(RenderClear);
    scene->RenderUI(0);
    if (profiler) scene->UpdateProfiler(0.025f, 0.05f, true, nullptr);
    stop = (scene->GetFlags() & SceneEndRequested) != 0;
    if (!raytracePath.IsEmpty() && !RaytraceFrame()) frameWriteFailed = true;
}

i32 zApplication::FrameWidth() const {
    return raytraceWidth > 0 ? raytraceWidth : width;
}

i32 zApplication::FrameHeight() const {
    return raytraceHeight > 0 ? raytraceHeight : height;
}

bool zApplication::CheckFrameSize() const {
    const i32 frameWidth = FrameWidth(), frameHeight = FrameHeight();
    if (frameWidth > 0 && frameHeight > 0 && GetPictureBufferSize(u32(frameWidth), u32(frameHeight), 4) != 0)
        return true;
    GetLog() << "[!] Raytrace frame size " << frameWidth << "x" << frameHeight << " is too large: at most "
             << PictureMaxSide << " pixels a side and " << u32(PictureMaxBytes / 4) << " in all.\n";
    return false;
}

bool zApplication::PrepareFrameDirectory() {
    std::string reason;
    if (OsCreateDirectories(TextOf(raytracePath), reason) &&
        OsCanWriteDirectory(TextOf(raytracePath), reason)) {
        // Held to the end of the run: a second player's frames never mix in.
        switch (frameFolderLock.Lock(TextOf(raytracePath))) {
        case zOsOutputFile::OpenResult::Opened:
            return true;
        case zOsOutputFile::OpenResult::InUse:
            GetLog() << "[!] Frame folder '" << raytracePath << "' is in use by another process.\n";
            return false;
        case zOsOutputFile::OpenResult::Failed:
            reason = frameFolderLock.GetError();
            break;
        }
    }
    GetLog() << "[!] Cannot write frames into '" << raytracePath << "': " << reason.c_str() << ".\n";
    return false;
}

bool zApplication::StopRequested() {
    if (stopping) return true;
    if (!OsStopRequested()) return false;
    stopping = true;
    GetLog() << "[*] Stop requested: the run is stopping.\n";
    return true;
}

bool zApplication::RaytraceFrame() {
    if (StopRequested()) return true;
    const i32 frameWidth = FrameWidth(), frameHeight = FrameHeight();
    GetLog() << "[H] Raytracing frame " << frameCounter << " (" << frameWidth << "x" << frameHeight
             << ")...\n";
    // The scene is grabbed again each frame: its content may have changed.
    if (!raytraceRecord) raytraceRecord.reset(new zRaytraceScene);
    if (!raytracer) {
        raytracer.reset(new zRaytracer);
        zRaytracerOptions options = raytracer->GetOptions();
        options.aaGrid = u32(raytraceGrid);
        raytracer->SetOptions(options);
        // A stop signal cuts the frame short; the cut frame is not written.
        raytracer->SetAbortFlag(&OsStopFlag());
    }
    // A frame that cannot be traced (no memory for it) is a lost output;
    // a scene without a camera has nothing to trace.
    const bool traced = GrabRaytraceScene(*scene, *raytraceRecord) &&
                        raytracer->SetScene(raytraceRecord.get()) &&
                        raytracer->Trace(raytracePicture, frameWidth, frameHeight);
    if (StopRequested()) return true;
    if (!traced) {
        if (!raytraceRecord->hasCamera) return true;
        GetLog() << "[!] Frame " << frameCounter << " could not be raytraced; it is not written.\n";
        return false;
    }
    return raytraceWriter.Write(TextOf(raytracePath), frameCounter, raytracePicture);
}

void zApplication::ProjectFrame(bool& stop) {
    project.Evaluate(UpdateAll);
    project.Render(0);
    if (profiler) project.UpdateProfiler();
    stop = (project.flags & ProjectEnd) != 0;
}

bool zApplication::Frame() {
    if (zHID* input = zHID::GetInstance()) input->Update();
    engine.BeginDraw(true, true);
    bool stop = false;
    if (viewMode == ViewModeScene && scene.Get()) {
        SceneFrame(stop);
    } else if (viewMode == ViewModeProject) {
        ProjectFrame(stop);
    }
    engine.EndDraw(false, false, true);
    engine.GetRenderer()->ResetStatistics();
    SleepMilliseconds(1);
    ++frameCounter;
    if (HasOutputFailed()) return false;
    if (project.GetVM().IsKilled()) return false;
    if (IsMissingResourceFlagRaised() && !ignoreMissing) {
        GetLog() << "[!] Exiting due to missing resources.\n";
        return false;
    }
    u32 now = GetClock();
    runTicks += u32(now - lastFrameClock);
    lastFrameClock = now;
    // Signed: a negative run time is past after the first frame.
    if (runTime != 0 && i64(runTicks) > i64(runTime) * i64(ClockTicksPerSecond)) return false;
    if (stop) return false;
    return PumpMessages();
}

bool zApplication::IsAbnormalExit() {
    if (project.GetVM().IsKilled()) return true;
    if (IsMissingResourceFlagRaised() && !ignoreMissing) {
        GetLog() << "[!] Exiting due to missing resources.\n";
        return true;
    }
    return false;
}

void zApplication::FinishFrames() {
    if (!raytraceWriter.Finish()) frameWriteFailed = true;
}

bool zApplication::Shutdown() {
    if (shutDown) return true;
    shutDown = true;
    initialised = false;
    raytracer.reset();
    raytraceRecord.reset();
    raytracePicture.Free();
    if (!raytraceWriter.Release()) frameWriteFailed = true;
    frameFolderLock.Unlock();
    // The goodbyes (the scene's and the project's) still run after a stop
    // signal, but with the flag up: a loop in one stops at its next jump,
    // and the outputs below are committed.
    project.GetVM().SetStopLetsCallsIn(true);
    scene = nullptr;
    // The VM goes before the caches and devices: script handles hold
    // resources that free their data on the renderer and the mixer.
    project.Close(true);
    engine.FreeResourceCaches();
    FontSystemShutdown();
    zHID::DestroyInstance();
    if (zRenderer* current = engine.GetRenderer()) current->Close();
    if (zMixer* current = engine.GetMixer()) current->Close();
    renderer.reset();
    DropMixer();
    return true;
}

void zApplication::DropMixer() {
    if (mixer) OnMixerDeleting(mixer.get());
    mixer.reset();
}
