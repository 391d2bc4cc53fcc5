/*
 * Wraps Win32 file and process calls behind plain functions, turning system errors into text.
 * CreateNew and the two Open functions hand out a Handle that Write, Read and Seek take and that
 * Close releases, while the path queries open and close their own. Failure shows as false, -1 or
 * kNoHandle. The define must stand before stdlib.h, which declares rand_s only when it is set.
 */
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "OutputFileOs.h"

namespace pihost::fileos {
namespace {

// Inserts are ignored because no arguments are passed to fill them. The closing full stop and line
// break are trimmed so that the text can end a longer message; a code without a text (n is 0)
// becomes "error" and its number.
std::string SystemText(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

HANDLE H(Handle h) { return reinterpret_cast<HANDLE>(h); }

// Lets other handles read, write, rename or delete the file while one from here is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// A missing file counts as success and leaves info at its default, so callers must look at
// info.kind as well as the result.
bool Inspect(const std::string& path, FileInfo& info, std::string& error) {
    info = FileInfo();
    // Backup semantics are what allow CreateFile to open a directory; without the flag a folder
    // would fail here.
    const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
        error = "cannot inspect " + path + ": " + SystemText(e);
        return false;
    }
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION about{};
    // Devices and pipes are sorted out first, since the volume and index asked for next belong to
    // files on disk.
    if (type != FILE_TYPE_DISK) {
        info.kind = Kind::Special;
    } else if (GetFileInformationByHandle(h, &about)) {
        info.kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::Regular;
        info.device = about.dwVolumeSerialNumber;
        // Joins the halves of the index: high 1 and low 2 give 0x100000002. With the volume's
        // serial number it tells whether two names mean one file.
        info.file = (uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    } else {
        error = "cannot inspect " + path + ": " + SystemText(GetLastError());
        CloseHandle(h);
        return false;
    }
    CloseHandle(h);
    return true;
}

// A name whose file's own path differs from it (a symbolic link, or a Unix link seen through
// Wine's drives) is a link; where it leads is that path.
namespace {

// The open follows links, so the handle, and the path read from it, belong to the target.
bool FinalPath(const std::string& path, std::string& final) {
    const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char text[4096];
    const DWORD n = GetFinalPathNameByHandleA(h, text, sizeof text, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // A result as large as the buffer is the size needed, not a length, so it counts as failure.
    if (n == 0 || n >= sizeof text) return false;
    final.assign(text, n);
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a becomes C:\a. The longer prefix is
    // tested first because it also begins with the shorter one.
    if (final.rfind("\\\\?\\UNC\\", 0) == 0) final = "\\\\" + final.substr(8);
    else if (final.rfind("\\\\?\\", 0) == 0) final = final.substr(4);
    return true;
}

// Works on the text alone and follows no link, which is why IsLink can compare it with FinalPath.
std::string FullPath(const std::string& path) {
    char text[4096];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof text, text, nullptr);
    return n == 0 || n >= sizeof text ? path : std::string(text, n);
}

}  // namespace

bool IsLink(const std::string& path) {
    std::string final;
    if (!FinalPath(path, final)) return false;
    FileInfo info;
    std::string ignored;
    if (!Inspect(path, info, ignored) || info.kind != Kind::Regular) return false;
    // Compared without regard to case, so a name typed in other letters is not taken for a link.
    return lstrcmpiA(final.c_str(), FullPath(path).c_str()) != 0;
}

bool ResolveLink(const std::string& path, std::string& resolved, std::string& error) {
    if (FinalPath(path, resolved)) return true;
    error = path + " is a link that cannot be followed: " + SystemText(GetLastError());
    return false;
}

// CREATE_NEW tests for the name and creates the file in one step, so two processes cannot both get
// it. exists tells a taken name from other failures.
Handle CreateNew(const std::string& path, uint32_t, bool& exists, std::string& error) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    if (h == INVALID_HANDLE_VALUE) {
        error = SystemText(e);
        return kNoHandle;
    }
    return reinterpret_cast<Handle>(h);
}

Handle OpenForWriting(const std::string& path, std::string& error) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) error = "cannot open " + path + ": " + SystemText(GetLastError());
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}

Handle OpenForReading(const std::string& path, std::string& error) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) error = "cannot open " + path + ": " + SystemText(GetLastError());
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}

bool Write(Handle h, const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so 3 GiB goes out as at least three chunks; a short write
        // just moves p on.
        const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
        DWORD written = 0;
        if (!WriteFile(H(h), p, chunk, &written, nullptr) || written == 0) {
            error = written == 0 && GetLastError() == 0 ? "nothing could be written" : SystemText(GetLastError());
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

// Reads at most 1 GiB per call, so callers must expect fewer bytes than asked; 0 is the end. A
// pipe whose writer has gone also counts as the end.
int64_t Read(Handle h, void* data, size_t size) {
    DWORD got = 0;
    const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
    if (!ReadFile(H(h), data, chunk, &got, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return int64_t(got);
}

int64_t Seek(Handle h, int64_t offset, int whence) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(H(h), distance, &position, method)) return -1;
    return int64_t(position.QuadPart);
}

bool Close(Handle h, std::string& error) {
    if (CloseHandle(H(h))) return true;
    error = SystemText(GetLastError());
    return false;
}

bool Replace(const std::string& from, const std::string& to, std::string& error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = SystemText(GetLastError());
    return false;
}

void Remove(const std::string& path) { DeleteFileA(path.c_str()); }

uint64_t ProcessId() { return GetCurrentProcessId(); }

// Larger numbers are refused because the cast to DWORD would cut them down to some other process's
// id.
bool ProcessAlive(uint64_t process) {
    if (process == 0 || process > 0xFFFFFFFFull) return false;
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
    // Being denied access still proves that the process exists.
    if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process ends, so a timeout of the zero wait means it
    // still runs.
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

char PlatformLetter() { return 'w'; }

std::string TemporaryFolder() {
    char text[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof text, text);
    std::string folder = n > 0 && n <= MAX_PATH ? std::string(text, n) : std::string(".");
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

uint64_t RandomBits() {
    unsigned int high = 0, low = 0;
    // If rand_s fails, the tick count mixed with the process id stands in, so two processes at the
    // same tick still differ.
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return uint64_t(now.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
    }
    return (uint64_t(high) << 32) | low;
}

}  // namespace pihost::fileos
