// SIGINT, SIGTERM and SIGHUP stop a run while it loads, not only at the
// first frame's pump, and say so: between two items of the scene, and in a
// script at its next loop or call.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_fixture.h"
#include "platform/stop_signals.h"

namespace {

using StopSignalTest = AppTest;

const std::string Stopping = "[*] Stop requested: the run is stopping.\n";

TEST_F(StopSignalTest, SignalDuringLoadingStopsStartUp) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
        ASSERT_TRUE(OsInstallStopSignals());
        log.Reset();
        {
            zApplicationWin32 app;
            ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none"}));
            ASSERT_EQ(raise(signal), 0);
            EXPECT_FALSE(app.Init());
            EXPECT_TRUE(app.IsStopping());
            // Said once, however often it is asked.
            EXPECT_TRUE(app.StopRequested());
            EXPECT_FALSE(app.PumpMessages());
        }
        OsRemoveStopSignals();
        const std::string text = log.Text();
        EXPECT_EQ(text.find("[H] Loading scene"), std::string::npos) << text;
        EXPECT_EQ(text.find(Stopping), text.rfind(Stopping)) << text;
        EXPECT_NE(text.find(Stopping), std::string::npos) << text;
    }
}

TEST_F(StopSignalTest, NoSignalNoLine) {
    PutMemoryFile("t.zms", "<ZML=1.0><Scene=<Items>>");
    ASSERT_TRUE(OsInstallStopSignals());
    zApplicationWin32 app;
    ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none"}));
    EXPECT_TRUE(app.Init());
    EXPECT_FALSE(app.IsStopping());
    EXPECT_TRUE(app.PumpMessages());
    OsRemoveStopSignals();
    EXPECT_EQ(log.Text().find(Stopping), std::string::npos);
}

