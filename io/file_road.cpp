/*
 * Keeps one global road state, created on first use, and builds every road operation on it. Each
 * function takes the state's mutex for its whole run, and they call one another while holding it:
 * Open goes through ResolvePrefix and OpenOn, and OpenOn goes through FindInSearchPaths. A read
 * tries the memory cache, then the resolved file system with its search paths, then each fallback.
 * A write stops at the resolved file system. Loading, saving, copying, sizing and caching are all
 * built on FileSystemOpen and the chosen file system's GetSize, Read, Write and Close.
 */
#include "io/file_road.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "io/disk_fs.h"
#include "io/memory_fs.h"

namespace {

// Created on first use and never destroyed, so the road works during static
// destruction and from threads that outlive main.
struct RoadState {
    // Road functions lock this again from inside other road functions, so the same thread must be
    // able to take it more than once.
    zMutex mutex;
    zIODiskFS disk;
    zIOMemoryFS memory;
    // Used for every path without "disc:". Set back to the disk by FileSystemSetCurrent(nullptr)
    // and by FileSystemReset.
    zIOBaseFS* current = &disk;
    // Prefixes kept as given and tried in the order they were added. Each is joined to a path with
    // '/'.
    zList<zString> searchPaths;
    // The road does not own these. They are tried only for reads and existence checks, and only
    // for paths without "disc:".
    zList<zIOBaseFS*> fallbacks;
};

RoadState& Road() {
    // The pointer is set once, on the first call from any road function. The object is never
    // deleted.
    static RoadState* state = new RoadState;
    return *state;
}

constexpr const char* DiskPrefix = "disc:";
// Must equal the number of characters in DiskPrefix.
constexpr size_t DiskPrefixLength = 5;

bool HasDiskPrefix(const char* path) {
    // A null path gives false. The match is case-sensitive, so "DISC:a.tga" goes to the current
    // file system.
    return path && std::strncmp(path, DiskPrefix, DiskPrefixLength) == 0;
}

} // namespace

zMutex& GetFileSystemMutex() {
    return Road().mutex;
}

zIODiskFS* GetDiskFileSystem() {
    return &Road().disk;
}

zIOMemoryFS* GetMemoryFileSystem() {
    return &Road().memory;
}

zIOBaseFS* FileSystemSetCurrent(zIOBaseFS* fs) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    zIOBaseFS* previous = road.current;
    // For example, FileSystemSetCurrent(archive) returns the disk, and a later
    // FileSystemSetCurrent(nullptr) returns the archive and makes the disk current again.
    road.current = fs ? fs : &road.disk;
    return previous;
}

zIOBaseFS* FileSystemGetCurrent() {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    return road.current;
}

bool FileSystemResolvePrefix(const char* path, zIOBaseFS*& fs, const char*& rest) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // fs and rest are set before the null check, so a failed call still leaves them defined.
    // "disc:data/a.tga" gives the disk and "data/a.tga".
    fs = road.current;
    rest = path;
    if (!path) {
        GetLog() << "[!] Invalid argument.\n";
        return false;
    }
    if (HasDiskPrefix(path)) {
        fs = &road.disk;
        rest = path + DiskPrefixLength;
    }
    return true;
}

bool FileSystemFindInSearchPaths(zIOBaseFS* fs, zString& path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    if (!fs || !path.NormalizePath()) return false;
    if (fs->Exists(path)) return true;
    for (zList<zString>::Node* node = road.searchPaths.GetHead(); node; node = node->next) {
        zString candidate;
        // With search path "data", "maps/a.map" becomes "data/maps/a.map". A search path whose
        // CStr is null gives "/maps/a.map".
        candidate.Format("%s/%s", node->value.CStr() ? node->value.CStr() : "", path.CStr());
        if (fs->Exists(candidate)) {
            // path is rewritten only on a hit, and the first search path that has the file wins.
            path = candidate;
            return true;
        }
    }
    return false;
}

