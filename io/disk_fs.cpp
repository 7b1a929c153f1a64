/*
 * Maps program paths to host files, matching each missing path component without regard to case.
 * Handles that read, update in place or append use a stdio stream; a write-only handle goes to a
 * zOsOutputFile part file instead, through a 64 KB gathering buffer placed by the handle's own
 * position and size, and only Close commits it over the target. For those handles Seek, Tell and
 * GetSize work on the record's counters, not the stream. Every open handle is tracked in
 * m_handles; Close and Abandon remove it and delete the record.
 */
#include "io/disk_fs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace {

// Bytes gathered before they go to a file written whole; a larger write goes
// straight through.
constexpr size_t WholeFileBufferSize = 1 << 16;

// Exactly one of stream and whole is open for a live record, which is what IsOpen tests.
struct DiskRecord : zIORecord {
    // Reads, in-place writes ("r+b") and appends.
    std::FILE* stream = nullptr;
    // A file written whole ("wb"): its part file, renamed over the target by
    // Close, removed by Abandon.
    zOsOutputFile whole;
    // position and size are used only for a file written whole; size is the furthest byte written
    // so far.
    u64 position = 0;
    u64 size = 0;
    // Bytes for pendingAt.. not yet written; its room, reserved at the open,
    // is never outgrown.
    std::vector<char> pending;
    // Host offset of pending's first byte; the gathered bytes always cover pendingAt up to
    // position.
    u64 pendingAt = 0;
    bool writeFailed = false; // the first failure's reason is whole's error
};

DiskRecord* AsDisk(zIORecord* record) {
    return static_cast<DiskRecord*>(record);
}

// Only ASCII letters fold; other bytes must match exactly.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsOpen(zIORecord* record) {
    return record && (AsDisk(record)->stream || AsDisk(record)->whole.IsOpen());
}

// The line of a file written whole that cannot be finished, with the reason.
void LogWriteFailure(const zOsOutputFile& file) {
    GetLog() << "[!] Failed to write '" << file.GetPath().c_str() << "': " << file.GetError().c_str()
             << ".\n";
}

// Writes bytes of a file written whole at offset; false once any write
// failed, the first failure logged.
bool WriteWhole(DiskRecord* record, u64 offset, const void* bytes, size_t count) {
    // The flag makes every write after the first failure fail without retrying or logging again.
    if (record->writeFailed) return false;
    if (count == 0 || record->whole.WriteAt(offset, bytes, count)) return true;
    record->writeFailed = true;
    LogWriteFailure(record->whole);
    return false;
}

// Writes the gathered bytes of a file written whole.
bool FlushPending(DiskRecord* record) {
    const bool written =
        WriteWhole(record, record->pendingAt, record->pending.data(), record->pending.size());
    // The gathered bytes are dropped whether or not they were written.
    record->pending.clear();
    return written;
}

u32 ClampToU32(u64 value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(value);
}

// The name in directory that matches component without regard to case; an
// exact match wins over the others.
bool FindNoCase(const std::string& directory, const std::string& component, std::string& found) {
    // An empty directory means the current one; of several case-insensitive matches the first
    // listed is kept unless an exact one appears.
    std::vector<OsDirectoryEntry> entries;
    if (!OsListDirectory(directory.empty() ? "." : directory.c_str(), entries)) return false;
    bool any = false;
    for (const OsDirectoryEntry& entry : entries) {
        if (entry.name == component) {
            found = entry.name;
            return true;
        }
        if (!any && EqualsNoCase(entry.name, component)) {
            found = entry.name;
            any = true;
        }
    }
    return any;
}

} // namespace

zIODiskFS::~zIODiskFS() {
    CloseAll();
}