void WriteDiskFile(const char* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The missing-resource callback of the tests below: the signal arrives while
// the n-th missing resource loads, in the middle of a step.
int g_missing = 0;
int g_signalAt = 0;
void SignalAtTheNthMissingResource(zString& /*name*/) {
    if (++g_missing == g_signalAt) raise(SIGTERM);
}

// The integer global name of the app's VM; -1 when there is none.
int ScriptInt(zApplication& app, const char* name) {
    zScriptValue value;
    if (!app.GetProject().GetVM().GetValue(name, value, nullptr)) return -1;
    i32 number = -1;
    return value.GetVariant().GetInt(number) ? number : -1;
}

// Twenty objects, each missing its geometry; the signal comes with the third.
TEST_F(StopSignalTest, SignalDuringTheSceneLoadStopsItBetweenItems) {
    std::string items;
    for (int index = 0; index < 20; ++index) {
        const std::string number = std::to_string(index);
        items += "<MObject=<MItem=<Id=\"o" + number + "\"><UId=" + number +
                 "><Active>><Object=<Geometry=\"g" + number + ".zge\">>>";
    }
    WriteDiskFile("t.zms", "<ZML=1.0>\n<Scene=<Items=" + items + ">>\n");
    ASSERT_TRUE(OsInstallStopSignals());
    {
        zApplicationWin32 app;
        ASSERT_TRUE(Parse(app, {"t.zms", "-r", "none", "-m", "none"}));
        app.Startup();
        g_missing = 0;
        g_signalAt = 3;
        app.GetEngine().missingGeometryCallback = SignalAtTheNthMissingResource;
        log.Reset();
        EXPECT_FALSE(app.Init());
        EXPECT_TRUE(app.IsStopping()) << log.Text();
        ASSERT_NE(app.GetScene(), nullptr);
        EXPECT_EQ(app.GetScene()->GetAllItems().GetCount(), 3u);
        EXPECT_EQ(g_missing, 3);
        EXPECT_EQ(log.Text().find("Done loading scene"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("[H] Setup scene"), std::string::npos) << log.Text();
        app.Shutdown();
        ClearMissingResourceFlag();
    }
    OsRemoveStopSignals();
}

// Each script would count to a million; the signal comes with the first
// missing texture (or the third, for the twenty items' set-up), and the
// script stops at its next loop jump or call, with no script error: the VM
// lives, and what comes after the step does not run.
TEST_F(StopSignalTest, SignalDuringAStartUpScriptStopsItAtItsNextLoopOrCall) {
    const std::string countToAMillion =
        "EngineLoadTexture(g_engine, \"gone.tga\"); for (local i = 0; i < 1000000; i++) ::n++;";
    std::string items;
    for (int index = 0; index < 20; ++index) {
        const std::string number = std::to_string(index);
        items += "<MObject=<MItem=<Id=\"o" + number + "\"><UId=" + number +
                 "><Active><ScriptUnit=<Script=\"i.nut\"><Class=\"I\">>>>";
    }
    WriteDiskFile("inc.nut", "::n <- 0; ::after <- 0; " + countToAMillion);
    WriteDiskFile("after.nut", "::after <- 1;");
    WriteDiskFile("plain.zms", "<ZML=1.0>\n<Scene=<Items>>\n");
    WriteDiskFile("setup.zms", "<ZML=1.0>\n<Scene=<ScriptUnit=<Script=\"s.nut\"><Class=\"S\">>>\n");
    WriteDiskFile("s.nut", "::n <- 0; ::after <- 0; class S { function OnSetup(s) { " + countToAMillion +
                               " } function OnReset(s) { ::after <- 1; } }");
    WriteDiskFile("items.zms", "<ZML=1.0>\n<Scene=<Items=" + items + ">>\n");
    // A unit whose constructor, or whose file's top level, the stop ends has
    // no instance: no VM is killed for the class that is missing.
    WriteDiskFile("ctor.zms", "<ZML=1.0>\n<Scene=<ScriptUnit=<Script=\"c.nut\"><Class=\"C\">>>\n");
    WriteDiskFile("c.nut", "::n <- 0; ::after <- 0; class C { constructor() { " + countToAMillion +
                               " } function OnSetup(s) { ::after <- 1; } }");
    WriteDiskFile("top.zms", "<ZML=1.0>\n<Scene=<ScriptUnit=<Script=\"top.nut\"><Class=\"T\">>>\n");
    WriteDiskFile("top.nut", "::n <- 0; ::after <- 0; " + countToAMillion + " class T {}");
    WriteDiskFile("i.nut", "::n <- 0; ::after <- 0; class I { function OnSetupDone(item) { ::n++; "
                           "EngineLoadTexture(g_engine, \"gone\" + ::n + \".tga\"); } "
                           "function OnReset(item) { ::after <- 1; } }");
    const struct {
        const char* step;
        std::initializer_list<const char*> arguments;
        int signalAt;
        int counted; // ::n when the script stopped (the for loop's first jump is to its test)
    } cases[] = {
        {"an include", {"plain.zms", "-r", "none", "-m", "none", "-I", "inc.nut", "-I", "after.nut"}, 1, 0},
        {"the scene's OnSetup", {"setup.zms", "-r", "none", "-m", "none"}, 1, 0},
        {"the items' set-up", {"items.zms", "-r", "none", "-m", "none"}, 3, 3},
        {"a unit's constructor", {"ctor.zms", "-r", "none", "-m", "none"}, 1, 0},
        {"a unit's script file", {"top.zms", "-r", "none", "-m", "none"}, 1, 0},
    };
    ASSERT_TRUE(OsInstallStopSignals());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        zApplicationWin32 app;
        ASSERT_TRUE(Parse(app, c.arguments));
        app.Startup();
        g_missing = 0;
        g_signalAt = c.signalAt;
        app.GetEngine().missingTextureCallback = SignalAtTheNthMissingResource;
        log.Reset();
        EXPECT_FALSE(app.Init());
        EXPECT_TRUE(app.IsStopping());
        EXPECT_FALSE(app.GetProject().GetVM().IsKilled());
        EXPECT_EQ(ScriptInt(app, "n"), c.counted);
        EXPECT_EQ(ScriptInt(app, "after"), 0);
        EXPECT_EQ(log.Text().find("Exception"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("Killing VM"), std::string::npos) << log.Text();
        app.Shutdown();
        ClearMissingResourceFlag();
        OsInstallStopSignals();
    }
    OsRemoveStopSignals();
}

} // namespace