bool FileSystemStripSearchPath(zString& path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    if (path.IsEmpty() || !path.NormalizePath()) return false;
    for (zList<zString>::Node* node = road.searchPaths.GetHead(); node; node = node->next) {
        const zString& prefix = node->value;
        const u32 length = prefix.GetLength();
        // Empty prefixes, and prefixes longer than the path, cannot match.
        if (length == 0 || length > path.GetLength()) continue;
        if (std::memcmp(prefix.CStr(), path.CStr(), length) != 0) continue;
        // Only whole leading components match, and the separator goes with the
        // prefix: "data" strips "data/a.tga" to "a.tga", never to the absolute
        // "/a.tga", and leaves "database/a.tga" alone.
        const char* rest = path.CStr() + length;
        // A prefix such as "data/" already ends with the separator, so rest is the remainder as it
        // is.
        if (prefix.CStr()[length - 1] != '/') {
            if (*rest != '/' && *rest != '\0') continue;
            if (*rest == '/') ++rest;
        }
        // rest points into path's own buffer, so it is copied out before path is overwritten.
        zString remainder(rest);
        path = remainder;
        return true;
    }
    return false;
}

zIORecord* FileSystemOpenOn(zIOBaseFS* fs, const char* path, bool read, bool write, bool append) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    if (!fs || !path) return nullptr;
    zIORecord* record = fs->Open(path, read, write, append);
    // Only a read that failed directly is retried under the search paths. An "r+b" open found
    // there is then also opened for writing.
    if (record || !read) return record;
    zString found(path);
    if (!FileSystemFindInSearchPaths(fs, found)) return nullptr;
    return fs->Open(found, read, write, append);
}

zIORecord* FileSystemOpen(const char* path, zIOBaseFS** outFs, bool read, bool write, bool append) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // A cache hit serves any request with read set, "r+b" included, as a read-only record. The
    // path is compared as given, "disc:" prefix and all.
    if (read && path && road.memory.Exists(path)) {
        if (outFs) *outFs = &road.memory;
        return road.memory.Open(path, true, false, false);
    }
    zIOBaseFS* fs = nullptr;
    const char* rest = nullptr;
    if (!FileSystemResolvePrefix(path, fs, rest)) return nullptr;
    // A "disc:" path never falls back, so it names only the disk.
    bool prefixed = HasDiskPrefix(path);
    if (zIORecord* record = FileSystemOpenOn(fs, rest, read, write, append)) {
        if (outFs) *outFs = fs;
        return record;
    }
    if (!read || prefixed) return nullptr;
    for (zList<zIOBaseFS*>::Node* node = road.fallbacks.GetHead(); node; node = node->next) {
        if (zIORecord* record = FileSystemOpenOn(node->value, rest, read, write, append)) {
            if (outFs) *outFs = node->value;
            return record;
        }
    }
    return nullptr;
}

bool FileSystemExists(const char* path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    zIOBaseFS* fs = nullptr;
    const char* rest = nullptr;
    if (!FileSystemResolvePrefix(path, fs, rest)) return false;
    // Unlike FileSystemOpen, this does not try the search paths.
    if (fs->Exists(rest)) return true;
    if (HasDiskPrefix(path)) return false;
    for (zList<zIOBaseFS*>::Node* node = road.fallbacks.GetHead(); node; node = node->next) {
        if (node->value->Exists(rest)) return true;
    }
    return false;
}

bool FileSystemExistsInSearchPaths(zString& path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // The first file system that finds the file rewrites path, and the remaining ones are not
    // asked.
    if (FileSystemFindInSearchPaths(road.current, path)) return true;
    for (zList<zIOBaseFS*>::Node* node = road.fallbacks.GetHead(); node; node = node->next) {
        if (FileSystemFindInSearchPaths(node->value, path)) return true;
    }
    return false;
}

bool FileSystemLoadFile(const char* path, void*& buffer, u32& size) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    buffer = nullptr;
    size = 0;
    zIOBaseFS* fs = nullptr;
    zIORecord* record = FileSystemOpen(path, &fs, true, false, false);
    if (!record) return false;
    u32 fileSize = fs->GetSize(record);
    // Sized in size_t, so a capped size of 0xFFFFFFFF plus the terminating byte does not wrap to
    // 0.
    u8* data = static_cast<u8*>(std::malloc(size_t(fileSize) + 1));
    if (!data) {
        GetLog() << "[!] Failed to allocate " << fileSize << " bytes for file '" << path << "'.\n";
        fs->Close(record);
        return false;
    }
    // For an empty file no Read is made, and the buffer is just the single 0 byte.
    u32 got = fileSize ? fs->Read(record, data, fileSize) : 0;
    fs->Close(record);
    if (got != fileSize) {
        GetLog() << "[!] Short read of file '" << path << "' (" << got << " of " << fileSize << " bytes).\n";
        std::free(data);
        return false;
    }
    data[fileSize] = 0;
    buffer = data;
    size = fileSize;
    return true;
}