// Backslashes become slashes, and a path that already names something on the host is returned
// unchanged. For "Data/Tex/a.PNG" with only "data/tex/a.png" on disk, each component is looked up
// in the directory resolved so far, giving "data/tex/a.png"; if "Tex" had no match, the result
// would be "data/Tex/a.PNG".
zString zIODiskFS::ResolvePath(const char* path) {
    if (!path) return zString();
    std::string written(path);
    for (char& c : written) {
        if (c == '\\') c = '/';
    }
    if (written.empty() || OsGetPathKind(written.c_str()) != OsPathKind::Missing)
        return zString(written.c_str());

    // Walk the components; the first one that cannot be found ends the walk and
    // the rest stays as written.
    std::string resolved = written[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    bool walking = true;
    // The bound includes the end so the component after the last slash is visited; empty
    // components from doubled slashes add nothing.
    while (start <= written.size()) {
        size_t end = written.find('/', start);
        if (end == std::string::npos) end = written.size();
        std::string component = written.substr(start, end - start);
        bool last = end == written.size();
        if (!component.empty()) {
            std::string candidate = resolved + component;
            // "." and ".." are kept as written, and after the first unmatched component the rest
            // is copied without lookups.
            if (walking && component != "." && component != ".." &&
                OsGetPathKind(candidate.c_str()) == OsPathKind::Missing) {
                std::string directory = resolved.empty() ? "." : resolved;
                std::string found;
                if (FindNoCase(directory, component, found)) {
                    candidate = resolved + found;
                } else {
                    walking = false;
                }
            }
            resolved = candidate;
            if (!last) resolved += '/';
        }
        start = end + 1;
    }
    return zString(resolved.c_str());
}

bool zIODiskFS::SetCurrentDirectory(const char* path) {
    if (!path) return false;
    return OsSetCurrentDirectory(ResolvePath(path).CStr());
}

bool zIODiskFS::ListDirectory(const char* pattern, zList<zString*>& out) {
    out.Clear();
    if (!pattern) return false;
    std::string text(pattern);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    size_t slash = text.rfind('/');
    // The directory part is resolved like any path; a pattern of "/x" leaves an empty directory,
    // read as the root.
    std::string directory = slash == std::string::npos ? "." : text.substr(0, slash);
    std::string filePattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (directory.empty()) directory = "/";
    // An empty pattern and "*.*" both list every entry.
    if (filePattern.empty() || filePattern == "*.*") filePattern = "*";

    std::vector<OsDirectoryEntry> entries;
    if (!OsListDirectory(ResolvePath(directory.c_str()).CStr(), entries)) return false;
    for (const OsDirectoryEntry& entry : entries) {
        if (!OsMatchPattern(filePattern.c_str(), entry.name.c_str(), true)) continue;
        zString* name = new (std::nothrow) zString(entry.name.c_str());
        if (!name) return false;
        // A failure returns false with the names added so far still in out.
        if (!out.Add(name)) {
            delete name;
            return false;
        }
    }
    return true;
}

zIORecord* zIODiskFS::Open(const char* path, bool read, bool write, bool append) {
    if (!path) return nullptr;
    DiskRecord* record = new (std::nothrow) DiskRecord;
    if (!record) {
        GetLog() << "[!] Failed to a create new handle.\n";
        return nullptr;
    }
    const char* mode = nullptr;
    // Append takes precedence over the read and write flags, and a call with none of them gets no
    // mode and is refused.
    if (append) {
        mode = "a+";
    } else if (read && write) {
        mode = "r+b";
    } else if (read) {
        mode = "rb";
    } else if (write) {
        mode = "wb";
    }
    zString hostPath = ResolvePath(path);
    OsPathKind kind = OsGetPathKind(hostPath.CStr());
    // Directories and devices are never files.
    if (!mode || hostPath.IsEmpty() || (kind != OsPathKind::Missing && kind != OsPathKind::File)) {
        delete record;
        return nullptr;
    }
    // Only a write-only, non-append open takes the whole-file path; every other mode uses fopen.
    if (!read && !append) {
        try {
            record->pending.reserve(WholeFileBufferSize);
        } catch (const std::bad_alloc&) {
            GetLog() << "[!] Failed to a create new handle.\n";
            delete record;
            return nullptr;
        }
        // Written whole or not at all, as the player's own outputs: the old
        // file stays until Close renames the finished part over it.
        if (record->whole.Open(hostPath.CStr()) != zOsOutputFile::OpenResult::Opened) {
            GetLog() << "[!] Cannot write '" << hostPath << "': " << record->whole.GetError().c_str()
                     << ".\n";
            delete record;
            return nullptr;
        }
    } else {
        record->stream = std::fopen(hostPath.CStr(), mode);
    }
    // A failed fopen leaves the record not open, so it is freed here.
    if (!IsOpen(record) || !m_handles.Add(record)) {
        if (record->stream) std::fclose(record->stream);
        delete record;
        return nullptr;
    }
    return record;
}

u32 zIODiskFS::Read(zIORecord* record, void* buffer, u32 count) {
    // A whole-file handle has no stream and reads nothing.
    if (!record || !AsDisk(record)->stream || !buffer) return 0;
    return u32(std::fread(buffer, 1, count, AsDisk(record)->stream));
}

u32 zIODiskFS::Write(zIORecord* record, const void* buffer, u32 count) {
    if (!IsOpen(record) || !buffer) return 0;
    DiskRecord* disk = AsDisk(record);
    if (disk->stream) return u32(std::fwrite(buffer, 1, count, disk->stream));
    if (disk->writeFailed) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    // A Seek since the last write breaks the run, so the gathered bytes go first: with pendingAt
    // 0, 100 bytes pending and position moved to 50, the end 100 differs from 50 and they are
    // flushed.
    if (!disk->pending.empty() && disk->pendingAt + disk->pending.size() != disk->position &&
        !FlushPending(disk))
        return 0;
    // With 60000 bytes pending, a 10000-byte write would exceed 65536, so the pending bytes are
    // flushed and the new ones start a fresh run at position.
    if (disk->pending.size() + count > WholeFileBufferSize && !FlushPending(disk)) return 0;
    // A write of 64 KB or more skips the buffer and goes straight to the part file at position.
    if (count >= WholeFileBufferSize) {
        if (!WriteWhole(disk, disk->position, bytes, count)) return 0;
    } else {
        if (disk->pending.empty()) disk->pendingAt = disk->position;
        disk->pending.insert(disk->pending.end(), bytes, bytes + count);
    }
    disk->position += count;
    if (disk->position > disk->size) disk->size = disk->position;
    return count;
}

bool zIODiskFS::Exists(const char* path) {
    if (!path) return false;
    zString hostPath = ResolvePath(path);
    if (OsGetPathKind(hostPath.CStr()) != OsPathKind::File) return false;
    // The path must be a regular file that can also be opened for reading.
    std::FILE* stream = std::fopen(hostPath.CStr(), "r");
    if (!stream) return false;
    std::fclose(stream);
    return true;
}

u32 zIODiskFS::GetSize(zIORecord* record) {
    if (!IsOpen(record)) return 0;
    if (!AsDisk(record)->stream) return ClampToU32(AsDisk(record)->size);
    std::FILE* stream = AsDisk(record)->stream;
    // The stream's position is saved and restored around the seek to its end.
    long position = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long end = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    if (end < 0) return 0;
    return u64(end) > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(end);
}

bool zIODiskFS::Seek(zIORecord* record, i32 offset, u32 origin) {
    if (!IsOpen(record)) return false;
    DiskRecord* disk = AsDisk(record);
    if (!disk->stream) {
        // An unknown origin counts from 0. Only a move before byte 0 is refused; a position past
        // size is allowed, so with size 100 SeekFromEnd with 20 gives 120.
        const u64 base = origin == SeekFromCurrent ? disk->position : origin == SeekFromEnd ? disk->size : 0;
        if (offset < 0 && u64(-i64(offset)) > base) return false;
        disk->position = offset < 0 ? base - u64(-i64(offset)) : base + u64(offset);
        return true;
    }
    int whence = SEEK_SET;
    if (origin == SeekFromCurrent) whence = SEEK_CUR;
    if (origin == SeekFromEnd) whence = SEEK_END;
    return std::fseek(AsDisk(record)->stream, long(offset), whence) == 0;
}

u32 zIODiskFS::Rewind(zIORecord* record) {
    if (!IsOpen(record)) return 0;
    if (!AsDisk(record)->stream) {
        AsDisk(record)->position = 0;
        return 0;
    }
    std::fseek(AsDisk(record)->stream, 0, SEEK_SET);
    // A stream handle reports its position after the seek; a whole-file handle always returns 0.
    return Tell(record);
}

u32 zIODiskFS::Tell(zIORecord* record) {
    if (!IsOpen(record)) return 0;
    if (!AsDisk(record)->stream) return ClampToU32(AsDisk(record)->position);
    long position = std::ftell(AsDisk(record)->stream);
    if (position < 0) return 0;
    return u64(position) > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(position);
}

bool zIODiskFS::Close(zIORecord* record) {
    // A null or already closed record returns false without logging.
    if (!IsOpen(record)) return false;
    DiskRecord* disk = AsDisk(record);
    // The record is named while it is still open.
    if (!m_handles.Remove(record)) {
        GetLog() << "[!] Trying to close a disk handle (" << u64(reinterpret_cast<std::uintptr_t>(record))
                 << ") that was not opened on this file system.\n";
    }
    ReleaseOwner(record);
    bool closed = false;
    if (disk->stream) {
        closed = std::fclose(disk->stream) == 0;
    } else {
        // Every write, the flush and the close checked before the rename; any
        // failure leaves the old file as it was.
        closed = FlushPending(disk);
        if (closed && !disk->whole.Commit()) {
            LogWriteFailure(disk->whole);
            closed = false;
        }
        disk->whole.Abandon();
    }
    delete disk;
    // False when fclose, the final flush or the commit failed.
    return closed;
}

void zIODiskFS::Abandon(zIORecord* record) {
    if (!IsOpen(record)) return;
    DiskRecord* disk = AsDisk(record);
    // A file written whole is dropped without flushing or committing, so the target stays
    // untouched; a stream handle falls back to Close, keeping what it has written.
    if (!disk->stream) {
        m_handles.Remove(record);
        ReleaseOwner(record);
        disk->whole.Abandon();
        delete disk;
        return;
    }
    Close(record);
}
