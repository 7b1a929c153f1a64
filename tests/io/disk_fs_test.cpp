/*
 * Tests zIODiskFS, the host-disk file system, and the FileSystem* helpers that reach it: open
 * modes, case-blind and backslash-tolerant path resolution, wildcard directory listing, the
 * current directory, seeking, handle bookkeeping, and refusal of directories, devices, FIFOs and
 * read-only files. Each test runs under IoTest, which supplies the working directory m_directory
 * and host helpers WriteHostFile and ReadHostFile to arrange and check files outside the file
 * system under test. A file opened for writing alone is written elsewhere and replaces the target
 * only after a successful close, which several tests check with NoPartLeft and a lowered file size
 * limit.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "io/disk_fs.h"
#include "io/handle.h"
#include "io_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/log_capture.h"

namespace {

using DiskFsTest = IoTest;

// Copies the listed names into a vector and deletes each zString, since the caller owns what
// ListDirectory adds. Sorting removes any dependence on directory order; std::sort compares bytes,
// so ".hidden" comes first and "B.TXT" sorts before "a.txt".
std::vector<std::string> List(const char* pattern, bool* ok = nullptr) {
    zList<zString*> names;
    bool listed = GetDiskFileSystem()->ListDirectory(pattern, names);
    if (ok) *ok = listed;
    std::vector<std::string> out;
    for (auto* node = names.GetHead(); node; node = node->next) {
        out.push_back(node->value->CStr());
        delete node->value;
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(DiskFsTest, NameAndCapabilities) {
    EXPECT_STREQ(GetDiskFileSystem()->GetName(), "Disc");
    EXPECT_EQ(GetDiskFileSystem()->GetCapabilities(), 15u);
}

// Each row starts from "abcdef" and writes "zz": update mode overwrites offsets 0 and 1, giving
// "zzcdef", while append adds at the end, giving "abcdefzz".
TEST_F(DiskFsTest, OpenModes) {
    struct Case {
        const char* name;
        bool read, write, append;
        const char* writes;
        const char* expected; // file content afterwards; null when the open must fail
    } cases[] = {
        {"read", true, false, false, "zz", "abcdef"},     // "rb": writes refused
        {"write", false, true, false, "zz", "zz"},        // "wb": truncates
        {"update", true, true, false, "zz", "zzcdef"},    // "r+b": in place
        {"append", false, false, true, "zz", "abcdefzz"}, // "a+"
    };
    for (const Case& c : cases) {
        WriteHostFile("m.bin", "abcdef");
        zIODiskFS* disk = GetDiskFileSystem();
        zIORecord* record = disk->Open("m.bin", c.read, c.write, c.append);
        ASSERT_NE(record, nullptr) << c.name;
        disk->Write(record, c.writes, 2);
        EXPECT_TRUE(disk->Close(record));
        EXPECT_EQ(ReadHostFile("m.bin"), c.expected) << c.name;
    }
    // Read and write together do not create a missing file; an open with no mode flag or a null
    // path fails too.
    EXPECT_EQ(GetDiskFileSystem()->Open("none.bin", true, true, false), nullptr);
    EXPECT_EQ(GetDiskFileSystem()->Open("m.bin", false, false, false), nullptr);
    EXPECT_EQ(GetDiskFileSystem()->Open(nullptr, true, false, false), nullptr);
}

// A directory reads as absent everywhere: Exists, each open mode, whole-file load (0 bytes) and
// size (0).
TEST_F(DiskFsTest, DirectoriesAreNeverFiles) {
    std::filesystem::create_directories("textures");
    zIODiskFS* disk = GetDiskFileSystem();
    EXPECT_FALSE(disk->Exists("textures"));
    EXPECT_EQ(disk->Open("textures", true, false, false), nullptr);
    EXPECT_EQ(disk->Open("textures", false, true, false), nullptr);
    EXPECT_EQ(disk->Open("textures", false, false, true), nullptr);
    void* buffer = nullptr;
    EXPECT_EQ(FileSystemLoadFile("textures", buffer), 0u);
    EXPECT_EQ(FileSystemGetFileSize("textures"), 0u);
}

// Backslashes count as separators and each path component is matched without case; "wall.tg" shows
// that a prefix of a name is no match. Exists and zIOHandle::Open must agree on every row.
TEST_F(DiskFsTest, WindowsPathsFindFilesWhateverTheCase) {
    WriteHostFile("data/Textures/wall.tga", "wall");
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"data/Textures/wall.tga", true},   {"data\\Textures\\wall.tga", true},
        {"Data\\TEXTURES\\Wall.TGA", true}, {"DATA/textures/WALL.tga", true},
        {"data/textures/wall.tg", false},   {"data/other/wall.tga", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDiskFileSystem()->Exists(c.path), c.exists) << c.path;
        zIOHandle handle;
        EXPECT_EQ(handle.Open(c.path, true), c.exists) << c.path;
    }
}

// When two names differ only in case, the exact spelling wins; otherwise the component is matched
// without case. "DIR\a.txt" resolves the folder to "dir" and keeps "a.txt", with forward slashes
// in the result.
TEST_F(DiskFsTest, ExactNameWinsOverCaseVariant) {
    WriteHostFile("dir/a.txt", "lower");
    WriteHostFile("dir/A.txt", "upper");
    EXPECT_EQ(GetDiskFileSystem()->ResolvePath("DIR/A.txt"), "dir/A.txt");
    EXPECT_EQ(GetDiskFileSystem()->ResolvePath("DIR\\a.txt"), "dir/a.txt");
}

// The folders of a new file resolve to the existing "Output/Frames", while the new name keeps the
// case it was given; the save returns the 3 bytes written.
TEST_F(DiskFsTest, NewFileGoesIntoExistingDirectoryOfOtherCase) {
    std::filesystem::create_directories("Output/Frames");
    EXPECT_EQ(FileSystemSaveFile("output\\frames\\f0001.tga", "tga", 3), 3u);
    EXPECT_EQ(ReadHostFile("Output/Frames/f0001.tga"), "tga");
}

// "*" and "*.*" both match names without a dot and the subfolder; "*.txt" matches "B.TXT" since
// matching ignores case; "?" matches one character; the folder part resolves like any path.
TEST_F(DiskFsTest, ListDirectoryMatchesPatterns) {
    WriteHostFile("a.txt", "");
    WriteHostFile("B.TXT", "");
    WriteHostFile("noext", "");
    WriteHostFile(".hidden", "");
    WriteHostFile("sub/c.txt", "");
    WriteHostFile("sub/d.tga", "");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", {".hidden", "B.TXT", "a.txt", "noext", "sub"}},
        {"*", {".hidden", "B.TXT", "a.txt", "noext", "sub"}},
        {"*.txt", {"B.TXT", "a.txt"}},
        {"?.TXT", {"B.TXT", "a.txt"}},
        {"sub/*.txt", {"c.txt"}},
        {"SUB\\*.*", {"c.txt", "d.tga"}},
        {"*.none", {}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(List(c.pattern, &ok), c.names) << c.pattern;
        EXPECT_TRUE(ok) << c.pattern;
    }
    // ok starts true so the check below proves that a missing folder sets it to false.
    bool ok = true;
    EXPECT_TRUE(List("missing/*.*", &ok).empty());
    EXPECT_FALSE(ok);
}

// The stale entry is removed before the results are added; it lives on the stack, so the test
// relies on it being dropped rather than deleted.
TEST_F(DiskFsTest, ListDirectoryEmptiesOutputFirst) {
    WriteHostFile("a.txt", "");
    zList<zString*> names;
    zString stale("stale");
    names.Add(&stale);
    ASSERT_TRUE(GetDiskFileSystem()->ListDirectory("*.txt", names));
    ASSERT_EQ(names.GetCount(), 1u);
    EXPECT_EQ(*names.GetAt(0), "a.txt");
    delete names.GetAt(0);
}

// "work\INNER" reaches "Work/inner", and Exists then looks relative to it.
TEST_F(DiskFsTest, SetCurrentDirectory) {
    std::filesystem::create_directories("Work/inner");
    WriteHostFile("Work/inner/x.txt", "x");
    EXPECT_TRUE(GetDiskFileSystem()->SetCurrentDirectory("work\\INNER"));
    EXPECT_TRUE(GetDiskFileSystem()->Exists("x.txt"));
    EXPECT_FALSE(GetDiskFileSystem()->SetCurrentDirectory("nowhere"));
    zString current("unchanged");
    // After the failed change to "nowhere", the reported directory is empty and the string's
    // earlier content is replaced.
    GetDiskFileSystem()->GetCurrentDirectory(current);
    EXPECT_TRUE(current.IsEmpty());
}

// On a 10-byte file: offset -2 from the end gives 8, origin 7 falls back to the start so offset 5
// gives 5, GetSize leaves the position at 5, and Rewind returns the new position 0.
TEST_F(DiskFsTest, SeekTellSizeAndCloseAll) {
    WriteHostFile("s.bin", "0123456789");
    zIODiskFS* disk = GetDiskFileSystem();
    zIORecord* record = disk->Open("s.bin", true, false, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(disk->GetSize(record), 10u);
    EXPECT_TRUE(disk->Seek(record, 4, SeekFromStart));
    EXPECT_EQ(disk->Tell(record), 4u);
    EXPECT_TRUE(disk->Seek(record, -2, SeekFromEnd));
    EXPECT_EQ(disk->Tell(record), 8u);
    EXPECT_TRUE(disk->Seek(record, 5, 7)); // unknown origin counts as the start
    EXPECT_EQ(disk->Tell(record), 5u);
    EXPECT_EQ(disk->GetSize(record), 10u);
    EXPECT_EQ(disk->Tell(record), 5u);
    EXPECT_EQ(disk->Rewind(record), 0u);
    EXPECT_FALSE(disk->Seek(nullptr, 0, SeekFromStart));
    EXPECT_FALSE(disk->Close(nullptr));
    // The record opened above is still counted until CloseAll closes it.
    EXPECT_EQ(disk->GetOpenHandleCount(), 1u);
    disk->CloseAll();
    EXPECT_EQ(disk->GetOpenHandleCount(), 0u);
}

namespace {

// Lets a test take a record off the handle list behind the file system's back.
class ForgetfulDiskFS : public zIODiskFS {
  public:
    // Reaches the protected handle list so Close meets a record it does not track.
    void Forget(zIORecord* record) { m_handles.Remove(record); }
};

} // namespace

// Close still succeeds and closes the stream, but logs it by a decimal number that must not be 0;
// ASSERT_GT ensures the number has at least one digit, since an empty string would pass the digit
// check.
TEST_F(DiskFsTest, ClosingRecordNotOnTheListLogsItsStream) {
    WriteHostFile("a.txt", "a");
    ForgetfulDiskFS disk;
    zIORecord* record = disk.Open("a.txt", true, false, false);
    ASSERT_NE(record, nullptr);
    disk.Forget(record);
    LogCapture log;
    EXPECT_TRUE(disk.Close(record));
    const std::string text = log.Text();
    const std::string head = "[!] Trying to close a disk handle (";
    const std::string tail = ") that was not opened on this file system.\n";
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << text;
    std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    EXPECT_NE(number, "0");
}

// A character device is neither reported nor opened, and a refused open leaves no handle counted.
TEST_F(DiskFsTest, DevicesAreNeverFiles) {
    zIODiskFS* disk = GetDiskFileSystem();
    EXPECT_FALSE(disk->Exists("/dev/null"));
    EXPECT_EQ(disk->Open("/dev/null", true, false, false), nullptr);
    EXPECT_EQ(disk->GetOpenHandleCount(), 0u);
}

// The rule of every output the player writes, here for the scripts' saves:
// a link's target is written and the link stays; a FIFO or a folder is
// refused (the open never waits for a FIFO's reader).
TEST_F(DiskFsTest, WriteFollowsALinkAndRefusesAFifoOrAFolder) {
    // After the save, link.txt must still be a link and real.txt must hold the new bytes: the
    // target is written, not the link replaced by a regular file.
    WriteHostFile("real.txt", "old");
    std::filesystem::create_symlink("real.txt", "link.txt");
    EXPECT_EQ(FileSystemSaveFile("link.txt", "new", 3), 3u);
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(ReadHostFile("real.txt"), "new");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    std::filesystem::create_directory("folder");
    zIODiskFS* disk = GetDiskFileSystem();
    for (const char* path : {"pipe", "folder"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(disk->Open(path, false, true, false), nullptr);
    }
    // The refused opens leave the FIFO and the folder in place as they were.
    EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
    EXPECT_TRUE(std::filesystem::is_directory("folder"));
    EXPECT_EQ(disk->GetOpenHandleCount(), 0u);
}

// The save lands under the existing spelling "Data/Level.ZML"; neither a new "data" folder nor a
// lower-case sibling may appear.
TEST_F(DiskFsTest, WritingAnotherCaseReplacesTheExistingFile) {
    WriteHostFile("Data/Level.ZML", "old");
    EXPECT_EQ(FileSystemSaveFile("data\\level.zml", "new", 3), 3u);
    EXPECT_EQ(ReadHostFile("Data/Level.ZML"), "new");
    EXPECT_FALSE(std::filesystem::exists("data"));
    EXPECT_FALSE(std::filesystem::exists("Data/level.zml"));
}

// Every component of the absolute path changes case and takes backslashes, and ResolvePath must
// return the exact spelling on disk.
TEST_F(DiskFsTest, AbsolutePathsAreMatchedWithoutCase) {
    WriteHostFile("sub/a.txt", "abs");
    std::string exact = (m_directory / "sub/a.txt").string();
    std::string mixed = (m_directory / "SUB\\A.TXT").string();
    // The rewrite below assumes that the fixture's directory lies under /tmp.
    ASSERT_EQ(mixed.compare(0, 5, "/tmp/"), 0);
    mixed.replace(0, 5, "/TMP\\");
    zIODiskFS* disk = GetDiskFileSystem();
    EXPECT_TRUE(disk->Exists(exact.c_str()));
    EXPECT_TRUE(disk->Exists(mixed.c_str()));
    EXPECT_EQ(zIODiskFS::ResolvePath(mixed.c_str()), exact.c_str());
}

namespace {

// No "*.part" left in the working directory.
bool NoPartLeft() {
    // Looks only at the top level of the working directory, where the part files of these tests
    // would lie.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".part") return false;
    return true;
}

} // namespace

// A file opened for writing alone replaces the old one only when every write
// and the close succeeded: a full disk, a write given up or a handle dropped
// open leave the old file whole, and no part file behind.
TEST_F(DiskFsTest, WriteReplacesTheOldFileWholeOrNotAtAll) {
    // How the write handle ends: a clean close, a close or a write past the file size limit, an
    // explicit Abandon, or leaving scope without Close.
    enum class End { Close, CloseOnAFullDisk, WriteOnAFullDisk, Abandon, HandleDropped };
    const struct {
        const char* name;
        End end;
        size_t bytes;
        bool replaced;
        const char* line;
    } cases[] = {
        {"closed", End::Close, 70000, true, ""},
        // Gathered bytes that first meet the full disk at the close.
        {"full at the close", End::CloseOnAFullDisk, 5000, false, "[!] Failed to write 'o.bin': File too large.\n"},
        // A large write goes straight through and fails at once.
        {"full at the write", End::WriteOnAFullDisk, 70000, false, "[!] Failed to write 'o.bin': File too large.\n"},
        {"abandoned", End::Abandon, 10, false, ""},
        {"handle dropped open", End::HandleDropped, 10, false, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WriteHostFile("o.bin", "old");
        const std::string bytes(row.bytes, 'n');
        LogCapture log;
        {
            zIOHandle handle;
            ASSERT_TRUE(handle.Open("o.bin", false, true));
            bool closed = false;
            {
                // FileSizeLimit lowers the process's file size limit to 4096 bytes for the
                // full-disk rows, so writes past it fail with "File too large"; the inner block
                // lifts it again before the file is read back. The 5000-byte write is held back
                // and meets the limit at the close; the 70000-byte write passes straight through
                // and fails at once, returning 0.
                FileSizeLimit limit(row.end == End::CloseOnAFullDisk || row.end == End::WriteOnAFullDisk ? 4096
                                                                                                      : RLIM_INFINITY);
                ASSERT_TRUE(limit.IsSet());
                EXPECT_EQ(handle.Write(bytes.data(), u32(bytes.size())),
                          row.end == End::WriteOnAFullDisk ? 0u : u32(bytes.size()));
                // Nothing under the name while the file is being written.
                EXPECT_EQ(ReadHostFile("o.bin"), "old");
                // Abandon and HandleDropped skip Close; HandleDropped leaves it to the handle
                // going out of scope, which must discard the written bytes.
                if (row.end == End::Abandon) handle.Abandon();
                if (row.end != End::Abandon && row.end != End::HandleDropped) closed = handle.Close();
            }
            // Close reports false when the held bytes could not be flushed, so only the "closed"
            // row ends true.
            EXPECT_EQ(closed, row.replaced);
        }
        EXPECT_EQ(ReadHostFile("o.bin"), row.replaced ? bytes : "old");
        EXPECT_TRUE(NoPartLeft());
        // Every ending, the dropped handle included, leaves no record open on the disk file
        // system.
        EXPECT_EQ(GetDiskFileSystem()->GetOpenHandleCount(), 0u);
        if (*row.line) {
            EXPECT_NE(log.Text().find(row.line), std::string::npos) << log.Text();
        }
    }
}

// A writer that goes back to fill in a header (an archive) sees the file it
// writes: positions, sizes and the rewritten bytes.
TEST_F(DiskFsTest, WrittenFileSeeksBackAndRewrites) {
    // Writing 12 bytes then "HEADER" at 0 gives "HEADER..body"; -4 from the end is offset 8, where
    // "BODY!" overwrites 4 bytes and extends the file to 13. -14 from 13 would be -1, so that seek
    // fails and the position stays at 13.
    WriteHostFile("h.bin", "old");
    zIODiskFS* disk = GetDiskFileSystem();
    zIORecord* record = disk->Open("h.bin", false, true, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(disk->Write(record, "header..body", 12), 12u);
    EXPECT_EQ(disk->Tell(record), 12u);
    EXPECT_EQ(disk->GetSize(record), 12u);
    EXPECT_TRUE(disk->Seek(record, 0, SeekFromStart));
    EXPECT_EQ(disk->Write(record, "HEADER", 6), 6u);
    EXPECT_EQ(disk->Tell(record), 6u);
    EXPECT_TRUE(disk->Seek(record, -4, SeekFromEnd));
    EXPECT_EQ(disk->Write(record, "BODY!", 5), 5u);
    EXPECT_EQ(disk->GetSize(record), 13u);
    EXPECT_FALSE(disk->Seek(record, -14, SeekFromCurrent));
    EXPECT_EQ(disk->Tell(record), 13u);
    EXPECT_EQ(disk->Rewind(record), 0u);
    // A zero-byte read with a null buffer returns 0.
    EXPECT_EQ(disk->Read(record, nullptr, 0), 0u);
    EXPECT_TRUE(disk->Close(record));
    EXPECT_EQ(ReadHostFile("h.bin"), "HEADER..BODY!");
}

// A file its user may not write is refused, as opening it would be, though
// the folder would let a rename replace it (root: the owner's write bit).
TEST_F(DiskFsTest, ReadOnlyFileIsRefusedAndKept) {
    WriteHostFile("ro.bin", "kept");
    // 0444 drops every write bit; the save must fail with the permission error, keep the content
    // and leave no part file.
    ASSERT_EQ(chmod("ro.bin", 0444), 0);
    LogCapture log;
    EXPECT_EQ(FileSystemSaveFile("ro.bin", "new", 3), 0u);
    EXPECT_EQ(log.Text(), "[!] Cannot write 'ro.bin': Permission denied.\n");
    EXPECT_EQ(ReadHostFile("ro.bin"), "kept");
    EXPECT_TRUE(NoPartLeft());
}