u32 FileSystemLoadFile(const char* path, void*& buffer) {
    u32 size = 0;
    if (!FileSystemLoadFile(path, buffer, size)) return 0;
    // Frees the one-byte buffer of an empty file, so this form returns 0 with a null buffer.
    if (size == 0) {
        std::free(buffer);
        buffer = nullptr;
    }
    return size;
}

u32 FileSystemSaveFile(const char* path, const void* buffer, u32 size) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    zIOBaseFS* fs = nullptr;
    zIORecord* record = FileSystemOpen(path, &fs, false, true, false);
    if (!record) return 0;
    // One write even for an empty file: an archive makes its entry on it.
    u32 written = fs->Write(record, buffer, size);
    // A short write keeps nothing where the file system can (the disk).
    if (written != size) {
        fs->Abandon(record);
        return written;
    }
    // If the close fails, 0 is returned even though every byte was written. On the disk the old
    // file then stays as it was.
    if (!fs->Close(record)) {
        GetLog() << "[!] File system failed to close handle.\n";
        return 0;
    }
    return written;
}

u32 FileSystemGetFileSize(const char* path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    zIOBaseFS* fs = nullptr;
    zIORecord* record = FileSystemOpen(path, &fs, true, false, false);
    if (!record) return 0;
    // The size as the file system reports it. The disk caps it at 0xFFFFFFFF.
    u32 size = fs->GetSize(record);
    fs->Close(record);
    return size;
}

u32 FileSystemCopyFile(const char* source, const char* destination) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    void* buffer = nullptr;
    u32 size = 0;
    // The whole source is held in memory. It is read through the read road (cache, search paths,
    // fallbacks) and written through the write road. An empty source writes an empty destination
    // and returns 0.
    if (!FileSystemLoadFile(source, buffer, size)) return 0;
    u32 written = FileSystemSaveFile(destination, buffer, size);
    std::free(buffer);
    return written;
}

bool FileSystemCacheFile(const char* path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    if (!path) return false;
    // Only the cache is checked, by exact path.
    if (road.memory.FindFile(path)) {
        GetLog() << "[!] File '" << path << "' already exists.\n";
        return false;
    }
    // Run before loading so that a missing file and an empty file both log "not found". The file
    // is then opened a second time to read it.
    if (FileSystemGetFileSize(path) == 0) {
        GetLog() << "[!] File source '" << path << "' not found.\n";
        return false;
    }
    void* buffer = nullptr;
    u32 size = 0;
    // buffer is null after a failed load, so free is a no-op there.
    if (!FileSystemLoadFile(path, buffer, size) || size == 0) {
        std::free(buffer);
        GetLog() << "[!] Failed to load '" << path << "' from current file system.\n";
        return false;
    }
    if (!road.memory.AdoptFile(path, static_cast<u8*>(buffer), size)) return false;
    GetLog() << "[|] Caching file " << path << ", memory consumption = " << road.memory.GetMemoryConsumption()
             << "...\n";
    return true;
}

bool FileSystemAddFallback(zIOBaseFS* fs) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // The road calls every listed file system without checking it.
    if (!fs) return false;
    if (road.fallbacks.Find(fs)) {
        GetLog() << "[*] Fallback file system already queued.\n";
        return true;
    }
    // Add gives null when the list node cannot be allocated.
    return road.fallbacks.Add(fs) != nullptr;
}

void FileSystemRemoveFallback(zIOBaseFS* fs) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    road.fallbacks.Remove(fs);
}

u32 FileSystemGetFallbackCount() {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    return road.fallbacks.GetCount();
}

void FileSystemAddSearchPath(const char* path) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    road.searchPaths.Add(zString(path));
}

void FileSystemSetSearchPaths(const zList<zString>& paths) {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // Replaces the whole list with copies of the given paths, in their order.
    road.searchPaths.Clear();
    for (zList<zString>::Node* node = paths.GetHead(); node; node = node->next)
        road.searchPaths.Add(node->value);
}

u32 FileSystemGetSearchPathCount() {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    return road.searchPaths.GetCount();
}

void FileSystemReset() {
    RoadState& road = Road();
    zScopedLock lock(road.mutex);
    // Fallbacks are only unlisted here. Their open records stay with them.
    road.current = &road.disk;
    road.searchPaths.Clear();
    road.fallbacks.Clear();
    road.memory.Clear();
}
