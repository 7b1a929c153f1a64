// Loading, including and saving through the file road, over the memory file
// system made current.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/file_road.h"
#include "io/handle.h"
#include "io/memory_fs.h"
#include "markup/block_allocator.h"
#include "markup/reader.h"
#include "markup/writer.h"
#include "tests/markup/tree_dump.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/temporary_directory.h"

namespace {

// Every file written here begins with this version header. A document without it fails as invalid.
const std::string Header = "<ZML=1.0>\n";

// Each test runs on a freshly reset file system layer with the memory file system made current.
// TearDown resets again, so a test that changes the current file system does not carry that change
// into the next one.
class MetafileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FileSystemReset();
        FileSystemSetCurrent(GetMemoryFileSystem());
    }
    void TearDown() override { FileSystemReset(); }

    static void Put(const char* path, const std::string& text) {
        // Fails the test at the call unless FileSystemSaveFile reports the whole text as written.
        ASSERT_EQ(FileSystemSaveFile(path, text.data(), static_cast<u32>(text.size())), text.size()) << path;
    }
    static std::string Get(const char* path) {
        void* buffer = nullptr;
        u32 size = 0;
        // A failed load yields the marker "<missing>", which no test file holds, so a test can
        // check that a file was never made.
        if (!FileSystemLoadFile(path, buffer, size)) return "<missing>";
        std::string text(static_cast<const char*>(buffer), size);
        // The loaded buffer is copied into the string and then released with std::free.
        std::free(buffer);
        return text;
    }
};

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

}  // namespace

TEST_F(MetafileFiles, LoadSetsTheFileName) {
    Put("a.zml", Header + "<A=1>");
    zMetafile doc;
    ASSERT_TRUE(LoadMetafileFromFile("a.zml", doc));
    // The name given to the load is kept in the document.
    EXPECT_TRUE(doc.GetFileName() == "a.zml");
    EXPECT_EQ(DumpTree(doc), "A = int 1\n");
}

TEST_F(MetafileFiles, LoadFailures) {
    Put("bad.zml", Header + "<A=1><B=?>");
    Put("empty.zml", "");
    zMetafile doc;
    {
        LogCapture capture;
        // A null name fails before any file is touched.
        EXPECT_FALSE(LoadMetafileFromFile(nullptr, doc));
        EXPECT_EQ(capture.Text(), "[!] No filename specified.\n");
    }
    {
        LogCapture capture;
        EXPECT_FALSE(LoadMetafileFromFile("missing.zml", doc));
        // Only the presence of the loader's line is checked, since other lines may precede it.
        EXPECT_TRUE(Contains(capture.Text(), "[*] Could not access file 'missing.zml'.\n")) << capture.Text();
    }
    {
        LogCapture capture;
        EXPECT_FALSE(LoadMetafileFromFile("bad.zml", doc));
        // 63 is the character code of the '?' that was read. The error line names the file and is
        // followed by the load failure line.
        EXPECT_EQ(capture.Text(), "[!] In file 'bad.zml': Unexpected '63' in assignation, metatag 'B'.\n"
                                  "[*] Failed to load metafile 'bad.zml'.\n");
        // What was read before the failure stays.
        EXPECT_EQ(DumpTree(doc), "A = int 1\nB\n");
    }
    {
        LogCapture capture;
        // An empty file has no data to read, as a missing one.
        EXPECT_FALSE(LoadMetafileFromFile("empty.zml", doc));
        EXPECT_EQ(capture.Text(), "[*] Could not access file 'empty.zml'.\n");
    }
    LogCapture quiet;
    // A parse failure gives null here rather than a partial document.
    EXPECT_EQ(NewMetafileFromFile("bad.zml"), nullptr);
}

