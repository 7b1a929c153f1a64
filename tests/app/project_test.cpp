/*
 * Checks zProject against its markup file and its script VM: a new project's defaults, reading an
 * Environment root and refusing any other root, and a save then load that gives back equal fields
 * and the same serialized text. Other tests open the project's VM and read its globals through
 * Global, which turns a script value into short text for comparison. Scene and project files are
 * put in the test's memory file system, while scripts are written to disk because the VM finds
 * them through the search paths. The last tests follow freed textures, the engine clock and Reset
 * through the project.
 */
#include <fstream>
#include <string>

#include "app/project.h"
#include "app_fixture.h"
#include "engine/resource_cache.h"
#include "markup/reader.h"
#include "markup/script_value.h"
#include "markup/writer.h"

namespace {

using ProjectTest = AppTest;

// Walks the list from its head along next and copies each value as text, so two lists compare in
// order with EXPECT_EQ.
std::vector<std::string> Paths(const zList<zString>& list) {
    std::vector<std::string> paths;
    for (auto* node = list.GetHead(); node; node = node->next)
        paths.push_back(Text(node->value));
    return paths;
}

// Scripts are found by the VM on the disk, through the search paths.
void WriteDiskFile(const char* path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The global's value as text, or "<none>".
std::string Global(zSquirrelVM& vm, const char* name) {
    zScriptValue value;
    if (!vm.GetValue(name, value, nullptr)) return "<none>";
    const zVariant& variant = value.GetVariant();
    // Each kind gets a prefix so that, for example, int 2 and string "2" do not compare equal.
    switch (variant.GetType()) {
    case VariantBool: {
        bool flag = false;
        variant.GetBool(flag);
        return flag ? "true" : "false";
    }
    case VariantInt: {
        i32 number = 0;
        variant.GetInt(number);
        return "int " + std::to_string(number);
    }
    case VariantFloat: {
        f32 number = 0.0f;
        variant.GetFloat(number);
        // std::to_string prints six decimals, so 320 shows as "float 320.000000" and one sixtieth
        // as "float 0.016667".
        return "float " + std::to_string(number);
    }
    case VariantString: {
        const char* text = nullptr;
        variant.GetString(text);
        // A null string prints as empty after the prefix.
        return std::string("string ") + (text ? text : "");
    }
    default:
        // Any other kind is "object" when the value holds an object and "other" when it does not.
        return value.GetObject() ? "object" : "other";
    }
}

// A new project has fixed default texts, an empty file name, no flags and a VM that is not open
// until Open.
TEST_F(ProjectTest, DefaultsOfANewProject) {
    zEngine engine;
    zProject project(&engine);
    EXPECT_EQ(Text(project.name), "New Project");
    EXPECT_EQ(Text(project.authors), "Authors");
    EXPECT_EQ(Text(project.description), "New project");
    EXPECT_EQ(Text(project.copyright), "Empty Notice");
    EXPECT_EQ(Text(project.fileName), "");
    EXPECT_EQ(project.flags, 0u);
    EXPECT_FALSE(project.GetVM().IsOpen());
}

TEST_F(ProjectTest, EnvironmentReader) {
    PutMemoryFile("p.zgp",
                  "<ZML=1.0>\n<Environment=<Name=\"P\"><Authors=\"A\"><Description=\"D\"><Copyright=\"C\">"
                  "<Include=<URI=\"a.nut\"><Other=\"x\"><URI=\"b.nut\">>"
                  "<SearchPaths=<Path=\"one\"><Path=2><Dir=\"two\">>"
                  "<ScriptUnit=<Script=\"p.nut\"><Class=\"P\">><Unknown=1>>\n");
    zEngine engine;
    zProject project(&engine);
    // The include put here before loading is gone afterwards: loading replaces the lists instead
    // of adding to them.
    project.includes.Add(zString("old.nut"));
    ASSERT_TRUE(project.LoadFromFile("p.zgp"));
    EXPECT_EQ(log.Text(), "Parsing ZML environment...\n");
    EXPECT_EQ(Text(project.name), "P");
    EXPECT_EQ(Text(project.authors), "A");
    EXPECT_EQ(Text(project.description), "D");
    EXPECT_EQ(Text(project.copyright), "C");
    // Only URI entries count as includes; the Other entry between them is skipped and the order is
    // kept.
    EXPECT_EQ(Paths(project.includes), (std::vector<std::string>{"a.nut", "b.nut"}));
    // Path and Dir entries with text both become search paths, while the numeric Path=2 is
    // dropped.
    EXPECT_EQ(Paths(project.searchPaths), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Text(project.fileName), "p.zgp");
    EXPECT_EQ(Text(project.GetUnit().GetScriptPath()), "p.nut");
    EXPECT_EQ(Text(project.GetUnit().GetClassName()), "P");
}

// The root must be exactly "Environment", case included; a file with no root tag has its own
// message, and a failed load leaves the project's name at its default.
TEST_F(ProjectTest, EnvironmentReaderRefusesOtherRoots) {
    struct Case {
        const char* file;
        std::string log;
    };
    const Case cases[] = {
        {"<ZML=1.0><Scene=<Items>>", "[!] Could not parse environment. Root tag id is incorrect (Scene).\n"},
        {"<ZML=1.0><environment=<Name=\"P\">>",
         "[!] Could not parse environment. Root tag id is incorrect (environment).\n"},
        {"<ZML=1.0>", "[!] No root tag in 'p.zgp'.\n"},
    };
    for (const Case& c : cases) {
        // The file system is reset on each row so the previous row's p.zgp cannot be read.
        FileSystemReset();
        PutMemoryFile("p.zgp", c.file);
        zEngine engine;
        zProject project(&engine);
        log.Reset();
        EXPECT_FALSE(project.LoadFromFile("p.zgp"));
        EXPECT_EQ(log.Text(), c.log);
        EXPECT_EQ(Text(project.name), "New Project");
    }
}

TEST_F(ProjectTest, WriterThenReaderGivesAnEqualProject) {
    zEngine engine;
    zProject written(&engine);
    written.name.Set("Demo");
    // Backslashes and quotes in the texts, and an empty description, must come back unchanged
    // through the writer and reader.
    written.authors.Set("Me \\\"quoted\\\"");
    written.description.Set("");
    written.copyright.Set("\\\\server\\path\\x");
    written.includes.Add(zString("x.nut"));
    written.includes.Add(zString("y.nut"));
    written.searchPaths.Add(zString("data/"));
    written.GetUnit().SetScriptPath("p.nut");
    written.GetUnit().SetClassName("P");
    written.GetUnit().AddParameter("speed", zVariant(2.5f));
    // The saved file is read back by a second project on the same engine.
    ASSERT_TRUE(written.SaveToFile("saved.zgp"));

    zProject read(&engine);
    ASSERT_TRUE(read.LoadFromFile("saved.zgp"));
    EXPECT_EQ(Text(read.name), "Demo");
    EXPECT_EQ(Text(read.authors), "Me \\\"quoted\\\"");
    EXPECT_EQ(Text(read.description), "");
    EXPECT_EQ(Text(read.copyright), "\\\\server\\path\\x");
    EXPECT_EQ(Paths(read.includes), Paths(written.includes));
    EXPECT_EQ(Paths(read.searchPaths), Paths(written.searchPaths));
    EXPECT_EQ(Text(read.GetUnit().GetScriptPath()), "p.nut");
    EXPECT_EQ(Text(read.GetUnit().GetClassName()), "P");
    // The parameter count is checked, but not the stored value 2.5.
    EXPECT_EQ(read.GetUnit().GetParameterCount(), 1u);

    // Written again, the same text.
    zMetafile again;
    zMetafile before;
    // Both projects are written to metafiles and serialized; equal text means reading lost nothing
    // the writer puts out.
    ASSERT_TRUE(written.SaveToMetafile(before));
    ASSERT_TRUE(read.SaveToMetafile(again));
    std::string beforeText;
    std::string againText;
    ASSERT_TRUE(SerializeMetafile(before, beforeText));
    ASSERT_TRUE(SerializeMetafile(again, againText));
    EXPECT_EQ(againText, beforeText);
}

// a.nut runs during Open and stores the types of four engine globals and whether g_context_project
// exists yet, which shows the includes ran before it was set.
TEST_F(ProjectTest, OpenSetsTheGlobalsInTheVM) {
    WriteDiskFile("a.nut",
                  "::seen <- typeof g_engine + \" \" + typeof g_project + \" \" + typeof g_mixer + \" \" + "
                  "typeof g_render + \" \" + (\"g_context_project\" in getroottable());");
    zEngine engine;
    // The renderer is opened at 320x200, and g_width and g_height take their values from it.
    engine.GetRenderer()->Open(320, 200, 32, false);
    zProject project(&engine);
    project.includes.Add(zString("a.nut"));
    ASSERT_TRUE(project.Open(true));
    zSquirrelVM& vm = project.GetVM();
    // The includes ran before g_context_project was set.
    EXPECT_EQ(Global(vm, "seen"), "string CObject CObject CObject CObject false");
    EXPECT_EQ(Global(vm, "g_width"), "float 320.000000");
    EXPECT_EQ(Global(vm, "g_height"), "float 200.000000");
    // Before any clock step g_dt_frame and g_raw_dt_frame are one sixtieth and g_clock is zero.
    EXPECT_EQ(Global(vm, "g_dt_frame"), "float 0.016667");
    EXPECT_EQ(Global(vm, "g_raw_dt_frame"), "float 0.016667");
    EXPECT_EQ(Global(vm, "g_clock"), "float 0.000000");
    EXPECT_EQ(Global(vm, "g_context_project"), "true");
    EXPECT_EQ(log.Text(), "");

    // Close(false) leaves the VM open; only Close(true) closes it, and Open(false) then opens it
    // again with g_context_project set to false.
    project.Close(false);
    EXPECT_TRUE(vm.IsOpen());
    project.Close(true);
    EXPECT_FALSE(vm.IsOpen());
    ASSERT_TRUE(project.Open(false));
    EXPECT_EQ(Global(vm, "g_context_project"), "false");
}

// The project's scripts see a texture freed under their picture handle as a
// dead handle.
TEST_F(ProjectTest, ScriptHandlesOfFreedTexturesGoDead) {
    // keep.nut loads a texture that has no file and keeps its picture handle in the global p;
    // look.nut reads whether p is still valid each time it is included.
    WriteDiskFile("keep.nut", "::p <- TextureGetPicture(EngineLoadTexture(g_engine, \"none.tga\"));");
    WriteDiskFile("look.nut", "::alive <- ObjectIsValid(p);");
    zEngine engine;
    zProject project(&engine);
    project.includes.Add(zString("keep.nut"));
    ASSERT_TRUE(project.Open(false));
    zSquirrelVM& vm = project.GetVM();
    ASSERT_TRUE(vm.Include("look.nut"));
    EXPECT_EQ(Global(vm, "alive"), "true");
    // Clearing the engine's resource cache frees the texture, and the same script must now see the
    // handle as dead.
    engine.GetResourceCache()->Clear();
    ASSERT_TRUE(vm.Include("look.nut"));
    EXPECT_EQ(Global(vm, "alive"), "false");
}

// The engine runs two clock steps with a fixed step of 250; the script sees the result only after
// UpdateScriptClock, as g_dt_frame 0.025 and g_clock 250.
TEST_F(ProjectTest, ScriptClockFollowsTheEngine) {
    zEngine engine;
    zProject project(&engine);
    ASSERT_TRUE(project.Open(false));
    engine.SetFixedStep(250);
    engine.StepClock();
    engine.StepClock();
    project.UpdateScriptClock();
    EXPECT_EQ(Global(project.GetVM(), "g_dt_frame"), "float 0.025000");
    EXPECT_EQ(Global(project.GetVM(), "g_clock"), "float 250.000000");
}

// Reset(true) puts back the name, clears the file name, flags and both lists, but leaves authors
// as they were.
TEST_F(ProjectTest, ResetRestoresNameAndLists) {
    zEngine engine;
    zProject project(&engine);
    project.name.Set("P");
    project.authors.Set("A");
    project.fileName.Set("p.zgp");
    project.flags = ProjectEnd;
    project.includes.Add(zString("a.nut"));
    project.searchPaths.Add(zString("d"));
    project.Reset(true);
    EXPECT_EQ(Text(project.name), "New Project");
    EXPECT_EQ(Text(project.authors), "A");
    EXPECT_EQ(Text(project.fileName), "");
    EXPECT_EQ(project.flags, 0u);
    EXPECT_EQ(project.includes.GetCount(), 0u);
    EXPECT_EQ(project.searchPaths.GetCount(), 0u);
}

} // namespace
