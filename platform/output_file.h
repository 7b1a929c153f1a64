// zOsOutputFile: a file written whole or not at all.
//
// The bytes go to "<path>.part" beside the target, held under an exclusive
// flock for as long as it is open: a second writer of the same path is told
// the file is in use instead of mixing its bytes in. Commit renames the part
// over the target; Abandon, and the destructor of a file never committed,
// removes it. So no cut file ever stands under the target's name, whatever
// stops the run.
//
// The target is a new name or a regular file. A symbolic link is followed:
// the link stays and its target is written so (the part beside the target).
// A directory, a device, a FIFO or a socket is refused at Open ("not a
// regular file"): the rename would replace it with a plain file. So is a
// file its user may not write ("Permission denied"), as opening it for
// writing would be, though the folder would let the rename replace it; a
// file whose owner cleared its own write bit counts so even for root.
//
// Every failure keeps the system's reason (strerror) for the caller's log
// line; nothing here logs. Opening the first file ignores SIGXFSZ, so a write
// past the file-size limit fails with EFBIG like a full disk rather than
// killing the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class zOsOutputFile {
  public:
    enum class OpenResult { Opened, InUse, Failed };

    zOsOutputFile() = default;
    ~zOsOutputFile();
    zOsOutputFile(const zOsOutputFile&) = delete;
    zOsOutputFile& operator=(const zOsOutputFile&) = delete;

    // Abandons what is open, then creates the empty part file of path.
    OpenResult Open(const char* path);
    bool IsOpen() const { return m_fd >= 0; }
    // Appends every byte or fails.
    bool Write(const void* bytes, size_t count);
    // Rewrites bytes already written (a header), leaving the end where it is.
    bool WriteAt(uint64_t offset, const void* bytes, size_t count);
    // Flushes, closes and renames the part over the target.
    bool Commit();
    // Closes and removes the part.
    void Abandon();

    const std::string& GetPath() const { return m_path; }
    // The reason of the last failure.
    const std::string& GetError() const { return m_error; }

  private:
    bool Fail(int error);

    int m_fd = -1;
    std::string m_path;       // as given, for the caller's lines
    std::string m_targetPath; // the file renamed over: path, its links followed
    std::string m_partPath;
    std::string m_error;
};

// An exclusive flock on a folder, held until Unlock or the destructor: a
// second writer of the folder is told it is in use. The kernel drops the lock
// with the process, so a writer that crashed leaves none behind, and nothing
// is left in the folder.
class zOsFolderLock {
  public:
    zOsFolderLock() = default;
    ~zOsFolderLock();
    zOsFolderLock(const zOsFolderLock&) = delete;
    zOsFolderLock& operator=(const zOsFolderLock&) = delete;

    // Unlocks what is held, then locks path.
    zOsOutputFile::OpenResult Lock(const char* path);
    bool IsLocked() const { return m_fd >= 0; }
    void Unlock();
    // The reason of the last failure.
    const std::string& GetError() const { return m_error; }

  private:
    int m_fd = -1;
    std::string m_error;
};

// Creates the directory and any missing parent; true when it exists after.
// error gets the reason of a failure.
bool OsCreateDirectories(const char* path, std::string& error);
// True when files can be created in the directory (access W_OK, which also
// sees a read-only mount); error gets the reason otherwise.
bool OsCanWriteDirectory(const char* path, std::string& error);