// A load or an include that runs out of memory for its tags fails with the
// allocation line and frees the file it read (the leak checker sees the rest).
TEST_F(MetafileFiles, AllocationFailureFailsTheLoad) {
    Put("main.zml", Header + "<R=<A>>");
    Put("outer.zml", Header + "<R=#include(\"main.zml\")>");
    {
        zMetafile doc;
        LogCapture capture;
        // With no allocation allowed to succeed, main.zml cannot get memory for its first tag.
        ArmBlockAllocationFailure(0);
        EXPECT_FALSE(LoadMetafileFromFile("main.zml", doc));
        DisarmBlockAllocationFailure();
        EXPECT_EQ(capture.Text(), "[!] In file 'main.zml': Failed to allocate memory.\n"
                                  "[*] Failed to load metafile 'main.zml'.\n");
    }
    {
        zMetafile doc;
        LogCapture capture;
        ArmBlockAllocationFailure(1);  // the outer root's chunk, then nothing for the included file
        // The outer load still succeeds: the include failure is logged and R is kept without
        // children.
        EXPECT_TRUE(LoadMetafileFromFile("outer.zml", doc));
        DisarmBlockAllocationFailure();
        EXPECT_EQ(capture.Text(), "[!] In file 'main.zml': Failed to allocate memory.\n"
                                  "[*] Failed to load metafile 'main.zml'.\n"
                                  "[!] Failed to include external ZML file 'main.zml' from file 'outer.zml'.\n");
        EXPECT_EQ(DumpTree(doc), "R\n");
    }
    LogCapture quiet;
    ArmBlockAllocationFailure(0);
    EXPECT_EQ(NewMetafileFromFile("main.zml"), nullptr);
    DisarmBlockAllocationFailure();
}

TEST_F(MetafileFiles, NewMetafileFromFile) {
    Put("a.zml", Header + "<A=\"x\">");
    zMetafile* doc = NewMetafileFromFile("a.zml");
    ASSERT_NE(doc, nullptr);
    // Paths join tag names with ':' and end with ';', so "A;" names the root A.
    EXPECT_STREQ(doc->GetString("A;", ""), "x");
    // The caller owns the returned document.
    delete doc;
}

TEST_F(MetafileFiles, IncludeTakesTheLastNameAndKeepsOrder) {
    Put("a.zml", Header + "<Wrong>");
    Put("b.zml", Header + "<X=1><Y=<Z>>");
    // a.zml is named first and b.zml last in a single #include. Only b.zml's roots appear, placed
    // between First and Last where the directive stood, so of several names the last one is
    // included.
    Put("main.zml", Header + "<R=<First>#include(\"a.zml\" \"b.zml\")<Last>>");
    zMetafile doc;
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("main.zml", doc));
    EXPECT_EQ(DumpTree(doc), "R\n  First\n  X = int 1\n  Y\n    Z\n  Last\n");
    // The name that was passed over logs nothing.
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(MetafileFiles, AppendInsideAnIncludedFileSeesThatFile) {
    Put("b.zml", Header + "<S=\"in\"><T=#append(<S> \"!\")>");
    Put("main.zml", Header + "<S=\"out\"><R=#include(\"b.zml\")>");
    zMetafile doc;
    ASSERT_TRUE(LoadMetafileFromFile("main.zml", doc));
    // Inside b.zml, <S> resolves to b.zml's own S ("in"), not to the including file's S ("out"),
    // so #append looks up tags in the file being read.
    EXPECT_EQ(DumpTree(doc), "S = string \"out\"\nR\n  S = string \"in\"\n  T = string \"in!\"\n");
}

TEST_F(MetafileFiles, FailedIncludeIsLoggedAndParsingGoesOn) {
    Put("broken.zml", Header + "<A=?>");
    Put("main.zml", Header + "<R=#include(\"missing.zml\")#include(\"broken.zml\")<After>>");
    zMetafile doc;
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("main.zml", doc));
    // A missing include and a broken one each log and add nothing. Parsing of main.zml goes on, so
    // After appears and the load returns true.
    EXPECT_EQ(DumpTree(doc), "R\n  After\n");
    EXPECT_TRUE(Contains(capture.Text(),
                         "[!] Failed to include external ZML file 'missing.zml' from file 'main.zml'.\n"));
    EXPECT_TRUE(Contains(capture.Text(), "[!] In file 'broken.zml': Unexpected '63' in assignation, metatag 'A'.\n"
                                         "[*] Failed to load metafile 'broken.zml'.\n"
                                         "[!] Failed to include external ZML file 'broken.zml' from file "
                                         "'main.zml'.\n"));
}

