// Floats that do not fit an integer (NaN, the infinities, 1e10, ±1e30, and
// -1e39, which a 32-bit float holds as -infinity) given to every native that
// turns a script float into an integer. Each native either refuses them with
// "parameter <n> is out of range" or clamps them and goes on; an in-range
// value (2.5) is never refused. Under UBSan an unchecked conversion aborts.
//
// In each call "$" stands for the value; the scripts see Nan and Inf as root
// variables. "rec" is a renderer whose output is 1280 x 720, "pic" a 16 x 16
// picture, "light" a spot light.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/managed_object.h"
#include "scene/scene.h"
#include "tests/scriptapi/ui_fixture.h"
#include "tests/support/recording_renderer.h"

namespace {

// Pairs one script call, whose "$" marks every place a bad value goes, with the outcome the test
// demands. Parameters are counted from 1 at the call's first argument, the handle included. So
// {"RendererSetViewport(rec, $, 0.0, 1.0, 1.0)", 2} expects "error: parameter 2 is out of range"
// for each bad value.
struct FloatRow {
    const char* call;
    // The parameter named by the refusal; 0 when the value is clamped and the
    // call goes on.
    int refusedParameter;
};

// These strings are pasted into the script source as they stand. "Nan" and "Inf" are the root
// variables bound in SetUp, and "-Inf" is unary minus applied to one of them. Each row is run once
// per entry, seven times, before its 2.5 run.
const char* const BadValues[] = {"Nan", "Inf", "-Inf", "1e30", "-1e30", "1e10", "-1e39"};

class FloatArgumentsApi : public UIApiFixture {
  public:
    // Builds everything the rows name before any of them runs. That is the 1280 x 720 renderer
    // "rec", the spot light, the scene handle, the Nan and Inf roots, the 16 x 16 picture and the
    // helper R.
    void SetUp() override {
        UIApiFixture::SetUp();
        // The 1280 x 720 size here is what the viewport test later reads back through
        // recorder.viewport.
        ASSERT_TRUE(recorder.Open(1280, 720, 32, false));
        SetHandle("rec", &recorder, ScriptKindRenderer);
        zMLight* spot = scene->AddLight("spot", 3, 1.0f);
        ASSERT_TRUE(spot);
        // The light is handed over as a zMItem* but tagged ScriptKindLight, so LightSetConeAngle
        // accepts "light".
        SetHandle("light", static_cast<zMItem*>(spot), ScriptKindLight);
        SetHandle("scene", scene.Get(), ScriptKindScene);
        // The float is pushed and then bound as a root, because the script text "Nan" and "Inf"
        // must resolve by name in every row.
        sq_pushfloat(V(), NAN);
        SetRoot("Nan");
        sq_pushfloat(V(), INFINITY);
        SetRoot("Inf");
        // Makes the root "pic" as a 16 x 16 picture. It also defines R, which builds a Rect from
        // four numbers, so that bad values can reach Rect fields that a literal call could not
        // fill.
        ASSERT_TRUE(
            Run("::pic <- PictureNew(); PictureAlloc(pic, 16, 16);\n"
                "function R(sx, sy, ex, ey) { local r = Rect(); r.sx = sx; r.sy = sy; r.ex = ex; r.ey = ey;"
                " return r; }\n",
                "setup.nut"));
        // Clears whatever setup wrote, so nothing from setup.nut shows up in a test's log checks.
        log.Reset();
    }

    void TearDown() override {
        // The VM closes first so that no script handle outlives the scene it refers to. The scene
        // is then dropped while the engine and vm it was built with still exist, before the base
        // fixture tears those down.
        vm.Close();
        scene = zSharedPtr<zScene>();
        UIApiFixture::TearDown();
    }

    // Each row with each bad value, then with 2.5.
    template <size_t Count> void ExpectRows(const FloatRow (&rows)[Count]) {
        // For each bad value, the expected text is either the refusal of row.refusedParameter or
        // "ok" when the row is 0. The 2.5 run must always print "ok". For example, "SystemRand($)"
        // with "1e10" becomes "SystemRand(1e10); print("ok")". Because the refusal stops the
        // script, only "error: parameter 1 is out of range" is printed.
        for (const FloatRow& row : rows) {
            for (const char* value : BadValues) {
                const std::string expected =
                    row.refusedParameter
                        ? "error: parameter " + std::to_string(row.refusedParameter) + " is out of range"
                        : std::string("ok");
                // The row and value are streamed with the check, so a failure names the exact call
                // and input that broke.
                EXPECT_EQ(Printed(Call(row.call, value)), expected) << row.call << " with " << value;
            }
            EXPECT_EQ(Printed(Call(row.call, "2.5")), "ok") << row.call << " with 2.5";
        }
    }

