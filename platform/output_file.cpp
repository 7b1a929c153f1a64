#include "platform/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void IgnoreFileSizeSignal() {
    static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

constexpr const char* NotARegularFile = "not a regular file";
// Links followed before the chain counts as a loop, as the kernel counts.
constexpr int MaxLinkHops = 40;

// The name a write of path lands on: symbolic links followed to their
// target, which may not exist yet. False with errno when the chain cannot
// be read.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), &link[0], link.size());
        if (length < 0) return false;
        if (size_t(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(length));
        // A relative link is read from the folder that holds it.
        const size_t folder = target.rfind('/');
        target = link[0] == '/' || folder == std::string::npos ? link : target.substr(0, folder + 1) + link;
    }
    errno = ELOOP;
    return false;
}

// Whether the user may write the existing regular file at path, with errno
// set when not. Root passes every access check, so a file whose owner
// cleared its own write bit is refused to that owner too: it was marked
// read-only on purpose.
bool MayReplace(const std::string& path, const struct stat& existing) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (existing.st_uid == geteuid() && (existing.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

zOsOutputFile::~zOsOutputFile() {
    Abandon();
}

bool zOsOutputFile::Fail(int error) {
    m_error = std::strerror(error);
    return false;
}

zOsOutputFile::OpenResult zOsOutputFile::Open(const char* path) {
    Abandon();
    IgnoreFileSizeSignal();
    m_error.clear();
    if (!path || !*path) {
        Fail(ENOENT);
        return OpenResult::Failed;
    }
    // A link stays and its target gets the file. Only a regular file is
    // replaced by the rename: a device, a FIFO or a socket would become a
    // plain file, and a stream cannot take a file written whole. Found now
    // rather than at the rename, after the whole run.
    if (!FollowLinks(path, m_targetPath)) {
        Fail(errno);
        return OpenResult::Failed;
    }
    struct stat existing;
    const bool replacing = stat(m_targetPath.c_str(), &existing) == 0;
    if (replacing) {
        if (!S_ISREG(existing.st_mode)) {
            if (S_ISDIR(existing.st_mode)) {
                Fail(EISDIR);
            } else {
                m_error = NotARegularFile;
            }
            return OpenResult::Failed;
        }
        // The rename asks only the folder: the target's own mode is checked
        // here, as opening it for writing would check it.
        if (!MayReplace(m_targetPath, existing)) {
            Fail(errno);
            return OpenResult::Failed;
        }
    }
    m_path = path;
    m_partPath = m_targetPath + ".part";
    // Not truncated before the lock: the part may be another writer's.
    for (;;) {
        // Never through a link, nor waiting on a FIFO, left under the part's
        // name (O_NONBLOCK changes nothing for a regular file).
        const int fd =
            open(m_partPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        struct stat part;
        if (fd < 0 || fstat(fd, &part) != 0 || !S_ISREG(part.st_mode)) {
            const int error = errno;
            if (fd >= 0) close(fd);
            if (fd >= 0 || error == ELOOP || error == ENXIO) {
                m_error = "'" + m_partPath + "' is " + NotARegularFile;
            } else {
                Fail(error);
            }
            return OpenResult::Failed;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                m_error = "in use by another process";
                return OpenResult::InUse;
            }
            Fail(error);
            return OpenResult::Failed;
        }
        // The holder may have renamed or removed the part between our open
        // and our lock: then this inode is no longer the part.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(m_partPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            // The file it replaces keeps its mode, as a write in place would.
            if (ftruncate(fd, 0) != 0 || (replacing && fchmod(fd, existing.st_mode & 07777) != 0)) {
                const int error = errno;
                close(fd);
                Fail(error);
                return OpenResult::Failed;
            }
            m_fd = fd;
            return OpenResult::Opened;
        }
        close(fd);
    }
}

bool zOsOutputFile::Write(const void* bytes, size_t count) {
    if (m_fd < 0) return Fail(EBADF);
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(m_fd, next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (written == 0) return Fail(ENOSPC);
        next += written;
        count -= size_t(written);
    }
    return true;
}

bool zOsOutputFile::WriteAt(uint64_t offset, const void* bytes, size_t count) {
    if (m_fd < 0) return Fail(EBADF);
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = pwrite(m_fd, next, count, off_t(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (written == 0) return Fail(ENOSPC);
        next += written;
        offset += uint64_t(written);
        count -= size_t(written);
    }
    return true;
}

bool zOsOutputFile::Commit() {
    if (m_fd < 0) return Fail(EBADF);
    // A full disk may only show at the flush or the close.
    if (fsync(m_fd) != 0 && errno != EINVAL) {
        const int error = errno;
        Abandon();
        return Fail(error);
    }
    // Renamed while still locked, so no second writer takes the part meanwhile.
    if (rename(m_partPath.c_str(), m_targetPath.c_str()) != 0) {
        const int error = errno;
        Abandon();
        return Fail(error);
    }
    const int closed = close(m_fd);
    const int error = errno;
    m_fd = -1;
    if (closed != 0 && error != EINTR) {
        unlink(m_targetPath.c_str());
        return Fail(error);
    }
    return true;
}

void zOsOutputFile::Abandon() {
    if (m_fd < 0) return;
    // Removed before the lock goes, so a waiting writer finds no stale part.
    unlink(m_partPath.c_str());
    close(m_fd);
    m_fd = -1;
}

zOsFolderLock::~zOsFolderLock() {
    Unlock();
}

zOsOutputFile::OpenResult zOsFolderLock::Lock(const char* path) {
    Unlock();
    m_error.clear();
    const int fd = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) {
        m_error = std::strerror(path ? errno : ENOENT);
        return zOsOutputFile::OpenResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            m_error = "in use by another process";
            return zOsOutputFile::OpenResult::InUse;
        }
        m_error = std::strerror(error);
        return zOsOutputFile::OpenResult::Failed;
    }
    m_fd = fd;
    return zOsOutputFile::OpenResult::Opened;
}

void zOsFolderLock::Unlock() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

bool OsCreateDirectories(const char* path, std::string& error) {
    if (!path || !*path) {
        error = std::strerror(ENOENT);
        return false;
    }
    const std::string full(path);
    for (size_t end = 1; end <= full.size(); ++end) {
        if (end < full.size() && full[end] != '/') continue;
        const std::string part = full.substr(0, end);
        if (mkdir(part.c_str(), 0755) == 0 || errno == EEXIST) continue;
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (stat(path, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool OsCanWriteDirectory(const char* path, std::string& error) {
    if (path && access(path, W_OK | X_OK) == 0) return true;
    error = std::strerror(path ? errno : ENOENT);
    return false;
}