TEST_F(MetafileFiles, SelfIncludeIsRefused) {
    Put("self.zml", Header + "<R=#include(\"self.zml\")<Kept>>");
    zMetafile doc;
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("self.zml", doc));
    // The self-include is refused with one line and adds nothing, and the rest of R, Kept, is
    // still read.
    EXPECT_EQ(DumpTree(doc), "R\n  Kept\n");
    EXPECT_EQ(capture.Text(), "[!] Recursive #include of 'self.zml' refused in file 'self.zml'.\n");
}

TEST_F(MetafileFiles, IncludeCycleThroughOtherFilesIsRefused) {
    Put("a.zml", Header + "<A=#include(\"b.zml\")>");
    Put("b.zml", Header + "<B=#include(\"c.zml\")>");
    Put("c.zml", Header + "<C=#include(\"a.zml\")>");
    zMetafile doc;
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("a.zml", doc));
    EXPECT_EQ(DumpTree(doc), "A\n  B\n    C\n");
    // The chain a, b, c, a is caught when c names a, which is still loading. The tree keeps A, B
    // and C with no fourth level.
    EXPECT_EQ(capture.Text(), "[!] Recursive #include of 'a.zml' refused in file 'c.zml'.\n");
}

TEST_F(MetafileFiles, IncludeChainsAreCapped) {
    // f0 includes f1, which includes f2, and so on: all names differ.
    const u32 files = MetafileMaxIncludeDepth + 4;
    for (u32 i = 0; i < files; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".zml";
        Put(("f" + std::to_string(i) + ".zml").c_str(), Header + "<L=#include(\"" + next + "\")>");
    }
    zMetafile doc;
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("f0.zml", doc));
    // With a cap of N, files f0 through fN load and fN's include of f(N+1) is refused. For a cap
    // of 3, the line would name f4.zml in f3.zml.
    const std::string refused = "f" + std::to_string(MetafileMaxIncludeDepth + 1) + ".zml";
    EXPECT_EQ(capture.Text(), "[!] Too many nested #include levels for '" + refused + "' in file 'f" +
                                  std::to_string(MetafileMaxIncludeDepth) + ".zml'.\n");
    std::string path;
    // Each loaded file adds one L level, N + 1 in all, so a path of N + 1 "L:" segments ending in
    // ';' must resolve.
    for (u32 i = 0; i <= MetafileMaxIncludeDepth; ++i) path += "L:";
    path += ";";
    EXPECT_NE(doc.GetTag(path.c_str()), nullptr);
}

TEST_F(MetafileFiles, IncludedTagsCountTowardsTheNestingCap) {
    std::string deep = Header;
    // deep.zml holds MetafileMaxDepth - 2 "<T=" levels around a final <T>, which makes it
    // MetafileMaxDepth - 1 tags deep.
    for (u32 i = 0; i + 2 < MetafileMaxDepth; ++i) deep += "<T=";
    deep += "<T>";
    for (u32 i = 0; i + 2 < MetafileMaxDepth; ++i) deep += ">";
    Put("deep.zml", deep);
    Put("fits.zml", Header + "<I=#include(\"deep.zml\")>");
    Put("over.zml", Header + "<O=<I=#include(\"deep.zml\")>>");
    zMetafile doc;
    EXPECT_TRUE(LoadMetafileFromFile("fits.zml", doc));
    LogCapture capture;
    ASSERT_TRUE(LoadMetafileFromFile("over.zml", doc));
    EXPECT_TRUE(Contains(capture.Text(), "[!] In file 'deep.zml': Tags nested too deep, metatag 'T'.\n"));
    EXPECT_TRUE(Contains(capture.Text(), "[!] Failed to include external ZML file 'deep.zml' from file 'over.zml'.\n"));
}

