/*
 * Tests zIOHandle through the IoTest fixture: typed reads and writes in the handle's byte order,
 * the zero result and failure flag of short reads, string reads with their length cap, closing and
 * reopening, and how a handle behaves once the file system under it has closed its record or been
 * destroyed. Test files come from the host disk through WriteHostFile and ReadHostFile, or from
 * the memory file system through PutMemoryFile. Open finds whichever file system holds the name
 * and records it, as GetFileSystem shows. Several tests reuse one handle across files, so they
 * rely on Open closing whatever the handle held before.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/archive_fs.h"
#include "io/disk_fs.h"
#include "io/handle.h"
#include "io/memory_fs.h"
#include "io_fixture.h"
#include "tests/support/archive_entries.h"
#include "tests/support/memory_files.h"
#include "tests/support/log_capture.h"

namespace {

using HandleTest = IoTest;

} // namespace

// The ten bytes are read as two for ReadU16, four for ReadU32 and four for ReadFloat, in that
// order. Reading them once per byte order shows that a swap happens only when the order differs
// from the host: 01 02 reads as 0x0201 little endian and as 0x0102 big endian.
TEST_F(HandleTest, TypedReadsSwapOnlyForForeignByteOrder) {
    PutMemoryFile("v.bin", std::string("\x01\x02\x03\x04\x05\x06\x00\x00\x80\x3f", 10));
    struct Case {
        u32 byteOrder;
        u16 expected16;
        u32 expected32;
        u8 floatBytes[4];
    } cases[] = {
        {ByteOrderLittleEndian, 0x0201, 0x06050403, {0x00, 0x00, 0x80, 0x3f}},
        {ByteOrderBigEndian, 0x0102, 0x03040506, {0x3f, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // A fresh handle per case, built with that case's byte order, so every case reads from
        // offset zero.
        zIOHandle handle(c.byteOrder);
        ASSERT_TRUE(handle.Open("v.bin", true));
        EXPECT_EQ(handle.ReadU16(), c.expected16);
        EXPECT_EQ(handle.ReadU32(), c.expected32);
        f32 value = handle.ReadFloat();
        u8 bytes[4];
        // The float is checked byte by byte through memcpy, so the test compares exact bit
        // patterns rather than float equality.
        std::memcpy(bytes, &value, 4);
        EXPECT_EQ(std::memcmp(bytes, c.floatBytes, 4), 0);
        EXPECT_FALSE(handle.HasFailed());
    }
}

// A default handle writes little endian: 0x0102 lands as 02 01, 0x03040506 as 06 05 04 03, then
// the single byte 07, seven bytes in all.
TEST_F(HandleTest, TypedWritesUseHandleByteOrder) {
    zIOHandle little;
    // The file does not exist beforehand, so with these flags Open must succeed on a missing name.
    ASSERT_TRUE(little.Open("le.bin", false, true));
    EXPECT_TRUE(little.WriteU16(0x0102));
    EXPECT_TRUE(little.WriteU32(0x03040506));
    EXPECT_TRUE(little.WriteU8(7));
    // The handle is closed before the host file is read back.
    little.Close();
    EXPECT_EQ(ReadHostFile("le.bin"), std::string("\x02\x01\x06\x05\x04\x03\x07", 7));

    // Big endian matches the written order, so the same u32 is stored as 03 04 05 06 with no swap.
    zIOHandle big(ByteOrderBigEndian);
    ASSERT_TRUE(big.Open("be.bin", false, true));
    big.WriteU32(0x03040506);
    big.Close();
    EXPECT_EQ(ReadHostFile("be.bin"), std::string("\x03\x04\x05\x06", 4));
}

TEST_F(HandleTest, ShortTypedReadGivesZeroAndSetsFailure) {
    PutMemoryFile("short.bin", std::string("\xAA\xBB\xCC", 3));
    zIOHandle handle;
    ASSERT_TRUE(handle.Open("short.bin", true));
    u32 value = 0x12345678;
    // Three bytes are too few for a u32: the out-parameter form returns false and sets the
    // destination to 0 instead of leaving 0x12345678 in place.
    EXPECT_FALSE(handle.ReadU32(value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(handle.HasFailed());
    // The flag and the read position are both reset before the three bytes are read again from the
    // start.
    handle.ClearFailure();
    handle.Rewind();
    // AA BB read little endian gives 0xBBAA.
    EXPECT_EQ(handle.ReadU16(), 0xBBAA);
    EXPECT_EQ(handle.ReadU8(), 0xCC);
    EXPECT_FALSE(handle.HasFailed());
    // With all three bytes consumed, ReadU8 gives 0 and sets the flag, and ReadFloat on the
    // exhausted handle gives 0.0f.
    EXPECT_EQ(handle.ReadU8(), 0);
    EXPECT_TRUE(handle.HasFailed());
    EXPECT_EQ(handle.ReadFloat(), 0.0f);
}

TEST_F(HandleTest, ReadStringStopsAtZeroOrTruncates) {
    PutMemoryFile("s.bin", std::string("abc\0def", 7));
    PutMemoryFile("long.bin", std::string(2000, 'x'));
    zIOHandle handle;
    zString text;
    ASSERT_TRUE(handle.Open("s.bin", true));
    // The first read consumes four bytes, counting the zero, and returns that count while the text
    // keeps only the three characters before it.
    EXPECT_EQ(handle.ReadString(text), 4u);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(handle.ReadString(text), 3u); // ends at the end of the file
    EXPECT_EQ(text, "def");

    // The capture starts after the short file's reads, so it holds only the truncation note.
    LogCapture log;
    ASSERT_TRUE(handle.Open("long.bin", true));
    // 2000 bytes with no zero stop at 1023 characters, and the read returns 1023 with one
    // truncation line logged.
    EXPECT_EQ(handle.ReadString(text), 1023u);
    EXPECT_EQ(text.GetLength(), 1023u);
    EXPECT_EQ(log.Text(), "[*] String truncated.\n");
}

TEST_F(HandleTest, ClosingTwiceReturnsTrueSilently) {
    WriteHostFile("a.txt", "x");
    zIOHandle handle;
    ASSERT_TRUE(handle.Open("a.txt", true));
    EXPECT_TRUE(handle.IsOpen());
    LogCapture log;
    // A second Close on a closed handle returns true and logs nothing.
    EXPECT_TRUE(handle.Close());
    EXPECT_TRUE(handle.Close());
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(log.Text(), "");
    // A closed handle reads 0 bytes even when given a null buffer, reports size 0 and refuses to
    // seek.
    EXPECT_EQ(handle.Read(nullptr, 1), 0u);
    EXPECT_EQ(handle.GetSize(), 0u);
    EXPECT_FALSE(handle.Seek(0, SeekFromStart));
}

TEST_F(HandleTest, FailedCloseIsLogged) {
    // A file system whose Close slot reports failure.
    struct RefusingFS : zIOMemoryFS {
        // The base Close still runs so the memory file system releases the record, and only then
        // is false reported. The handle must count itself closed anyway, as the zero open count
        // checks.
        bool Close(zIORecord* record) override {
            zIOMemoryFS::Close(record);
            return false;
        }
    } fs;
    zIOHandle handle;
    ASSERT_TRUE(handle.OpenOn(&fs, "m.bin", false, true));
    LogCapture log;
    EXPECT_FALSE(handle.Close());
    EXPECT_EQ(log.Text(), "[!] File system failed to close handle.\n");
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(fs.GetOpenHandleCount(), 0u);
}

// A handle whose record its file system closed fails every later call and
// closes once, silently: no access to the freed record, no second close.
TEST_F(HandleTest, HandleOutlivesTheRecordItsFileSystemClosed) {
    WriteHostFile("d.txt", "disk");
    WriteHostFile("d.ksa", "CRAZ" + ArchiveRawEntry("a.txt", "abc"));
    struct Case {
        const char* name;
        std::function<bool(zIOHandle&)> open;   // opens the handle on a file system of the case
        std::function<void()> closeBehind;      // closes its records behind the handle
    };
    zIODiskFS disk;
    zIOMemoryFS memory;
    zIOArchiveFS archive;
    // Holds a file system created inside the case's open function, so the last case can destroy it
    // while the handle still points at it.
    std::unique_ptr<zIOMemoryFS> ending;
    const auto openArchive = [&](zIOHandle& handle) {
        // Connect must succeed before a.txt can be opened, so each archive case connects again. In
        // the "archive Connect" case, a second Connect alone leaves the handle closed.
        return archive.Connect("d.ksa") && handle.OpenOn(&archive, "a.txt", true);
    };
    const std::vector<Case> cases = {
        {"disk CloseAll", [&](zIOHandle& h) { return h.OpenOn(&disk, "d.txt", true); }, [&] { disk.CloseAll(); }},
        {"memory CloseAll", [&](zIOHandle& h) { return h.OpenOn(&memory, "m.txt", false, true); },
         [&] { memory.CloseAll(); }},
        {"memory cleared", [&](zIOHandle& h) { return h.OpenOn(&memory, "m.txt", false, true); },
         [&] { memory.Clear(); }},
        {"archive Disconnect", openArchive, [&] { archive.Disconnect(); }},
        {"archive Connect", openArchive, [&] { archive.Connect("d.ksa"); }},
        {"archive CloseAll", openArchive, [&] { archive.CloseAll(); }},
        {"file system deleted",
         [&](zIOHandle& h) {
             ending.reset(new zIOMemoryFS);
             return h.OpenOn(ending.get(), "m.txt", false, true);
         },
         [&] { ending.reset(); }},
    };
    for (const Case& c : cases) {
        zIOHandle handle;
        ASSERT_TRUE(c.open(handle)) << c.name;
        LogCapture log;
        c.closeBehind();
        // Anything logged while the file system closes its records is dropped, so the empty-log
        // check covers only the handle's own calls.
        log.Reset();
        EXPECT_FALSE(handle.IsOpen()) << c.name;
        EXPECT_EQ(handle.GetFileSystem(), nullptr) << c.name;
        char buffer[4] = {};
        EXPECT_EQ(handle.Read(buffer, 4), 0u) << c.name;
        EXPECT_EQ(handle.Write("x", 1), 0u) << c.name;
        EXPECT_FALSE(handle.Seek(0, SeekFromStart)) << c.name;
        EXPECT_EQ(handle.GetSize(), 0u) << c.name;
        EXPECT_EQ(handle.Tell(), 0u) << c.name;
        EXPECT_EQ(handle.Rewind(), 0u) << c.name;
        u32 value = 7;
        EXPECT_FALSE(handle.ReadU32(value)) << c.name;
        // Both closes return true silently, as for a handle that was closed directly.
        EXPECT_TRUE(handle.Close()) << c.name;
        EXPECT_TRUE(handle.Close()) << c.name;
        EXPECT_EQ(log.Text(), "") << c.name;
        // The handle opens again as any closed one.
        EXPECT_TRUE(handle.OpenOn(&disk, "d.txt", true)) << c.name;
        EXPECT_EQ(handle.Read(buffer, 4), 4u) << c.name;
    }
    // Every case ends with the handle reopened on disk, and each iteration's handle goes out of
    // scope, so no disk handle may remain open.
    EXPECT_EQ(disk.GetOpenHandleCount(), 0u);
}

TEST_F(HandleTest, SizeSeekTellRewind) {
    WriteHostFile("a.bin", "0123456789");
    zIOHandle handle;
    ASSERT_TRUE(handle.Open("a.bin", true));
    EXPECT_EQ(handle.Size(), 10u);
    // On ten bytes, Seek(-3, SeekFromEnd) lands at 7, and Seek(1, SeekFromCurrent) moves to 8, so
    // the next byte is '8'.
    EXPECT_TRUE(handle.Seek(-3, SeekFromEnd));
    EXPECT_EQ(handle.Tell(), 7u);
    EXPECT_TRUE(handle.Seek(1, SeekFromCurrent));
    EXPECT_EQ(handle.ReadU8(), '8');
    // Rewind returns the new position, 0.
    EXPECT_EQ(handle.Rewind(), 0u);
    EXPECT_EQ(handle.ReadU8(), '0');
}

TEST(HostByteOrder, FirstQueryLogsOnce) {
    // Clears the remembered answer so that the first query in this test logs the host order. The
    // second query logs nothing more. The expected value is little endian.
    ResetHostEndianness();
    LogCapture log;
    EXPECT_EQ(GetHostEndianness(), ByteOrderLittleEndian);
    EXPECT_EQ(GetHostEndianness(), ByteOrderLittleEndian);
    EXPECT_EQ(log.Text(), "Host memory configuration: Using little endian.\n");
}

TEST_F(HandleTest, OpenClosesThePreviousFileAndRecordsItsFileSystem) {
    WriteHostFile("a.txt", "a");
    WriteHostFile("b.txt", "b");
    PutMemoryFile("c.txt", "c");
    zIODiskFS* disk = GetDiskFileSystem();
    zIOHandle handle;
    ASSERT_TRUE(handle.Open("a.txt", true));
    EXPECT_EQ(handle.GetFileSystem(), disk);
    EXPECT_EQ(disk->GetOpenHandleCount(), 1u);
    ASSERT_TRUE(handle.Open("b.txt", true));
    // Reopening on the same disk keeps the open count at one, so the previous file was closed
    // first.
    EXPECT_EQ(disk->GetOpenHandleCount(), 1u);
    EXPECT_EQ(handle.ReadU8(), 'b');
    ASSERT_TRUE(handle.Open("c.txt", true));
    EXPECT_EQ(handle.GetFileSystem(), GetMemoryFileSystem());
    // Moving to a file in memory drops the disk count to zero.
    EXPECT_EQ(disk->GetOpenHandleCount(), 0u);
    // A failed Open still closes the previous file, leaving the handle closed and nothing open in
    // memory.
    EXPECT_FALSE(handle.Open("missing.txt", true));
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(GetMemoryFileSystem()->GetOpenHandleCount(), 0u);
}
