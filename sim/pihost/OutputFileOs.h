// What OutputFile needs of the operating system, one file per system (OutputFile_posix.cpp,
// OutputFile_win32.cpp). Paths are the program's narrow paths, as it opens its inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pihost::fileos {

using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

enum class Kind { Missing, Regular, Directory, Special };

struct FileInfo {
    Kind kind = Kind::Missing;
    uint64_t device = 0, file = 0;  // the file's identity, with links followed
    uint32_t mode = 0;              // permission bits where the system has them (else 0)
};

// The file a path names, links followed. False with the reason when it cannot be asked; a
// missing file is kind Missing.
bool Inspect(const std::string& path, FileInfo& info, std::string& error);
// Whether the name itself is a symbolic link, and where its chain of links ends (an absolute
// path). False with the reason when a link leads nowhere.
bool IsLink(const std::string& path);
bool ResolveLink(const std::string& path, std::string& resolved, std::string& error);

// A new file, created exclusively (never opened when the name exists: `exists` is then set),
// for reading and writing; `mode`, when not kDefaultMode, its permission bits (whatever the
// umask) where the system has them.
constexpr uint32_t kDefaultMode = 0xFFFFFFFFu;
Handle CreateNew(const std::string& path, uint32_t mode, bool& exists, std::string& error);
// An existing file for writing in place (neither created nor truncated), or for reading.
Handle OpenForWriting(const std::string& path, std::string& error);
Handle OpenForReading(const std::string& path, std::string& error);
bool Write(Handle h, const void* data, size_t size, std::string& error);
int64_t Read(Handle h, void* data, size_t size);  // bytes read, 0 at the end, -1 on failure
int64_t Seek(Handle h, int64_t offset, int whence);
bool Close(Handle h, std::string& error);
// Renames `from` over `to`, replacing it, within one folder.
bool Replace(const std::string& from, const std::string& to, std::string& error);
void Remove(const std::string& path);

// This process, and whether another is still running.
uint64_t ProcessId();
bool ProcessAlive(uint64_t process);
// The letter of this system in temporaries' names: a temporary of the other system's processes
// (pihost.exe under Wine beside the native pihost) is never taken for one of ours.
char PlatformLetter();
// The folder for temporary files.
std::string TemporaryFolder();
// 64 unpredictable bits, for temporaries' names.
uint64_t RandomBits();

}  // namespace pihost::fileos
