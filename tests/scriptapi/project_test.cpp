// The Project group: a project opened on the fixture's engine runs the
// snippets in its own VM (g_project set by the project). Its scenes are small
// files: "a.zs2" and "b.zs2" are 2D scenes whose unit prints "draw <tag>"
// when drawn, "t.zms" is an empty 3D scene.
#include <gtest/gtest.h>

#include <string>

#include "app/project.h"
#include "tests/scriptapi/api_fixture.h"

namespace {

// Wraps a tag in ZML for a 2D scene whose script unit runs class S of s.nut with the parameter
// tag. Scene2DFile("a") ends in <Value="a">>>>>, so that scene's unit prints "draw a".
std::string Scene2DFile(const char* tag) {
    return std::string("<ZML=1.0><Scene2d=<ScriptUnit=<Script=\"s.nut\"><Class=\"S\">"
                       "<ParmList=<Parm=<Id=\"tag\"><Value=\"") +
           tag + "\">>>>>";
}

// The project class: OnRender calls ProjectRender, which renders the project
// again inside the first render.
constexpr const char* ProjectScript = R"(
unloadOnActivate <- false;
class P {
  name = "the project";
  renders = 0;
  function OnRender(p) { ++renders; print("OnRender " + renders); ProjectRender(p); }
  function OnActivateScene(p, i) {
    print("OnActivateScene " + ProjectSceneGetType(i));
    if (::unloadOnActivate) ProjectUnloadScene(p, i);
  }
}
)";

// Opens a project on the fixture's engine whose unit is class P of p.nut, and points the fixture's
// script runner at that project's own VM.
class ProjectApi : public ScriptApiFixture {
  public:
    void SetUp() override {
        ScriptApiFixture::SetUp();
        WriteFile("s.nut", "class S { tag = \"\"; function OnUpdate(s) { print(\"draw \" + tag); } }");
        WriteFile("a.zs2", Scene2DFile("a"));
        WriteFile("b.zs2", Scene2DFile("b"));
        WriteFile("t.zms", "<ZML=1.0><Scene=<Items>>");
        WriteFile("p.nut", ProjectScript);
        // zad.nut from the engine's script library goes into the project's includes before the
        // project is opened.
        project.includes.Add(zString((std::string(ZE_SCRIPTLIB) + "/zad.nut").c_str()));
        project.GetUnit().SetScriptPath("p.nut");
        project.GetUnit().SetClassName("P");
        // The unit's path and class are set before Open, which must succeed. RunScriptsIn then
        // makes Printed and ExpectScripts run in the project's VM, where g_project lives.
        ASSERT_TRUE(project.Open(true));
        RunScriptsIn(project.GetVM());
        // Clearing the log after opening keeps start-up messages out of every test's checks.
        log.Reset();
    }

    void TearDown() override {
        // The project is closed before the base teardown runs.
        project.Close(true);
        ScriptApiFixture::TearDown();
    }

    // Built on the fixture's engine, so it must go before that engine does.
    zProject project{&engine};
};

TEST_F(ProjectApi, InstantiatedScenesAndTheirTypes) {
    // Types read back as 2 for the 2D file, 1 for the 3D one, and 0 for a name with no file. A 2D
    // scene has no Scene instance, and a second instantiation of a.zs2 gives the same handle that
    // ProjectFindScene finds.
    const ScriptRow rows[] = {
        {"local s = ProjectInstantiateScene(g_project, \"a.zs2\"); print(ProjectSceneGetType(s));"
         "print(ObjectIsValid(ProjectSceneGetInstance(s)))",
         "2\nfalse"},
        {"local s = ProjectInstantiateScene(g_project, \"t.zms\"); print(ProjectSceneGetType(s));"
         "print(SceneGetName(ProjectSceneGetInstance(s)))",
         "1\nt.zms"},
        {"print(ObjectIsSame(ProjectInstantiateScene(g_project, \"a.zs2\"), ProjectFindScene(g_project, \"a.zs2\")))",
         "true"},
        {"print(ProjectSceneGetType(ProjectInstantiateScene(g_project, \"none.zms\")))", "0"},
        // A second constructor call leaves the live handle as it is.
        {"g_project.constructor(); CObject.constructor.call(g_project);"
         "print(ProjectSceneGetType(ProjectFindScene(g_project, \"a.zs2\")))",
         "2"},
        {"print(ProjectSceneGetType(ProjectFindScene(g_project, \"b.zs2\")))", "0"},
        {"ProjectSceneGetInstance(ProjectFindScene(g_project, \"b.zs2\"))", "error: CObject is null"},
        {"ProjectEnd(g_engine)", "error: Expected 'Project' got 'Engine'"},
        {"ProjectAddLayer(g_project, g_project, 1)", "error: Expected 'Project Scene' got 'Project'"},
        {"ProjectLayerGetZOrder(ProjectFindScene(g_project, \"a.zs2\"))",
         "error: Expected 'Project Layer' got 'Project Scene'"},
    };
    ExpectScripts(rows);
    // a.zs2 and t.zms count once each; none.zms adds no scene, and b.zs2 was only looked up.
    EXPECT_EQ(project.GetSceneCount(), 2u);
}

