/*
 * Derives the player's paths from argv[0] and the executable path, then drives one run of
 * zApplicationWin32 in a fixed order: stop signals, Startup, command line, config, Init, the frame
 * loop, FinishFrames and Shutdown. Each way the run can end maps to one of the exit codes from
 * program.h.
 */
#include "app/program.h"

#include <cstring>

#include "app/player_application.h"
#include "platform/files.h"
#include "platform/stop_signals.h"

zString ProgramDirectory(const char* argv0) {
    if (!argv0) return zString();
    const char* cut = nullptr;
    for (const char* c = argv0; *c; ++c) {
        // cut points one past the separator, so "bin/player" gives "bin/".
        if (*c == ':' || *c == '\\' || *c == '/') cut = c + 1;
    }
    return cut ? zString(argv0, cut) : zString();
}

zString DefaultConfigPath(const zString& programDirectory) {
    zString path;
    if (programDirectory.IsEmpty()) {
        path.Set("./engine.cfg");
    } else {
        path = programDirectory;
        path.Append("engine.cfg");
    }
    return path;
}

zString OwnDataFolder(const std::string& executablePath) {
    const size_t file = executablePath.rfind('/');
    if (file == std::string::npos) return zString();
    // The program's folder without its trailing separators, then its parent.
    size_t end = executablePath.find_last_not_of('/', file);
    std::string parent = "/";
    if (end != std::string::npos) {
        const size_t folder = executablePath.rfind('/', end);
        // For "bin/player" there is no earlier '/', so the parent is "./".
        if (folder == std::string::npos) {
            parent = "./";
        } else {
            parent = executablePath.substr(0, folder + 1);
        }
    }
    parent += "share/kestrin";
    return zString(parent.c_str());
}

int RunPlayer(int argc, const char* const* argv) {
    zString programDirectory = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
    // From here on SIGINT, SIGTERM and SIGHUP end the run like Escape.
    OsInstallStopSignals();
    zApplicationWin32 app;
    app.ownDataPath = OwnDataFolder(OsExecutablePath());
    app.Startup();
    if (!app.ParseCommandLine(argc, argv)) return ExitBadCommandLine;
    // A config path given on the command line replaces the default beside the program.
    if (app.configPath.IsEmpty()) {
        app.LoadConfig(DefaultConfigPath(programDirectory));
    } else {
        app.LoadConfig(app.configPath);
    }
    if (!app.Init()) {
        app.DiscardOutputs();
        if (!app.StopRequested()) return ExitInitFailed;
        // Stopped while loading: an ordinary end.
        app.Shutdown();
        return ExitNormal;
    }
    while (app.Frame()) {
    }
    app.FinishFrames();
    // An output failure outranks an abnormal exit as the exit code.
    if (app.HasOutputFailed()) return ExitOutputFailed;
    if (app.IsAbnormalExit()) return ExitAbnormal;
    app.Shutdown();
    // The outputs are finished (renamed) in Shutdown, and may fail there.
    return app.HasOutputFailed() ? ExitOutputFailed : ExitNormal;
}
