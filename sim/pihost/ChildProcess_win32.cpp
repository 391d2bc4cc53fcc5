/*
 * Starts a program with its output sent to a file, waits for it up to a limit and kills it along
 * with its descendants, using Win32 handles and job objects. Run builds one command line through
 * AppendQuoted, creates the child suspended, puts it in a job and resumes it; the exit code it
 * collects is what Describe puts into words. A child that called EndOnCrash dies through
 * EndProgram, so its exception code reaches the parent as that exit code. A ScratchFolder must be
 * created before File is asked for paths, and it deletes its contents when destroyed.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "driver/WideText_win32.h"

namespace pihost::child {
namespace {

using simdriver::Narrow;
using simdriver::Wide;

// One argument as the C runtime's command-line parser reads it back: quoted when it has blanks
// or quotes, backslashes doubled where they come before a quote.
void AppendQuoted(const std::wstring& word, std::wstring& line) {
    if (!line.empty()) line += L' ';
    // An empty word skips this shortcut: it needs a pair of quotes, or the argument would vanish
    // from the child's list.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser only before a quote: one backslash and a quote
        // become three backslashes and a quote, while backslashes before another character are
        // copied as they are.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote comes next, so trailing backslashes double too: a word ending in one gets
    // two, since a single one would escape that quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

const char* ExceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_BREAKPOINT: return "breakpoint";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case 0xC0000409: return "stack buffer overrun";
        case 0xC0000374: return "heap corruption";
        default: return nullptr;
    }
}

// TerminateProcess does not write out the C library's buffers, so they are flushed first. The
// fallback code has its top two bits set like a real exception code, which makes Describe show it
// as an exception.
LONG WINAPI EndProgram(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers != nullptr && pointers->ExceptionRecord != nullptr
                           ? pointers->ExceptionRecord->ExceptionCode
                           : DWORD(0xC0000001);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(code));
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::string SelfPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A length equal to the buffer's size means the path was cut short, so it counts as not found.
    if (length == 0 || length >= path.size()) return std::string();
    path.resize(length);
    return Narrow(path);
}

Ending Run(const std::string& program, const std::vector<std::string>& words, const std::string& output,
           double timeoutSeconds) {
    Ending ending;
    std::wstring line;
    AppendQuoted(Wide(program), line);
    for (const std::string& w : words) AppendQuoted(Wide(w), line);

    // TRUE makes the two handles opened with this inheritable; without it the child could not use
    // them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(Wide(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        ending.error = "cannot create " + output + " (error " + std::to_string(GetLastError()) + ")";
        return ending;
    }
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing != INVALID_HANDLE_VALUE ? nothing : nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION info{};
    std::fflush(nullptr);
    // Suspended until it is in a job of its own, which ends whatever it starts along with it.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // Covers this program dying as well: the system then closes its job handle, and the job's
        // processes end.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const BOOL created = CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                        nullptr, nullptr, &startup, &info);
    // Taken before the handles are closed, since those calls may replace the error code.
    const DWORD createError = GetLastError();
    CloseHandle(out);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!created) {
        ending.error = "cannot start " + program + " (error " + std::to_string(createError) + ")";
        if (job != nullptr) CloseHandle(job);
        return ending;
    }
    if (job != nullptr) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    ending.started = true;

    const double limit = timeoutSeconds * 1000.0;
    // The limit is capped one below INFINITE, which would mean waiting for ever, and the cap keeps
    // the conversion from double in range. 120 seconds becomes 120000 ms.
    const DWORD wait = WaitForSingleObject(info.hProcess, limit >= double(INFINITE - 1) ? INFINITE - 1 : DWORD(limit));
    if (wait != WAIT_OBJECT_0) {
        ending.timedOut = wait == WAIT_TIMEOUT;
        if (!ending.timedOut) ending.error = "waiting for the test's process failed";
        if (job != nullptr) TerminateJobObject(job, 1);
        TerminateProcess(info.hProcess, 1);
        // Termination is not immediate; this gives the child up to ten seconds to be gone before
        // the caller goes on to its files.
        WaitForSingleObject(info.hProcess, 10000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        ending.exited = true;
        // 0xC0000005 is stored as -1073741819; Describe casts it back to the unsigned code.
        ending.exitCode = int(code);
        if (job != nullptr) TerminateJobObject(job, 1);
    }
    CloseHandle(info.hProcess);
    if (job != nullptr) CloseHandle(job);
    return ending;
}

std::string Describe(const Ending& ending) {
    if (!ending.started) return "not started: " + ending.error;
    if (ending.timedOut) return "timed out";
    const DWORD code = DWORD(ending.exitCode);
    // Exception codes of error severity have both top bits set. A breakpoint's, 0x80000003, has
    // only the highest, so it is tested by itself.
    if ((code & 0xC0000000u) == 0xC0000000u || code == DWORD(EXCEPTION_BREAKPOINT)) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        const char* name = ExceptionName(code);
        return std::string(text) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    return "exit code " + std::to_string(ending.exitCode);
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    for (const std::string& f : files_) DeleteFileW(Wide(f).c_str());
    // And what else a child left in it (the temporary of an outcome it was ended writing).
    std::error_code e;
    for (auto it = std::filesystem::directory_iterator(Wide(path_), e); !e && it != std::filesystem::directory_iterator();
         it.increment(e))
        DeleteFileW(it->path().c_str());
    // Removes only an empty folder, which is why the files are deleted first.
    RemoveDirectoryW(Wide(path_).c_str());
}

bool ScratchFolder::Create(std::string& error, const char* purpose) {
    std::wstring base(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(DWORD(base.size()), base.data());
    if (length == 0 || length > base.size()) {
        error = "no temporary folder";
        return false;
    }
    base.resize(length);
    // A new name each try; the folder inherits the user's own temporary folder's access.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary path already ends in a backslash, so the name follows directly.
        const std::wstring path = base + L"pihost-" + Wide(purpose) + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(GetTickCount() + DWORD(attempt));
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            path_ = Narrow(path);
            return true;
        }
        // Only a taken name is worth another try; other errors would repeat. On failure path_
        // stays empty and the destructor does nothing.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = "cannot create a temporary folder in " + Narrow(base);
    return false;
}

// Creates no file; it only notes the path for the destructor to delete.
std::string ScratchFolder::File(const std::string& name) {
    files_.push_back(path_ + "\\" + name);
    return files_.back();
}

void* MapShared(const std::string& path, size_t size) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, DWORD(size), nullptr);
    CloseHandle(file);
    if (mapping == nullptr) return nullptr;
    void* memory = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
    CloseHandle(mapping);  // the view keeps it
    return memory;
}

// The filter runs only for exceptions nothing else handles; the error mode keeps the system's
// dialogs from holding the process open.
void EndOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndProgram);
}

}  // namespace pihost::child
