// zIODiskFS: the host's files through stdio.
//
// Paths made for the original platform work unchanged: '\' separates like '/',
// and a path that does not exist as written is looked up again component by
// component without regard to letter case, so a data tree copied from Windows
// loads. Only regular files open for reading; directories never do.
//
// A file opened for writing alone ("wb") is written whole or not at all
// (platform/output_file.h): the bytes go to "<path>.part", Close renames it
// over the file once every write, the flush and the close succeeded, and any
// failure or an Abandon removes it, so the file it replaces is never cut or
// lost. Such a file is also refused when its user may not write it. In-place
// writes ("r+b") and appends go straight to the file.
#pragma once

#include "io/filesystem.h"

class zIODiskFS : public zIOBaseFS {
  public:
    zIODiskFS() = default;
    ~zIODiskFS() override;

    const char* GetName() const override { return "Disc"; }
    u32 GetCapabilities() const override { return 15; }
    // chdir.
    bool SetCurrentDirectory(const char* path) override;
    // pattern: a directory part and a file pattern of '*' and '?' matched
    // without regard to case; "*.*" means "*". Names come without directory.
    bool ListDirectory(const char* pattern, zList<zString*>& out) override;
    // Modes: read "rb", write "wb", read and write "r+b", append "a+".
    zIORecord* Open(const char* path, bool read, bool write, bool append) override;
    u32 Read(zIORecord* record, void* buffer, u32 count) override;
    u32 Write(zIORecord* record, const void* buffer, u32 count) override;
    // A regular file that can be opened for reading.
    bool Exists(const char* path) override;
    // Sizes beyond 4 GiB read as 0xFFFFFFFF.
    u32 GetSize(zIORecord* record) override;
    bool Seek(zIORecord* record, i32 offset, u32 origin) override;
    u32 Rewind(zIORecord* record) override;
    u32 Tell(zIORecord* record) override;
    // A file written whole is renamed over its target here; false when a
    // write or the commit failed, the target then left as it was. The first
    // failure of such a file logs "[!] Failed to write '<path>': <reason>.\n".
    bool Close(zIORecord* record) override;
    // A file written whole is dropped, its target left as it was.
    void Abandon(zIORecord* record) override;

    // The host path for a path of the engine: separators turned to '/', and,
    // when it does not exist as written, the existing path that matches it
    // without regard to case. When only the last component is missing (a file
    // about to be created) the directory part is still matched.
    static zString ResolvePath(const char* path);
};
