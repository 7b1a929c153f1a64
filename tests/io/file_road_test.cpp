/*
 * Tests the routing done by the FileSystem* functions and zIOHandle: which of the cached memory
 * files, the current file system, the search paths and the fallbacks answers a read; that writes
 * go to the current file system, or to the disk when the path starts with "disc:"; and the
 * whole-file helpers for load, save, size, copy and caching. Tests install memory or archive file
 * systems as current or as fallbacks; most set the disk back as current before they end.
 * ShortReadFS reports 10 bytes more than it holds, to exercise the short-read check.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "io/archive_fs.h"
#include "io/disk_fs.h"
#include "io/handle.h"
#include "io/memory_fs.h"
#include "io_fixture.h"
#include "tests/support/memory_files.h"
#include "tests/support/log_capture.h"

namespace {

using FileRoadTest = IoTest;

// Returns "<missing>" when the open fails, otherwise reads the reported size and trims the text to
// what Read delivered.
std::string ReadAll(const char* path) {
    zIOHandle handle;
    if (!handle.Open(path, true)) return "<missing>";
    std::string text(handle.GetSize(), '\0');
    text.resize(handle.Read(&text[0], u32(text.size())));
    return text;
}

// Reports a size larger than what it delivers, like a file cut while read.
class ShortReadFS : public zIOMemoryFS {
  public:
    u32 GetSize(zIORecord* record) override { return zIOMemoryFS::GetSize(record) + 10; }
};

} // namespace

// The buffer holds the 5 bytes plus a terminating zero, so it reads as a C string; it is released
// with std::free.
TEST_F(FileRoadTest, LoadsWholeFileWithTerminator) {
    WriteHostFile("a.txt", "hello");
    void* buffer = nullptr;
    EXPECT_EQ(FileSystemLoadFile("a.txt", buffer), 5u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(buffer)), "hello");
    std::free(buffer);
}

// The sized form returns a bool so an empty file succeeds with size 0 and a non-null buffer, while
// a missing file fails and sets the buffer to null.
TEST_F(FileRoadTest, EmptyFileLoadsAsSuccessThroughSizedForm) {
    WriteHostFile("empty.txt", "");
    void* buffer = nullptr;
    u32 size = 99;
    ASSERT_TRUE(FileSystemLoadFile("empty.txt", buffer, size));
    EXPECT_EQ(size, 0u);
    ASSERT_NE(buffer, nullptr);
    std::free(buffer);
    EXPECT_FALSE(FileSystemLoadFile("missing.txt", buffer, size));
    EXPECT_EQ(buffer, nullptr);
}

// The file holds 3 bytes but reports 13; the load returns 0, logs both counts and sets the buffer,
// seeded with a non-null value, back to null.
TEST_F(FileRoadTest, LoadFileShorterThanSizeFails) {
    ShortReadFS shortFs;
    zIORecord* record = shortFs.Open("cut.bin", false, true, false);
    shortFs.Write(record, "abc", 3);
    shortFs.Close(record);
    FileSystemSetCurrent(&shortFs);
    LogCapture log;
    void* buffer = reinterpret_cast<void*>(1);
    EXPECT_EQ(FileSystemLoadFile("cut.bin", buffer), 0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(log.Text(), "[!] Short read of file 'cut.bin' (3 of 13 bytes).\n");
    FileSystemSetCurrent(nullptr);
}

// The cached copy shadows the disk for reads, but the write handle opens on the disk, so reads
// still return "cache" after the disk file changes.
TEST_F(FileRoadTest, CachedFileWinsForReadsButWritesGoToCurrent) {
    WriteHostFile("a.txt", "disk");
    PutMemoryFile("a.txt", "cache");
    EXPECT_EQ(ReadAll("a.txt"), "cache");

    zIOHandle out;
    ASSERT_TRUE(out.Open("a.txt", false, true));
    EXPECT_EQ(out.GetFileSystem(), GetDiskFileSystem());
    out.Write("new", 3);
    out.Close();
    EXPECT_EQ(ReadHostFile("a.txt"), "new");
    EXPECT_EQ(ReadAll("a.txt"), "cache");
}

// "disc:" skips the current memory file system and every fallback: b.txt exists only in the
// fallback, so the plain path finds it and the prefixed one does not.
TEST_F(FileRoadTest, DiscPrefixOpensDiskAndNeverTriesFallbacks) {
    WriteHostFile("data/a.txt", "on disk");
    zIOMemoryFS other;
    FileSystemSetCurrent(&other);
    EXPECT_EQ(ReadAll("disc:data/a.txt"), "on disk");

    zIOMemoryFS fallback;
    zIORecord* record = fallback.Open("data/b.txt", false, true, false);
    fallback.Write(record, "x", 1);
    fallback.Close(record);
    FileSystemAddFallback(&fallback);
    EXPECT_EQ(ReadAll("data/b.txt"), "x");
    EXPECT_EQ(ReadAll("disc:data/b.txt"), "<missing>");
    EXPECT_TRUE(FileSystemExists("data/b.txt"));
    EXPECT_FALSE(FileSystemExists("disc:data/b.txt"));
    FileSystemReset();
}

// Reads find mods/a.txt through the search path; the save writes a.txt at the top and leaves the
// mods copy alone.
TEST_F(FileRoadTest, SearchPathsServeReadsOnly) {
    WriteHostFile("mods/a.txt", "modded");
    FileSystemAddSearchPath("mods");
    zIOHandle in;
    ASSERT_TRUE(in.Open("a.txt", true));
    char text[6];
    EXPECT_EQ(in.Read(text, 6), 6u);
    EXPECT_EQ(std::string(text, 6), "modded");

    EXPECT_TRUE(FileSystemSaveFile("a.txt", "top", 3) == 3);
    EXPECT_EQ(ReadHostFile("a.txt"), "top");
    EXPECT_EQ(ReadHostFile("mods/a.txt"), "modded");

    // Once a.txt exists at the top, the path stays as given; b.txt exists only under mods, so the
    // path is rewritten to "mods/b.txt".
    zString path("a.txt");
    EXPECT_TRUE(FileSystemExistsInSearchPaths(path));
    EXPECT_EQ(path, "a.txt");
    zString other("b.txt");
    WriteHostFile("mods/b.txt", "b");
    EXPECT_TRUE(FileSystemExistsInSearchPaths(other));
    EXPECT_EQ(other, "mods/b.txt");
}

// The first matching prefix is cut and backslashes become slashes: "data\x\y.tga" gives "x/y.tga".
// A non-matching path is kept and returns false; for the empty row only the return value is
// checked.
TEST_F(FileRoadTest, StripSearchPathCutsFirstMatchingPrefix) {
    FileSystemAddSearchPath("mods/");
    FileSystemAddSearchPath("data/");
    struct Case {
        const char* path;
        bool stripped;
        const char* result;
    } cases[] = {
        {"mods/a.txt", true, "a.txt"},
        {"data\\x\\y.tga", true, "x/y.tga"},
        {"other/a.txt", false, "other/a.txt"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        zString path(c.path);
        EXPECT_EQ(FileSystemStripSearchPath(path), c.stripped) << c.path;
        if (c.stripped || *c.path) {
            EXPECT_STREQ(path.CStr(), c.result) << c.path;
        }
    }
}

TEST_F(FileRoadTest, StripSearchPathWithoutSlashKeepsPathsRelative) {
    FileSystemAddSearchPath("data");
    struct Case {
        const char* path;
        bool stripped;
        const char* result;
    } cases[] = {
        {"data/a/b.tga", true, "a/b.tga"},
        {"database/a.tga", false, "database/a.tga"},
        {"data", true, ""},
    };
    for (const Case& c : cases) {
        zString path(c.path);
        EXPECT_EQ(FileSystemStripSearchPath(path), c.stripped) << c.path;
        EXPECT_STREQ(path.IsEmpty() ? "" : path.CStr(), c.result) << c.path;
    }
}

// The second add still returns true but only logs; the list keeps one entry, which the removal
// then takes out.
TEST_F(FileRoadTest, FallbackAddedTwiceIsKeptOnce) {
    zIOMemoryFS fallback;
    LogCapture log;
    EXPECT_TRUE(FileSystemAddFallback(&fallback));
    EXPECT_TRUE(FileSystemAddFallback(&fallback));
    EXPECT_EQ(FileSystemGetFallbackCount(), 1u);
    EXPECT_EQ(log.Text(), "[*] Fallback file system already queued.\n");
    FileSystemRemoveFallback(&fallback);
    EXPECT_EQ(FileSystemGetFallbackCount(), 0u);
}

// A file already cached is refused, as is a source that does not exist; each case logs one line.
TEST_F(FileRoadTest, CachingLogsConsumptionAndRefusesSecondCopy) {
    WriteHostFile("a.txt", "hello");
    LogCapture log;
    EXPECT_TRUE(FileSystemCacheFile("a.txt"));
    EXPECT_EQ(log.Text(), "[|] Caching file a.txt, memory consumption = 41...\n");
    log.Reset();
    EXPECT_FALSE(FileSystemCacheFile("a.txt"));
    EXPECT_EQ(log.Text(), "[!] File 'a.txt' already exists.\n");
    log.Reset();
    EXPECT_FALSE(FileSystemCacheFile("nothing.txt"));
    EXPECT_EQ(log.Text(), "[!] File source 'nothing.txt' not found.\n");
}

// A null path fails and logs; "disc:x/y" selects the disk file system and points rest past the
// prefix.
TEST_F(FileRoadTest, ResolvePrefixRefusesNullArguments) {
    zIOBaseFS* fs = nullptr;
    const char* rest = nullptr;
    LogCapture log;
    EXPECT_FALSE(FileSystemResolvePrefix(nullptr, fs, rest));
    EXPECT_EQ(log.Text(), "[!] Invalid argument.\n");
    EXPECT_TRUE(FileSystemResolvePrefix("disc:x/y", fs, rest));
    EXPECT_EQ(fs, GetDiskFileSystem());
    EXPECT_STREQ(rest, "x/y");
}

// SetCurrent returns the file system it replaces, and null selects the disk.
TEST_F(FileRoadTest, SetCurrentReturnsPreviousAndNullSelectsDisk) {
    zIOMemoryFS other;
    EXPECT_EQ(FileSystemSetCurrent(&other), GetDiskFileSystem());
    EXPECT_EQ(FileSystemGetCurrent(), &other);
    EXPECT_EQ(FileSystemSetCurrent(nullptr), &other);
    EXPECT_EQ(FileSystemGetCurrent(), GetDiskFileSystem());
}

// Size and copy count the embedded zero byte: 3. A missing source gives size 0 and a copy of 0
// bytes that creates no target.
TEST_F(FileRoadTest, SizeCopyAndMissingFiles) {
    WriteHostFile("src.bin", std::string("a\0b", 3));
    EXPECT_EQ(FileSystemGetFileSize("src.bin"), 3u);
    EXPECT_EQ(FileSystemGetFileSize("none.bin"), 0u);
    EXPECT_EQ(FileSystemCopyFile("src.bin", "dst.bin"), 3u);
    EXPECT_EQ(ReadHostFile("dst.bin"), std::string("a\0b", 3));
    EXPECT_EQ(FileSystemCopyFile("none.bin", "x.bin"), 0u);
    EXPECT_FALSE(std::filesystem::exists("x.bin"));
}

// The archive is created in write mode with one entry, then reconnected with the default
// arguments, under which it refuses writes while still serving reads.
TEST_F(FileRoadTest, WriteWhileReadOnlyArchiveIsCurrentGoesToDiskOnlyWithDisc) {
    // An archive holding one entry, mounted for reading as the current file system.
    zIOArchiveFS archive;
    ASSERT_TRUE(archive.Connect("res.ksa", nullptr, true));
    ASSERT_TRUE(archive.GetArchive().AddFile("in.txt", "abc", 3, -1));
    archive.Disconnect();
    ASSERT_TRUE(archive.Connect("res.ksa"));
    FileSystemSetCurrent(&archive);

    LogCapture log;
    EXPECT_EQ(FileSystemSaveFile("frame0001.tga", "pixels", 6), 0u);
    EXPECT_EQ(log.Text(), "[!] Cannot create write handle (r/w mode error).\n");
    EXPECT_FALSE(std::filesystem::exists("frame0001.tga"));
    log.Reset();
    EXPECT_EQ(FileSystemSaveFile("disc:frame0001.tga", "pixels", 6), 6u);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(ReadHostFile("frame0001.tga"), "pixels");
    EXPECT_EQ(ReadAll("in.txt"), "abc");
    FileSystemSetCurrent(nullptr);
}

// Exists asks the current file system and the fallbacks, but neither the memory cache nor the
// search paths; "disc:" skips the fallbacks. Valid paths log nothing; a null path logs.
TEST_F(FileRoadTest, ExistsAsksCurrentAndFallbacksOnly) {
    WriteHostFile("disk.txt", "d");
    WriteHostFile("mods/searched.txt", "s");
    PutMemoryFile("cached.txt", "c");
    zIOMemoryFS fallback;
    zIORecord* record = fallback.Open("late.txt", false, true, false);
    fallback.Close(record);
    FileSystemAddFallback(&fallback);
    FileSystemAddSearchPath("mods");
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"disk.txt", true},       {"disc:disk.txt", true}, {"late.txt", true},
        {"disc:late.txt", false}, {"cached.txt", false},   {"searched.txt", false},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemExists(c.path), c.exists) << c.path;
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(FileSystemExists(nullptr));
    EXPECT_EQ(log.Text(), "[!] Invalid argument.\n");
}

// The search-path lookup also asks the fallbacks and rewrites the path to where the file was
// found.
TEST_F(FileRoadTest, ExistsInSearchPathsAsksFallbacksToo) {
    zIOMemoryFS fallback;
    fallback.Close(fallback.Open("mods/f.txt", false, true, false));
    FileSystemAddFallback(&fallback);
    FileSystemAddSearchPath("mods");
    zString path("f.txt");
    EXPECT_TRUE(FileSystemExistsInSearchPaths(path));
    EXPECT_EQ(path, "mods/f.txt");
    zString missing("g.txt");
    EXPECT_FALSE(FileSystemExistsInSearchPaths(missing));
}

// Adding the same path twice keeps both; SetSearchPaths replaces the whole list, so the count
// stays 2, and order decides: f.txt comes from x, g.txt only exists in y.
TEST_F(FileRoadTest, SearchPathsKeepDuplicatesAndCanBeReplaced) {
    FileSystemAddSearchPath("a");
    FileSystemAddSearchPath("a");
    EXPECT_EQ(FileSystemGetSearchPathCount(), 2u);

    WriteHostFile("x/f.txt", "from x");
    WriteHostFile("y/f.txt", "from y");
    WriteHostFile("y/g.txt", "only y");
    zList<zString> paths;
    paths.Add(zString("x"));
    paths.Add(zString("y"));
    FileSystemSetSearchPaths(paths);
    EXPECT_EQ(FileSystemGetSearchPathCount(), 2u);
    EXPECT_EQ(ReadAll("f.txt"), "from x");
    EXPECT_EQ(ReadAll("g.txt"), "only y");
}

// first holds mods/f.txt and second holds f.txt, yet first answers: each fallback is tried with
// the search paths before the next fallback. The read asks for 8 bytes and gets 5.
TEST_F(FileRoadTest, FallbacksAreTriedInOrderWithSearchPathsAndNeverWritten) {
    zIOMemoryFS first;
    zIOMemoryFS second;
    zIORecord* record = first.Open("mods/f.txt", false, true, false);
    first.Write(record, "first", 5);
    first.Close(record);
    record = second.Open("f.txt", false, true, false);
    second.Write(record, "second", 6);
    second.Close(record);
    FileSystemAddFallback(&first);
    FileSystemAddFallback(&second);
    FileSystemAddSearchPath("mods");

    zIOHandle handle;
    ASSERT_TRUE(handle.Open("f.txt", true));
    EXPECT_EQ(handle.GetFileSystem(), &first);
    char text[8] = {};
    EXPECT_EQ(handle.Read(text, 8), 5u);
    EXPECT_STREQ(text, "first");
    handle.Close();

    // A write that the current file system refuses goes nowhere else.
    EXPECT_EQ(FileSystemSaveFile("nodir/f.txt", "x", 1), 0u);
    EXPECT_FALSE(first.Exists("nodir/f.txt"));
    EXPECT_FALSE(second.Exists("nodir/f.txt"));
    EXPECT_FALSE(GetMemoryFileSystem()->Exists("nodir/f.txt"));
}

// A null fallback is not queued, so a lookup of a missing file falls through to false.
TEST_F(FileRoadTest, NullFallbackIsRefused) {
    EXPECT_FALSE(FileSystemAddFallback(nullptr));
    EXPECT_EQ(FileSystemGetFallbackCount(), 0u);
    EXPECT_FALSE(FileSystemExists("anything.txt"));
}

// Each open mode is refused by the read-mode archive with its own log line and leaves the host
// file as it was; the same flags with "disc:" open on the disk and give the same results as the
// disk's own open modes.
TEST_F(FileRoadTest, ReadModeArchiveRefusesWritesThatDiscSendsToTheDisk) {
    zIOArchiveFS archive;
    ASSERT_TRUE(archive.Connect("res.ksa", nullptr, true));
    ASSERT_TRUE(archive.GetArchive().AddFile("in.txt", "abc", 3, -1));
    archive.Disconnect();
    ASSERT_TRUE(archive.Connect("res.ksa"));
    FileSystemSetCurrent(&archive);
    struct Case {
        const char* name;
        bool read, write, append;
        const char* refusal;  // the archive's line without "disc:"
        const char* expected; // host file after the write through "disc:"
    } cases[] = {
        {"write", false, true, false, "[!] Cannot create write handle (r/w mode error).\n", "zz"},
        {"update", true, true, false, "[!] Cannot create write handle (r/w mode error).\n", "zzcdef"},
        {"append", false, false, true, "[!] Append mode is not supported.\n", "abcdefzz"},
        {"read append", true, false, true, "[!] Append mode is not supported.\n", "abcdefzz"},
    };
    for (const Case& c : cases) {
        WriteHostFile("out.bin", "abcdef");
        LogCapture log;
        zIOHandle refused;
        EXPECT_FALSE(refused.Open("out.bin", c.read, c.write, c.append)) << c.name;
        EXPECT_EQ(log.Text(), c.refusal) << c.name;
        EXPECT_EQ(ReadHostFile("out.bin"), "abcdef") << c.name;
        log.Reset();
        zIOHandle handle;
        ASSERT_TRUE(handle.Open("disc:out.bin", c.read, c.write, c.append)) << c.name;
        EXPECT_EQ(handle.GetFileSystem(), GetDiskFileSystem()) << c.name;
        EXPECT_EQ(handle.Write("zz", 2), 2u) << c.name;
        handle.Close();
        EXPECT_EQ(ReadHostFile("out.bin"), c.expected) << c.name;
        EXPECT_EQ(log.Text(), "") << c.name;
    }
    LogCapture log;
    EXPECT_EQ(FileSystemSaveFile("saved.txt", "x", 1), 0u);
    EXPECT_EQ(log.Text(), "[!] Cannot create write handle (r/w mode error).\n");
    EXPECT_FALSE(std::filesystem::exists("saved.txt"));
    EXPECT_EQ(FileSystemSaveFile("disc:saved.txt", "x", 1), 1u);
    EXPECT_EQ(ReadHostFile("saved.txt"), "x");
    // Reads still come from the archive.
    zIOHandle in;
    ASSERT_TRUE(in.Open("in.txt", true));
    EXPECT_EQ(in.GetFileSystem(), &archive);
    in.Close();
    FileSystemSetCurrent(nullptr);
}

// In a write-mode archive a save of zero bytes returns 0 yet still records the entry, which loads
// back with size 0 after reconnecting.
TEST_F(FileRoadTest, SaveOfEmptyFileIntoWriteModeArchiveKeepsTheEntry) {
    zIOArchiveFS archive;
    ASSERT_TRUE(archive.Connect("out.ksa", nullptr, true));
    FileSystemSetCurrent(&archive);
    EXPECT_EQ(FileSystemSaveFile("empty.txt", "", 0), 0u);
    EXPECT_EQ(FileSystemSaveFile("full.txt", "abc", 3), 3u);
    FileSystemSetCurrent(nullptr);
    EXPECT_FALSE(std::filesystem::exists("empty.txt"));
    archive.Disconnect();

    ASSERT_TRUE(archive.Connect("out.ksa"));
    ASSERT_TRUE(archive.Exists("empty.txt"));
    EXPECT_TRUE(archive.Exists("full.txt"));
    FileSystemSetCurrent(&archive);
    void* buffer = nullptr;
    u32 size = 99;
    EXPECT_TRUE(FileSystemLoadFile("empty.txt", buffer, size));
    EXPECT_EQ(size, 0u);
    std::free(buffer);
    FileSystemSetCurrent(nullptr);

    // On the disk too an empty save leaves an empty file.
    EXPECT_EQ(FileSystemSaveFile("empty.txt", "", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists("empty.txt"));
    EXPECT_EQ(FileSystemSaveFile("null.txt", nullptr, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists("null.txt"));
}
