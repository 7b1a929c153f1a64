/*
 * Tests zOsOutputFile, which writes into a ".part" file beside the target and turns it into the
 * target only on Commit. Dropping or abandoning the object without a commit removes the part. It
 * also tests zOsFolderLock, OsCreateDirectories and OsCanWriteDirectory. Each test runs in a fresh
 * TemporaryDirectory, and the fixture supplies its out.bin and out.bin.part paths. The cases cover
 * a second writer refused as InUse, errors reported by their system error text, links kept while
 * their targets are written, special files and read-only targets refused and left untouched, and
 * folder locks that end with the process holding them.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temporary_directory.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct OutputFileTest : ::testing::Test {
    TemporaryDirectory directory{"output_file", false};
    std::filesystem::path target = directory.Path() / "out.bin";
    std::filesystem::path part = directory.Path() / "out.bin.part";
};

TEST_F(OutputFileTest, TargetAppearsOnlyAtCommit) {
    zOsOutputFile output;
    ASSERT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
    ASSERT_TRUE(output.Write("header..body", 12));
    // WriteAt overwrites the first 6 bytes in place, so the part holds "HEADER..body" and its
    // length stays 12.
    ASSERT_TRUE(output.WriteAt(0, "HEADER", 6));
    EXPECT_FALSE(std::filesystem::exists(target));
    // Until Commit, only the part file holds the bytes.
    EXPECT_EQ(Contents(part), "HEADER..body");
    ASSERT_TRUE(output.Commit());
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(Contents(target), "HEADER..body");
}

TEST_F(OutputFileTest, UncommittedFileIsRemovedAndTheOldTargetKept) {
    std::ofstream(target) << "old";
    {
        zOsOutputFile output;
        ASSERT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
        ASSERT_TRUE(output.Write("new", 3));
    }
    // Leaving the scope without Commit removes the part, and the old target keeps "old".
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(Contents(target), "old");
}

TEST_F(OutputFileTest, SecondWriterOfAPathIsRefusedWhileTheFirstHoldsIt) {
    zOsOutputFile first, second;
    ASSERT_EQ(first.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
    ASSERT_TRUE(first.Write("first", 5));
    // The second Open finds the part held by the first and reports InUse instead of opening it.
    EXPECT_EQ(second.Open(target.c_str()), zOsOutputFile::OpenResult::InUse);
    EXPECT_EQ(second.GetError(), "in use by another process");
    // The refused open neither truncated nor removed the holder's bytes.
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(Contents(target), "first");
    // Once Commit has released the path, a new Open succeeds.
    EXPECT_EQ(second.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
}

TEST_F(OutputFileTest, WritePastTheFileSizeLimitFailsWithTheReason) {
    zOsOutputFile output;
    ASSERT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
    {
        // For this scope the file size is capped at 4096 bytes: the first 3000-byte block fits,
        // and the second would reach 6000, so it fails.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        const std::string block(3000, 'x');
        EXPECT_TRUE(output.Write(block.data(), block.size()));
        EXPECT_FALSE(output.Write(block.data(), block.size()));
    }
    // The reason outlives the limit's scope; it is the system's text for the failed write.
    EXPECT_EQ(output.GetError(), "File too large");
    // Abandon removes the part, and no target is created.
    output.Abandon();
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(OutputFileTest, OpenFailsWithTheReason) {
    std::ofstream(directory.Path() / "file") << "x";
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {directory.Path() / "missing" / "out.bin", "No such file or directory"},
        {directory.Path() / "file" / "out.bin", "Not a directory"},
        {directory.Path(), "Is a directory"},
    };
    for (const auto& row : cases) {
        zOsOutputFile output;
        // Each bad path fails with the system's error text, and the object stays closed.
        EXPECT_EQ(output.Open(row.path.c_str()), zOsOutputFile::OpenResult::Failed) << row.path;
        EXPECT_EQ(output.GetError(), row.reason) << row.path;
        EXPECT_FALSE(output.IsOpen());
    }
}

// Writes text to path through an output file; false when any step fails.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
    zOsOutputFile output;
    // Evaluation stops at the first step that fails; an uncommitted output is then removed by its
    // destructor.
    return output.Open(path.c_str()) == zOsOutputFile::OpenResult::Opened &&
           output.Write(text.data(), text.size()) && output.Commit();
}

// No "*.part" anywhere under folder.
bool NoPartLeft(const std::filesystem::path& folder) {
    // The walk descends into every subfolder, so a part left in sub/ is found as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".part") return false;
    return true;
}

TEST_F(OutputFileTest, LinkStaysAndItsTargetIsWritten) {
    const std::filesystem::path folder = directory.Path();
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "real.bin") << "old";
    const struct {
        const char* link;
        const char* pointsTo; // relative to the link's folder
        const char* written;  // the file that gets the bytes
    } cases[] = {
        {"direct.bin", "sub/real.bin", "sub/real.bin"},
        {"sub/chain.bin", "../direct.bin", "sub/real.bin"},
        // A link to a name not made yet: the target is created.
        {"dangling.bin", "sub/new.bin", "sub/new.bin"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link);
        // A link's target is resolved from the link's own folder, so "sub/chain.bin" leads to
        // "../direct.bin" and on to "sub/real.bin" in two hops.
        std::filesystem::create_symlink(row.pointsTo, folder / row.link);
        ASSERT_TRUE(WriteWhole(folder / row.link, row.link));
        // The link itself must survive: the bytes go to its final target instead of a plain file
        // taking the link's place.
        EXPECT_TRUE(std::filesystem::is_symlink(folder / row.link));
        EXPECT_EQ(std::filesystem::read_symlink(folder / row.link), row.pointsTo);
        EXPECT_EQ(Contents(folder / row.written), row.link);
        EXPECT_TRUE(NoPartLeft(folder));
    }
    // An absolute link.
    std::filesystem::create_symlink(folder / "sub" / "real.bin", folder / "absolute.bin");
    // An absolute link is followed the same way, and the file it names gets the bytes.
    ASSERT_TRUE(WriteWhole(folder / "absolute.bin", "absolute"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "absolute.bin"));
    EXPECT_EQ(Contents(folder / "sub" / "real.bin"), "absolute");
}

TEST_F(OutputFileTest, SpecialFilesAreRefusedAndKept) {
    const std::filesystem::path folder = directory.Path();
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("fifo", folder / "to_fifo");
    std::filesystem::create_symlink(".", folder / "to_folder");
    // "loop" points at itself, so resolving it fails with too many levels of links.
    std::filesystem::create_symlink("loop", folder / "loop");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {folder / "fifo", "not a regular file"},
        {folder / "to_fifo", "not a regular file"},
        {folder / "to_folder", "Is a directory"},
        {folder / "loop", "Too many levels of symbolic links"},
    };
    // A device of our own, never the system's /dev/null: a writer that
    // replaced it would break the machine. Only root may make one.
    const bool device = mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // The device row is added only when mknod succeeded.
    if (device) cases.push_back({folder / "null", "not a regular file"});
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        zOsOutputFile output;
        EXPECT_EQ(output.Open(row.path.c_str()), zOsOutputFile::OpenResult::Failed);
        EXPECT_EQ(output.GetError(), row.reason);
        EXPECT_FALSE(output.IsOpen());
    }
    // The refused opens leave every special file and link in place.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "to_fifo"));
    if (device) {
        EXPECT_TRUE(std::filesystem::is_character_file(folder / "null"));
    }
    EXPECT_TRUE(NoPartLeft(folder));
}

// A file its user may not write stays as it is, though the folder would let
// the rename replace it; through a link too. Run as root, the owner's cleared
// write bit is what refuses it (root passes every access check); run as
// another user, the access check.
TEST_F(OutputFileTest, ReadOnlyTargetIsRefusedAndAWritableOneKeepsItsMode) {
    const std::filesystem::path folder = directory.Path();
    std::ofstream(folder / "ro.bin") << "kept";
    std::filesystem::create_symlink("ro.bin", folder / "to_ro.bin");
    const struct {
        mode_t mode;
        const char* path;
        const char* reason; // empty: written
    } cases[] = {
        {0444, "ro.bin", "Permission denied"},
        {0444, "to_ro.bin", "Permission denied"},
        {0400, "ro.bin", "Permission denied"},
        // Others may not write: the owner still may, and the file keeps its mode.
        {0644, "ro.bin", ""},
        {0600, "ro.bin", ""},
        {0640, "to_ro.bin", ""},
        {0755, "ro.bin", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.mode));
        std::ofstream(folder / "ro.bin") << "kept";
        ASSERT_EQ(chmod((folder / "ro.bin").c_str(), row.mode), 0);
        zOsOutputFile output;
        // An empty reason means this row must be written.
        if (*row.reason) {
            // The open is refused before anything is renamed, so the file still holds "kept".
            EXPECT_EQ(output.Open((folder / row.path).c_str()), zOsOutputFile::OpenResult::Failed);
            EXPECT_EQ(output.GetError(), row.reason);
            EXPECT_EQ(Contents(folder / "ro.bin"), "kept");
        } else {
            EXPECT_TRUE(WriteWhole(folder / row.path, "new"));
            EXPECT_EQ(Contents(folder / "ro.bin"), "new");
            struct stat written;
            ASSERT_EQ(stat((folder / "ro.bin").c_str(), &written), 0);
            // The mask keeps the permission bits plus setuid, setgid and sticky; the rewritten
            // file must keep exactly the mode set before.
            EXPECT_EQ(written.st_mode & 07777, row.mode);
        }
        // The link to_ro.bin must still be a link after every row.
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "to_ro.bin"));
        EXPECT_TRUE(NoPartLeft(folder));
        // Restores a writable mode so that the next row's ofstream can rewrite "kept".
        chmod((folder / "ro.bin").c_str(), 0644);
    }
}

TEST_F(OutputFileTest, PartNameThatIsNoFileIsNeverWrittenThrough) {
    std::ofstream(directory.Path() / "victim") << "kept";
    // A link under the part's name must not be followed, because opening through it would
    // overwrite "victim".
    std::filesystem::create_symlink("victim", part);
    zOsOutputFile output;
    EXPECT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Failed);
    EXPECT_EQ(output.GetError(), "'" + part.string() + "' is not a regular file");
    EXPECT_EQ(Contents(directory.Path() / "victim"), "kept");
    std::filesystem::remove(part);
    // A FIFO under the part's name: refused at once, no wait for a reader.
    ASSERT_EQ(mkfifo(part.c_str(), 0644), 0);
    EXPECT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Failed);
    EXPECT_EQ(output.GetError(), "'" + part.string() + "' is not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(part));
    // The failed opens leave no target behind.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(OutputFileTest, FolderIsLockedAgainstASecondWriter) {
    const std::filesystem::path folder = directory.Path() / "frames";
    std::filesystem::create_directories(folder);
    zOsFolderLock first, second;
    ASSERT_EQ(first.Lock(folder.c_str()), zOsOutputFile::OpenResult::Opened);
    EXPECT_TRUE(first.IsLocked());
    // Another name of the same folder is the same folder.
    EXPECT_EQ(second.Lock((folder.string() + "/.").c_str()), zOsOutputFile::OpenResult::InUse);
    EXPECT_EQ(second.GetError(), "in use by another process");
    EXPECT_FALSE(second.IsLocked());
    // Unlock frees the folder for the second object.
    first.Unlock();
    EXPECT_EQ(second.Lock(folder.c_str()), zOsOutputFile::OpenResult::Opened);
    // The lock leaves nothing in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(OutputFileTest, FolderLockGoesWithAWriterThatDies) {
    // locked carries the child's one-byte result to the parent. hold is never written, and its
    // write end stays open in both processes, so the child's read blocks until the child is
    // killed.
    int locked[2], hold[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Locks, says so, and waits to be killed: it never unlocks.
        zOsFolderLock lock;
        const char said =
            lock.Lock(directory.Path().c_str()) == zOsOutputFile::OpenResult::Opened ? 'y' : 'n';
        if (write(locked[1], &said, 1) != 1) _exit(1);
        char ignored;
        while (read(hold[0], &ignored, 1) != 0) {
        }
        // _exit leaves the child without running the test framework's exit handling or any
        // destructors.
        _exit(0);
    }
    char said = 0;
    ASSERT_EQ(read(locked[0], &said, 1), 1);
    EXPECT_EQ(said, 'y');
    zOsFolderLock lock;
    // While the child lives, its lock makes this attempt InUse.
    EXPECT_EQ(lock.Lock(directory.Path().c_str()), zOsOutputFile::OpenResult::InUse);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The lock went away with the killed process, so the folder is free with no unlock ever
    // called.
    EXPECT_EQ(lock.Lock(directory.Path().c_str()), zOsOutputFile::OpenResult::Opened);
    for (int end : {locked[0], locked[1], hold[0], hold[1]})
        close(end);
}

TEST_F(OutputFileTest, FolderLockFailsWithTheReason) {
    std::ofstream(directory.Path() / "file") << "x";
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {directory.Path() / "missing", "No such file or directory"},
        {directory.Path() / "file", "Not a directory"},
    };
    for (const auto& row : cases) {
        zOsFolderLock lock;
        // Each bad folder path fails with the system's error text, and nothing is locked.
        EXPECT_EQ(lock.Lock(row.path.c_str()), zOsOutputFile::OpenResult::Failed) << row.path;
        EXPECT_EQ(lock.GetError(), row.reason) << row.path;
        EXPECT_FALSE(lock.IsLocked());
    }
}

TEST_F(OutputFileTest, DirectoriesAreCreatedWithTheirParents) {
    std::string reason;
    const std::filesystem::path nested = directory.Path() / "a" / "b" / "c";
    EXPECT_TRUE(OsCreateDirectories(nested.c_str(), reason));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // A second call on a path that already exists still succeeds.
    EXPECT_TRUE(OsCreateDirectories(nested.c_str(), reason));
    EXPECT_TRUE(OsCanWriteDirectory(nested.c_str(), reason));
    std::ofstream(directory.Path() / "file") << "x";
    EXPECT_FALSE(OsCreateDirectories((directory.Path() / "file" / "frames").c_str(), reason));
    EXPECT_EQ(reason, "Not a directory");
    // A regular file at the path itself is not a directory either.
    EXPECT_FALSE(OsCreateDirectories((directory.Path() / "file").c_str(), reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(OsCanWriteDirectory((directory.Path() / "gone").c_str(), reason));
    EXPECT_EQ(reason, "No such file or directory");
}

} // namespace
