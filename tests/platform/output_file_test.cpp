#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_size_limit.h"
#include "tests/support/temporary_directory.h"

namespace {

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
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
    ASSERT_TRUE(output.WriteAt(0, "HEADER", 6));
    EXPECT_FALSE(std::filesystem::exists(target));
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
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(Contents(target), "old");
}

TEST_F(OutputFileTest, SecondWriterOfAPathIsRefusedWhileTheFirstHoldsIt) {
    zOsOutputFile first, second;
    ASSERT_EQ(first.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
    ASSERT_TRUE(first.Write("first", 5));
    EXPECT_EQ(second.Open(target.c_str()), zOsOutputFile::OpenResult::InUse);
    EXPECT_EQ(second.GetError(), "in use by another process");
    // The refused open neither truncated nor removed the holder's bytes.
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(Contents(target), "first");
    EXPECT_EQ(second.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
}

TEST_F(OutputFileTest, WritePastTheFileSizeLimitFailsWithTheReason) {
    zOsOutputFile output;
    ASSERT_EQ(output.Open(target.c_str()), zOsOutputFile::OpenResult::Opened);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        const std::string block(3000, 'x');
        EXPECT_TRUE(output.Write(block.data(), block.size()));
        EXPECT_FALSE(output.Write(block.data(), block.size()));
    }
    EXPECT_EQ(output.GetError(), "File too large");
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
        EXPECT_EQ(output.Open(row.path.c_str()), zOsOutputFile::OpenResult::Failed) << row.path;
        EXPECT_EQ(output.GetError(), row.reason) << row.path;
        EXPECT_FALSE(output.IsOpen());
    }
}

TEST_F(OutputFileTest, DirectoriesAreCreatedWithTheirParents) {
    std::string reason;
    const std::filesystem::path nested = directory.Path() / "a" / "b" / "c";
    EXPECT_TRUE(OsCreateDirectories(nested.c_str(), reason));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_TRUE(OsCreateDirectories(nested.c_str(), reason));
    EXPECT_TRUE(OsCanWriteDirectory(nested.c_str(), reason));
    std::ofstream(directory.Path() / "file") << "x";
    EXPECT_FALSE(OsCreateDirectories((directory.Path() / "file" / "frames").c_str(), reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(OsCreateDirectories((directory.Path() / "file").c_str(), reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(OsCanWriteDirectory((directory.Path() / "gone").c_str(), reason));
    EXPECT_EQ(reason, "No such file or directory");
}

} // namespace
