/*
 * Implements the fileos functions with POSIX calls, a Handle being a plain file descriptor.
 * Functions that take an error string fill it from errno on failure, some with the path and some
 * with the bare reason for the caller to complete. Reads and writes interrupted by a signal are
 * repeated here, so callers never see that case.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "OutputFileOs.h"

namespace pihost::fileos {

bool Inspect(const std::string& path, FileInfo& info, std::string& error) {
    info = FileInfo();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing name, or a path leading through something that is not a directory, is a
        // successful answer: info keeps its default kind Missing. As stat follows links, a
        // dangling link also ends here.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        error = "cannot inspect " + path + ": " + std::strerror(errno);
        return false;
    }
    info.kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Special;
    info.device = uint64_t(st.st_dev);
    info.file = uint64_t(st.st_ino);
    info.mode = uint32_t(st.st_mode & 07777);
    return true;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ResolveLink(const std::string& path, std::string& resolved, std::string& error) {
    char* full = ::realpath(path.c_str(), nullptr);
    if (full == nullptr) {
        // Saved at once, since building the message could change errno.
        const int e = errno;
        error = path + " is a symbolic link " +
                (e == ENOENT ? std::string("to a file that does not exist; name the file itself")
                             : std::string("that cannot be followed: ") + std::strerror(e));
        return false;
    }
    resolved = full;
    std::free(full);
    return true;
}

Handle CreateNew(const std::string& path, uint32_t mode, bool& exists, std::string& error) {
    // The umask still trims these bits: 0664 under umask 022 creates 0644, and the fchmod below
    // restores 0664. With kDefaultMode the trimmed 0666 stands.
    const mode_t initial = mode == kDefaultMode ? 0666 : mode_t(mode & 0777);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, initial);
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = std::strerror(errno);
        return kNoHandle;
    }
    // The permission bits of the file it replaces, whatever the umask.
    if (mode != kDefaultMode) (void)::fchmod(fd, mode_t(mode & 07777));
    return Handle(fd);
}

Handle OpenForWriting(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) error = "cannot open " + path + ": " + std::strerror(errno);
    return fd < 0 ? kNoHandle : Handle(fd);
}

Handle OpenForReading(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) error = "cannot open " + path + ": " + std::strerror(errno);
    return fd < 0 ? kNoHandle : Handle(fd);
}

bool Write(Handle h, const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(int(h), p, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, or the loop could spin forever. A short write
        // just continues: 60 of 100 bytes leaves 40 for the next round.
        if (written <= 0) {
            error = written < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        p += written;
        size -= size_t(written);
    }
    return true;
}

int64_t Read(Handle h, void* data, size_t size) {
    for (;;) {
        const ssize_t got = ::read(int(h), data, size);
        if (got < 0 && errno == EINTR) continue;
        return int64_t(got);
    }
}

int64_t Seek(Handle h, int64_t offset, int whence) { return int64_t(::lseek(int(h), off_t(offset), whence)); }

bool Close(Handle h, std::string& error) {
    if (::close(int(h)) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool Replace(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

// The result is not reported; RemoveStaleTemporaries checks for itself whether the name is gone.
void Remove(const std::string& path) { ::unlink(path.c_str()); }

uint64_t ProcessId() { return uint64_t(::getpid()); }

bool ProcessAlive(uint64_t process) {
    // To kill, 0 means the caller's whole process group, and a number above INT_MAX could turn
    // negative as a pid_t and also address a group.
    if (process == 0 || process > uint64_t(INT_MAX)) return false;
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone
    // else, so it counts as alive.
    return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

char PlatformLetter() { return 'p'; }

std::string TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

uint64_t RandomBits() {
    static std::random_device device;
    // Each call supplies 32 bits; the cast comes before the shift because shifting a 32-bit value
    // by 32 is undefined.
    return (uint64_t(device()) << 32) ^ uint64_t(device());
}

}  // namespace pihost::fileos
