#include "Launch.h"

#include "CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace bitpick {

namespace {

constexpr DWORD kPathUnits = 260;
constexpr const wchar_t* kPayloadFileName = L"a.exe";

static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68, "32-bit STARTUPINFOW is 68 bytes");

void WriteAll(DWORD which, const char* bytes, size_t count) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, DWORD(count), &written, nullptr) || written == 0) return;
        bytes += written;
        count -= written;
    }
}

// How many bytes of a payload one write hands to the file. The test build of the launcher
// writes only half, as a full disk would, to show that a partial payload never runs.
DWORD BytesToWrite(DWORD size) {
#ifdef BITPICK_TEST_SHORT_WRITE
    return size / 2;
#else
    return size;
#endif
}

}  // namespace

void Print(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length <= 0) return;
    WriteAll(STD_OUTPUT_HANDLE, text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

void Diagnose(const std::wstring& text) {
    std::string utf8;
    if (!text.empty()) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            utf8.resize(size_t(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), bytes, nullptr, nullptr);
        }
    }
    utf8 += '\n';
    WriteAll(STD_ERROR_HANDLE, utf8.data(), utf8.size());
}

bool IsWow64Os() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return false;
    using GetWow64Directory = UINT(WINAPI*)(LPWSTR, UINT);
    const auto getDirectory = reinterpret_cast<GetWow64Directory>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryW")));
    if (getDirectory == nullptr) return false;
    wchar_t directory[kPathUnits];
    if (getDirectory(directory, kPathUnits) != 0) return true;
    // Only a system that has no WoW64 layer at all says so; any other failure still comes
    // from a 64-bit system.
    return GetLastError() != ERROR_CALL_NOT_IMPLEMENTED;
}

std::wstring TempRoot() {
    wchar_t root[kPathUnits] = {};
    const DWORD length = GetTempPathW(kPathUnits, root);
    // A longer path is not written to the buffer at all.
    if (length == 0 || length >= kPathUnits) return {};
    return std::wstring(root, length);
}

std::wstring MakeTempDirectory(const std::wstring& tempRoot) {
    wchar_t name[kPathUnits] = {};
    // Without a root the name would land in the current directory.
    if (tempRoot.empty() || GetTempFileNameW(tempRoot.c_str(), L"t", 0, name) == 0) {
        Diagnose(L"Could not create filename");
        return {};
    }
    DeleteFileW(name);
    // Fails when anything took the name in between, so the directory is always this run's own.
    if (!CreateDirectoryW(name, nullptr)) {
        Diagnose(std::wstring(L"Could not create temp directory: ") + name);
        return {};
    }
    return name;
}

std::wstring ExtractPayload(const wchar_t* resourceName, const std::wstring& directory) {
    const std::wstring name = resourceName != nullptr ? resourceName : L"";
    HRSRC resource = FindResourceW(nullptr, name.c_str(), RT_RCDATA);
    if (resource == nullptr) {
        Diagnose(L"Failed to get resource  " + name);
        return {};
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr) {
        Diagnose(L"Failed to load resource  " + name);
        return {};
    }
    const void* data = LockResource(loaded);
    if (data == nullptr) {
        Diagnose(L"Failed to lock resource  " + name);
        return {};
    }
    const DWORD size = SizeofResource(nullptr, resource);
    if (size == 0) {
        Diagnose(L"Resource size of 0 for  " + name);
        return {};
    }
    if (directory.empty()) return {};

    const std::wstring path = directory + L"\\" + kPayloadFileName;
    // Always a new file: nothing that was there before is opened, followed or overwritten.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Diagnose(L"Failure writing temp resource file:  " + path);
        return {};
    }
    DWORD written = 0;
    bool whole = WriteFile(file, data, BytesToWrite(size), &written, nullptr) && written == size;
    whole = CloseHandle(file) && whole;
    if (!whole) {
        // Only a payload written whole may run.
        DeleteFileW(path.c_str());
        Diagnose(L"Failure writing temp resource file:  " + path);
        return {};
    }
    return path;
}

std::wstring BuildCommandLine(const std::wstring& payloadPath, const std::wstring& ownCommandLine) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(ownCommandLine.c_str(), &count);
    if (arguments == nullptr) return PayloadCommandLine(payloadPath, L"", L"");
    std::wstring programName = count > 0 && arguments[0] != nullptr ? arguments[0] : L"";
    LocalFree(arguments);
    return PayloadCommandLine(payloadPath, ownCommandLine, programName);
}

bool RunAndWait(const std::wstring& payloadPath, const std::wstring& ownCommandLine) {
    const std::wstring commandLine = BuildCommandLine(payloadPath, ownCommandLine);
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        Print("Hello %i\n", int(error));
        return false;
    }
    if (process.hProcess != nullptr) {
        if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0) Print("Process finished.\n");
        DWORD processCode = 0;
        if (GetExitCodeProcess(process.hProcess, &processCode)) Print("Process exit code = 0x%X\n", unsigned(processCode));
        DWORD threadCode = 0;
        GetExitCodeThread(process.hThread, &threadCode);
        Print("Thread exit code = 0x%X\n", unsigned(threadCode));
        CloseHandle(process.hProcess);
    } else {
        Print("No process created\n");
    }
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    return true;
}

void RunEmbedded(const std::wstring& ownCommandLine, const wchar_t* resourceName) {
    std::wstring path;
    try {
        const std::wstring directory = MakeTempDirectory(TempRoot());
        // Without a directory of this run's own, nothing is written anywhere; the run attempt
        // then fails like one for a missing resource.
        if (!directory.empty()) path = ExtractPayload(resourceName, directory);
        if (RunAndWait(path, ownCommandLine)) Print("CreateProcess succeeded\n");
    } catch (...) {
        // The next payload is still attempted.
    }
    // The directory stays behind, empty.
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace bitpick