TEST_F(MetafileFiles, SaveThenLoadGivesTheSameTree) {
    zMetafile doc;
    zMetaTag* root = doc.AddRoot(new zMetaTag("Scene"));
    // The name holds backslashes and a backslash-quote pair, which are written as they stand.
    root->AddChild(new zMetaTag("Name", "\\\\server\\levels\\a\\\"b\\\\"));
    root->AddChild(new zMetaTag("Scale", 1e-8f));
    root->AddChild(new zMetaTag("Data", "\x00\xD6\x13\xE0", 4));
    ASSERT_TRUE(SaveMetafile("out.zml", doc));
    // 1e-8 is written in fixed notation as 0.00000001. Tabs indent the children, and the binary
    // tag is written in its encoded form after "==".
    EXPECT_EQ(Get("out.zml"), Header + "<Scene=\n\t<Name=\"\\\\server\\levels\\a\\\"b\\\\\">\n\t<Scale=0.00000001>\n\t<Data==7:4@\n*=@=}=J>\n>\n");
    zMetafile back;
    ASSERT_TRUE(LoadMetafileFromFile("out.zml", back));
    // Comparing dumps checks that every name, type and value survives the round trip.
    EXPECT_EQ(DumpTree(back), DumpTree(doc));
}

TEST_F(MetafileFiles, SaveFailures) {
    zMetafile doc;
    doc.AddRoot(new zMetaTag("B", "abc", 3));
    EXPECT_FALSE(SaveMetafile(nullptr, doc));
    {
        LogCapture capture;
        // A path under a directory that does not exist cannot be opened for output.
        EXPECT_FALSE(SaveMetafile("disc:/nonexistent-directory-for-tests/out.zml", doc));
        EXPECT_TRUE(Contains(capture.Text(),
                             "[!] Failed to open ML output 'disc:/nonexistent-directory-for-tests/out.zml'.\n"))
            << capture.Text();
    }
    {
        // Data lost in one tag: the file is still written whole, the save says false.
        doc.SetBinaryMethod(9);
        // With binary method 9 set, B's data is not written: B is saved as a bare tag, After is
        // still written whole, and the save returns false.
        doc.AddRoot(new zMetaTag("After", 2));
        LogCapture capture;
        EXPECT_FALSE(SaveMetafile("lost.zml", doc));
        EXPECT_EQ(Get("lost.zml"), Header + "<B>\n<After=2>\n");
    }
    {
        zMetafile listDoc;
        // A list value stops the writer partway. On the memory file system the cut output "<L"
        // stays, and the save returns false.
        listDoc.AddRoot(new zMetaTag("L"))->GetValue().SetList();
        LogCapture capture;
        EXPECT_FALSE(SaveMetafile("list.zml", listDoc));
        EXPECT_EQ(Get("list.zml"), Header + "<L");
    }
}

// A document holding a string that would not read back is refused before
// the file is opened: a file already there keeps its bytes, none is made.
TEST_F(MetafileFiles, SaveOfAnUnstorableStringLeavesTheFileAlone) {
    Put("keep.zml", Header + "<Old=1>\n");
    // The two strings are the two shapes refused: one holds a double quote, the other ends in a
    // backslash.
    for (const char* text : {"say \"hi\"", "c:\\levels\\"}) {
        zMetafile doc;
        zMetaTag* root = doc.AddRoot(new zMetaTag("Scene"));
        root->AddChild(new zMetaTag("Count", 3));
        root->AddChild(new zMetaTag("Title", text));
        LogCapture capture;
        // The check runs before any file is opened, so both an existing and a new target are
        // refused with a line each.
        EXPECT_FALSE(SaveMetafile("keep.zml", doc)) << text;
        EXPECT_FALSE(SaveMetafile("new.zml", doc)) << text;
        EXPECT_EQ(capture.Text(),
                  "[!] Tag 'Title' holds a string that ZML cannot store (a double quote, or a backslash at its "
                  "end); 'keep.zml' not written.\n"
                  "[!] Tag 'Title' holds a string that ZML cannot store (a double quote, or a backslash at its "
                  "end); 'new.zml' not written.\n")
            << text;
        // The file already there keeps its bytes, and no new file is made.
        EXPECT_EQ(Get("keep.zml"), Header + "<Old=1>\n") << text;
        EXPECT_EQ(Get("new.zml"), "<missing>") << text;
    }
}