TEST_F(ProjectApi, LayersOfScenes) {
    // la starts at z 2.5 and is moved to 4. Scene a ends with two layers and b with one, and a's
    // list comes back with the larger z first, "4 1".
    const ScriptRow rows[] = {
        {"local a = ProjectInstantiateScene(g_project, \"a.zs2\"), b = ProjectInstantiateScene(g_project, \"b.zs2\");"
         "::la <- ProjectAddLayer(g_project, a, 2.5); ProjectAddLayer(g_project, a, 1);"
         "ProjectAddLayer(g_project, b, 3);"
         "print(ProjectLayerGetZOrder(la)); ProjectLayerSetZOrder(la, 4); print(ProjectLayerGetZOrder(la));"
         "print(ObjectIsSame(ProjectLayerGetScene(la), a));"
         "print(ProjectGetSceneLayerList(g_project, a).len() + \" \" + ProjectGetSceneLayerList(g_project, b).len())",
         "2.5\n4\ntrue\n2 1"},
        {"local list = ProjectGetSceneLayerList(g_project, ProjectFindScene(g_project, \"a.zs2\"));"
         "print(ProjectLayerGetZOrder(list[0]) + \" \" + ProjectLayerGetZOrder(list[1]))",
         "4 1"},
    };
    ExpectScripts(rows);
    // Layers by z, larger first: a at 4, b at 3, a at 1.
    log.Reset();
    // The render is called directly from C++; only the order of the "draw" lines in the log is
    // checked.
    ASSERT_TRUE(project.Render(ProjectRenderNoScripts - 1));
    const std::string text = log.Text();
    // The first "draw a" (z 4) comes before "draw b" (z 3), and the last "draw a" (z 1) after it.
    // So each layer of a draws at its own place in the order.
    EXPECT_LT(text.find("draw a"), text.find("draw b")) << text;
    EXPECT_LT(text.find("draw b"), text.rfind("draw a")) << text;
}

// A project's own render calls ProjectRender from OnRender: the inner
// render draws without script events and does not render a third time.
TEST_F(ProjectApi, ProjectRenderInsideOnRenderRendersOnce) {
    // One layer gives the render a scene to draw.
    EXPECT_EQ(Printed("ProjectAddLayer(g_project, ProjectInstantiateScene(g_project, \"a.zs2\"), 1)"), "");
    ASSERT_TRUE(project.Render(0));
    // The counter reads 2 after a single render from C++; a render that kept recursing through
    // OnRender would count higher.
    EXPECT_EQ(Printed("print(ProjectGetScriptInstance(g_project).renders)"), "2");
}

TEST_F(ProjectApi, UnloadedScenesAndTheirLayersAreDeletedHandles) {
    // Unloading a scene invalidates both its handle and the handle of its layer. Either one used
    // again is a "Deleted native", and the file is no longer found.
    const ScriptRow rows[] = {
        {"::a <- ProjectInstantiateScene(g_project, \"a.zs2\"); ::l <- ProjectAddLayer(g_project, a, 1);"
         "ProjectUnloadScene(g_project, a); print(ObjectIsValid(a) + \" \" + ObjectIsValid(l))",
         "false false"},
        {"ProjectSceneGetType(a)", "error: Expected 'Project Scene' got 'Deleted native'"},
        {"ProjectLayerGetZOrder(l)", "error: Expected 'Project Layer' got 'Deleted native'"},
        {"ProjectUnloadScene(g_project, a)", "error: Expected 'Project Scene' got 'Deleted native'"},
        {"print(ProjectSceneGetType(ProjectFindScene(g_project, \"a.zs2\")))", "0"},
    };
    ExpectScripts(rows);
    // Nothing is left on the project: no scenes and no layers.
    EXPECT_EQ(project.GetSceneCount(), 0u);
    EXPECT_EQ(project.GetLayers().GetCount(), 0u);
}

TEST_F(ProjectApi, ActivationGoesThroughTheProjectScript) {
    // A freshly instantiated scene starts active. Both spellings of the activate native run
    // P.OnActivateScene, which prints the scene type 2, and both spellings of the query read the
    // new state.
    const ScriptRow rows[] = {
        {"::a <- ProjectInstantiateScene(g_project, \"a.zs2\"); print(ProjectSceneIsActive(g_project, a))", "true"},
        {"ProjectSceneActivate(g_project, a, false); print(ProjectIsSceneActive(g_project, a))",
         "OnActivateScene 2\nfalse"},
        {"ProjectActivateScene(g_project, a, true); print(ProjectSceneIsActive(g_project, a))",
         "OnActivateScene 2\ntrue"},
    };
    ExpectScripts(rows);
}