    static std::string Call(const std::string& call, const char* value) {
        std::string script = call;
        // The search resumes at the start of the inserted text, which holds no '$', so each
        // placeholder is filled once. For example, "Vector($, $, $)" with "-1e30" becomes
        // "Vector(-1e30, -1e30, -1e30)".
        for (size_t at = script.find('$'); at != std::string::npos; at = script.find('$', at))
            script.replace(at, 1, value);
        // The trailing print is what a clamped call produces. A refused call raises before it
        // runs, so its output is the error alone.
        return script + "; print(\"ok\")";
    }

    RecordingRenderer recorder{&engine, false};
    // The scene is built with the fixture's engine and vm. That is why TearDown releases it before
    // UIApiFixture::TearDown.
    zSharedPtr<zScene> scene{new zScene(&engine, &vm)};
};

TEST_F(FloatArgumentsApi, RendererViewportIsRefused) {
    // One row refuses each of the four viewport numbers at its own position, 2 through 5. The last
    // row checks that an all-zero viewport is taken on a 0 x 0 output.
    const FloatRow rows[] = {
        {"RendererSetViewport(rec, $, 0.0, 1.0, 1.0)", 2},
        {"RendererSetViewport(rec, 0.0, $, 1.0, 1.0)", 3},
        {"RendererSetViewport(rec, 0.0, 0.0, $, 1.0)", 4},
        {"RendererSetViewport(rec, 0.0, 0.0, 1.0, $)", 5},
        // The null renderer's output is 0 x 0: only a product of 0 fits.
        {"RendererSetViewport(g_render, 0.0, 0.0, 0.0, 0.0); RendererSetViewport(g_render, 0, 0, 1, 1)", 0},
    };
    // These rows only compare printed text. The state left behind by a refusal is checked
    // separately below.
    ExpectRows(rows);
    // A refused viewport leaves the last one set.
    EXPECT_EQ(Printed("RendererSetViewport(rec, 0, 0, 1, 1); RendererSetViewport(rec, 0, 0, 1, -1e39)"),
              "error: parameter 5 is out of range");
    // The accepted 0, 0, 1, 1 viewport was scaled by the 1280 x 720 output, giving 1 × 1280 = 1280
    // and 1 × 720 = 720. These four values show that the refused -1e39 left it untouched.
    EXPECT_EQ(recorder.viewport[0], 0);
    EXPECT_EQ(recorder.viewport[1], 0);
    EXPECT_EQ(recorder.viewport[2], 1280);
    EXPECT_EQ(recorder.viewport[3], 720);
}

TEST_F(FloatArgumentsApi, IntegerArgumentsAreRefused) {
    // Every row here expects a refusal. The convolution row shows that a bad element inside the
    // kernel array is reported at the array's own position, 4, not at an index within it. Rows
    // that build a window or widget first refuse the bad value passed to the outer call, which is
    // still numbered from that outer call's first argument.
    const FloatRow rows[] = {
        {"EngineCreateCanvasTexture(g_engine, $, 4)", 2},
        {"EngineCreateCanvasTexture(g_engine, 4, $)", 3},
        {"EngineCreateTexture(g_engine, $, 4, false)", 2},
        {"EngineCreateTexture(g_engine, 4, $, false)", 3},
        {"EngineSetFixedFramerateCorrection(g_engine, $)", 2},
        {"SystemRand($)", 1},
        {"SystemSeedRand($)", 1},
        {"SceneSuspendScriptUpdate(scene, $)", 2},
        {"PictureApplyConvolution(pic, 1, 1, [$])", 4},
        {"UISetInternalResolution(ui, $, 480)", 2},
        {"UISetInternalResolution(ui, 640, $)", 3},
        {"UISetGlobalFadeColor(ui, $, 0, 0)", 2},
        {"UISetGlobalFadeColor(ui, 0, $, 0)", 3},
        {"UISetGlobalFadeColor(ui, 0, 0, $)", 4},
        {"UIAddSprite(ui, $, ntex, 0, 0, 8, 8)", 2},
        {"UIAddWindow(ui, $, 0, 0, 8, 8)", 2},
        {"UIAddBitmapWindow(ui, $, \"b.tga\", 0, 0, 8, 8)", 2},
        {"WindowGetChild(UIAddWindow(ui, 1, 0, 0, 8, 8), $)", 2},
        {"WindowSetStyle(UIAddWindow(ui, 1, 0, 0, 8, 8), $)", 2},
        {"WindowAddStyle(UIAddWindow(ui, 1, 0, 0, 8, 8), $)", 2},
        {"WindowRemoveStyle(UIAddWindow(ui, 1, 0, 0, 8, 8), $)", 2},
        {"WindowSetBackgroundColor(UIAddWindow(ui, 1, 0, 0, 8, 8), $)", 2},
        {"WindowSetEventHandler(UIAddWindow(ui, 1, 0, 0, 8, 8), $, function(w) {})", 2},
        {"WindowSetEventHandlerWithContext(UIAddWindow(ui, 1, 0, 0, 8, 8), $, null, function(c, w) {})", 2},
        {"UIAddCanvasWidget(ui, $, 4, 4)", 2},
        {"UIAddCanvasWidget(ui, 1, $, 4)", 3},
        {"UIAddCanvasWidget(ui, 1, 4, $)", 4},
        {"UIAddHorizontalSizerWidget(ui, $)", 2},
        {"UIAddVerticalSizerWidget(ui, $)", 2},
        {"UIAddContainerWidget(ui, $)", 2},
        {"UIAddSpacerWidget(ui, $)", 2},
        {"UIAddBitmapWidget(ui, $, \"b.tga\")", 2},
        {"UIAddStaticTextWidget(ui, $, \"a\", \"default.ttf\")", 2},
        {"UIAddCheckWidget(ui, $, \"a\", \"default.ttf\", false)", 2},
        {"SizerSetBorderSize(UIAddHorizontalSizerWidget(ui, 1), $, 0, 0, 0)", 2},
        {"SizerSetBorderSize(UIAddHorizontalSizerWidget(ui, 1), 0, $, 0, 0)", 3},
        {"SizerSetBorderSize(UIAddHorizontalSizerWidget(ui, 1), 0, 0, $, 0)", 4},
        {"SizerSetBorderSize(UIAddHorizontalSizerWidget(ui, 1), 0, 0, 0, $)", 5},
        {"TextSetAlignment(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), $)", 2},
        {"TextSetFormat(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), $)", 2},
        {"TextSetSize(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), $)", 2},
        {"TextSetColor(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), $, 0, 0, 0)", 2},
        {"TextSetColor(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), 0, $, 0, 0)", 3},
        {"TextSetColor(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), 0, 0, $, 0)", 4},
        {"TextSetColor(UIAddStaticTextWidget(ui, 1, \"a\", \"default.ttf\"), 0, 0, 0, $)", 5},
        {"CheckWidgetSetLabelSize(UIAddCheckWidget(ui, 1, \"a\", \"default.ttf\", false), $)", 2},
        {"WidgetSetHAlign(CastToWidget(UIAddSpacerWidget(ui, 1)), $)", 2},
        {"WidgetSetVAlign(CastToWidget(UIAddSpacerWidget(ui, 1)), $)", 2},
        {"WidgetSetEventHandler(CastToWidget(UIAddSpacerWidget(ui, 1)), $, function(w) {})", 2},
        {"WidgetSetEventHandlerWithContext(CastToWidget(UIAddSpacerWidget(ui, 1)), $, null, function(c, w) "
         "{})",
         2},
    };
    // Each of the 51 rows runs eight times, with the seven bad values and then 2.5.
    ExpectRows(rows);
}

// UISetSkin: eight picture names, five numbers, a font name.
TEST_F(FloatArgumentsApi, SkinNumbersAreRefused) {
    // The handle is parameter 1 and the eight picture names are 2 to 9. The five numbers therefore
    // report 10 to 14, and the font name follows them.
    const FloatRow rows[] = {
        {"UISetSkin(ui, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", $, 0, 0, 0, 0, "
         "\"default.ttf\")",
         10},
        {"UISetSkin(ui, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", 0, $, 0, 0, 0, "
         "\"default.ttf\")",
         11},
        {"UISetSkin(ui, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", 0, 0, $, 0, 0, "
         "\"default.ttf\")",
         12},
        {"UISetSkin(ui, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", 0, 0, 0, $, 0, "
         "\"default.ttf\")",
         13},
        {"UISetSkin(ui, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", 0, 0, 0, 0, $, "
         "\"default.ttf\")",
         14},
    };
    // No skin row may accept a bad number. Each is refused at its own position.
    ExpectRows(rows);
}

// Positions, sizes, colours and scales kept as floats and clamped where they
// become pixels; the UI is drawn and measured after each change.
TEST_F(FloatArgumentsApi, PositionsAndColoursAreClamped) {
    // Every row expects "ok" for all seven bad values. Where a row ends in UIRender or a
    // WindowGet*Rect call, the stored float is pushed through drawing or measuring. That is where
    // it becomes pixels and has to be clamped, not refused.
    const FloatRow rows[] = {
        {"EngineSetClockScale(g_engine, $)", 0},
        {"EngineSetFixedDeltaFrame(g_engine, $)", 0},
        {"LightSetConeAngle(light, $)", 0},
        {"PictureSetPixel(pic, $, 1, Vector(1, 1, 1))", 0},
        {"PictureSetPixel(pic, 1, $, Vector(1, 1, 1))", 0},
        {"PictureSetPixel(pic, 1, 1, Vector($, $, $))", 0},
        {"PictureGetPixel(pic, $, 1)", 0},
        {"PictureGetPixel(pic, 1, $)", 0},
        {"PictureLine(pic, $, 1, 8, 8, Vector(1, 1, 1))", 0},
        {"PictureLine(pic, 1, $, 8, 8, Vector(1, 1, 1))", 0},
        {"PictureLine(pic, 1, 1, $, 8, Vector(1, 1, 1))", 0},
        {"PictureLine(pic, 1, 1, 8, $, Vector(1, 1, 1))", 0},
        {"PictureLine(pic, 1, 1, 8, 8, Vector($, $, $))", 0},
        {"PictureFill(pic, Vector($, $, $))", 0},
        {"PictureFillRect(pic, Vector(1, 1, 1), R($, $, $, $))", 0},
        {"PictureBlitRect(pic, pic, R($, 0, 8, 8), R(0, $, 8, 8), 0)", 0},
        {"PictureTextRender(pic, R(0, 0, 16, 16), \"A\", \"default.ttf\", {size = $, tracking = $, heading = "
         "$})",
         0},
        {"UIAddWindow(ui, 1, $, 0, 8, 8); UIRender(ui)", 0},
        {"UIAddWindow(ui, 1, 0, $, 8, 8); UIRender(ui)", 0},
        {"UIAddWindow(ui, 1, 0, 0, $, 8); UIRender(ui)", 0},
        {"UIAddWindow(ui, 1, 0, 0, 8, $); UIRender(ui)", 0},
        {"UIAddSprite(ui, 1, ntex, $, $, $, $); UIRender(ui)", 0},
        {"UIAddBitmapWindow(ui, 1, \"b.tga\", $, $, $, $); UIRender(ui)", 0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetPosition(w, $, $); WindowGetScreenRect(w); "
         "UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetSize(w, $, $); WindowGetRect(w); UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetPivot(w, $, $); WindowGetScreenRect(w); "
         "UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetScale(w, $, $); WindowGetScreenRect(w); "
         "UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetRotation(w, $); WindowGetScreenRect(w); "
         "UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetZOrder(w, $); UIRender(ui)", 0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 8, 8); WindowSetOpacity(w, $); UIRender(ui)", 0},
        {"UISetGlobalFadeEffect(ui, $); UIRender(ui)", 0},
        {"UISetCursorAutoHideDelay(ui, $); UIRender(ui)", 0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 64, 64); local c = UIAddContainerWidget(ui, 2);"
         "WindowSetBaseWidget(w, c); ContainerAddWidget(c, UIAddSpacerWidget(ui, 3), $, $, $, $); "
         "UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 64, 64); local c = UIAddContainerWidget(ui, 2);"
         "WindowSetBaseWidget(w, c); local s = UIAddSpacerWidget(ui, 3); ContainerAddWidget(c, s, 0, 0, 8, "
         "8);"
         "ContainerWidgetSetPosition(c, s, $, $); UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 64, 64); local t = UIAddStaticTextWidget(ui, 2, \"A\", "
         "\"default.ttf\");"
         "WindowSetBaseWidget(w, t); WidgetSetFormattingSize(CastToWidget(t), $, $); UIRender(ui)",
         0},
        {"local w = UIAddWindow(ui, 1, 0, 0, 64, 64); local t = UIAddStaticTextWidget(ui, 2, \"A\", "
         "\"default.ttf\");"
         "WindowSetBaseWidget(w, t); TextSetParameters(t, {size = $, tracking = $, heading = $}); "
         "UIRender(ui)",
         0},
    };
    // Row 0 values make ExpectRows demand "ok" for each bad value as well as for 2.5.
    ExpectRows(rows);
}

} // namespace
