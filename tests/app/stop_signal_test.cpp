// SIGINT and SIGTERM stop a run while it loads, not only at the first
// frame's pump, and say so.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "platform/stop_signals.h"

namespace {

using StopSignalTest = AppTest;

const std::string Stopping = "[*] Stop requested: the run is stopping.\n";

TEST_F(StopSignalTest, SignalDuringLoadingStopsStartUp) {
    for (const int signal : {SIGINT, SIGTERM}) {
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

} // namespace