// The callback unloads the instance it is told of: nothing is stored into
// the freed instance (the sanitizer sees a write after free).
TEST_F(ProjectApi, AnInstanceUnloadedByOnActivateSceneIsLeftAlone) {
    // With ::unloadOnActivate set, P.OnActivateScene unloads the scene it is given. The handle
    // then reads invalid and the project has no scene left.
    EXPECT_EQ(Printed("::unloadOnActivate = true; local a = ProjectInstantiateScene(g_project, \"a.zs2\");"
                      "ProjectSceneActivate(g_project, a, false); print(ObjectIsValid(a))"),
              "OnActivateScene 2\nfalse");
    EXPECT_EQ(project.GetSceneCount(), 0u);
}

TEST_F(ProjectApi, ScriptInstancesOfTheProjectAndItsScenes) {
    // The project's instance is a P, whose name prints, and a.zs2's instance is an S with tag "a"
    // whichever way it is asked for. An unknown class or a scene without a unit errors, and t.zms
    // made global keeps its file name.
    const ScriptRow rows[] = {
        {"print(ProjectGetScriptInstance(g_project).name)", "the project"},
        {"local a = ProjectInstantiateScene(g_project, \"a.zs2\"); print(ProjectSceneGetScriptInstance(a).tag);"
         "print(ProjectSceneGetScriptInstanceFromClass(a, \"S\").tag)",
         "a\na"},
        {"ProjectSceneGetScriptInstanceFromClass(ProjectFindScene(g_project, \"a.zs2\"), \"X\")",
         "error: Script unit not found"},
        {"ProjectSceneGetScriptInstance(ProjectInstantiateScene(g_project, \"t.zms\"))", "error: No script unit"},
        {"ProjectSceneSetGlobal(ProjectFindScene(g_project, \"t.zms\")); print(SceneGetName(g_scene))", "t.zms"},
    };
    ExpectScripts(rows);
}

TEST_F(ProjectApi, AProjectWithoutAScriptInstanceGivesNull) {
    // Reopened with an empty script path, so the project has no script instance.
    project.Close(false);
    project.GetUnit().SetScriptPath("");
    ASSERT_TRUE(project.Open(true));
    EXPECT_EQ(Printed("print(ProjectGetScriptInstance(g_project) == null)"), "true");
}

TEST_F(ProjectApi, EndAndOffsetsOfTheProject) {
    // One layer each is added for a 2D and a 3D scene, then the 2D offset, the clock update and
    // ProjectEnd run; only "ended" prints.
    EXPECT_EQ(Printed("ProjectAddLayer(g_project, ProjectInstantiateScene(g_project, \"a.zs2\"), 1);"
                      "ProjectAddLayer(g_project, ProjectInstantiateScene(g_project, \"t.zms\"), 2);"
                      "ProjectSetAll2DLayerOffset(g_project, 3, -4.5); ProjectUpdateScriptClock(g_project);"
                      "ProjectEnd(g_project); print(\"ended\")"),
              "ended");
    // ProjectEnd sets its own bit in the project flags.
    EXPECT_EQ(project.flags & ProjectEnd, ProjectEnd);
    for (auto* node = project.GetLayers().GetHead(); node; node = node->next) {
        // Only layers over 2D scenes take the offset (3, -4.5); the 3D scene's layer keeps 0, 0.
        const bool flat = node->value->instance->kind == zProjectSceneInstance::KindScene2D;
        EXPECT_EQ(node->value->offset2D[0], flat ? 3.0f : 0.0f);
        EXPECT_EQ(node->value->offset2D[1], flat ? -4.5f : 0.0f);
    }
}

// Scenes made by scripts are not on the stack; they go with their handle
// (the sanitizer's leak check sees one that stays).
TEST_F(ProjectApi, NewScenesAreOwnedByTheirHandle) {
    // Each new-scene native gives a valid handle. Once the script drops the last handle the scene
    // is freed, so g_scene set from it reads invalid.
    const ScriptRow rows[] = {
        {"local s = ProjectNewScene(g_project); print(ObjectIsValid(s) + \" \" + ObjectIsValid(ProjectNewScene3D(g_project)))",
         "true true"},
        {"print(ObjectIsValid(ProjectNewScene2D(g_project)))", "true"},
        {"local s = ProjectNewScene(g_project); SceneSetGlobal(s); s = null; print(ObjectIsValid(g_scene))", "false"},
    };
    ExpectScripts(rows);
    // None of these scenes was counted among the project's scenes.
    EXPECT_EQ(project.GetSceneCount(), 0u);
}

} // namespace