TEST_F(MetafileFiles, WriteTagThroughAHandle) {
    zMetafile doc;
    zMetaTag* tag = doc.AddRoot(new zMetaTag("N"));
    zIOHandle handle;
    ASSERT_TRUE(handle.Open("tag.zml", false, true));
    // A null tag fails without writing anything.
    EXPECT_FALSE(WriteTag(handle, doc, nullptr, 0));
    // A depth of 2 puts two tabs before the tag.
    EXPECT_TRUE(WriteTag(handle, doc, tag, 2));
    handle.Close();
    EXPECT_EQ(Get("tag.zml"), "\t\t<N>\n");
}

// On the disk a save is whole or nothing: a document cut by a full disk (the
// last bytes failing only at the close), data lost in a tag or a tag that
// fails leave the file it would replace as it was, and the save says false.
TEST_F(MetafileFiles, FailedSaveOnTheDiskKeepsTheOldFile) {
    TemporaryDirectory directory{"metafile_save", true};
    ASSERT_FALSE(directory.Path().empty());
    // With no current file system set, saves and loads go to the disk.
    FileSystemSetCurrent(nullptr);
    zMetafile good;
    good.AddRoot(new zMetaTag("Good", 1));
    ASSERT_TRUE(SaveMetafile("doc.zml", good));
    const std::string kept = Get("doc.zml");
    // The reference file that every failing save below must leave untouched.
    ASSERT_EQ(kept, Header + "<Good=1>\n");

    // 500 lines of about 21 bytes each come to roughly 10500 bytes, above the 8192-byte size limit
    // of the first case.
    zMetafile big; // about 10 KB
    for (int i = 0; i < 500; ++i)
        big.AddRoot(new zMetaTag("Entry", "0123456789"));
    zMetafile lost;
    lost.SetBinaryMethod(9);
    lost.AddRoot(new zMetaTag("B", "abc", 3));
    zMetafile failing;
    failing.AddRoot(new zMetaTag("L"))->GetValue().SetList();
    const struct {
        const char* name;
        const zMetafile* doc;
        rlim_t limit;
    } cases[] = {
        {"full disk", &big, 8192},
        {"data lost", &lost, RLIM_INFINITY},
        {"tag fails", &failing, RLIM_INFINITY},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        bool saved = true;
        {
            // The limit holds only inside this block. RLIM_INFINITY leaves the size unlimited for
            // the two cases that fail for other reasons.
            FileSizeLimit limit(row.limit);
            ASSERT_TRUE(limit.IsSet());
            saved = SaveMetafile("doc.zml", *row.doc);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(Get("doc.zml"), kept);
        // No leftover doc.zml.part may remain after a failed save.
        EXPECT_FALSE(std::filesystem::exists("doc.zml.part"));
    }
    {
        LogCapture capture;
        FileSizeLimit limit(8192);
        EXPECT_FALSE(SaveMetafile("doc.zml", big));
        // Under the size limit, the failure is reported as a write failure of doc.zml.
        EXPECT_TRUE(Contains(capture.Text(), "[!] Failed to write ML output 'doc.zml'.\n")) << capture.Text();
    }
    // Without the limit, the same document saves and replaces the old file.
    ASSERT_TRUE(SaveMetafile("doc.zml", big));
    EXPECT_GT(Get("doc.zml").size(), 10000u);
}
