// The module's OS interface on Windows.
//
// A module handle is the instance handle the system hands the entry point, or any other address
// inside the module (the same convention as the POSIX build).
#include "os/Os.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace os {

std::string ModulePath(ModuleHandle module, size_t maxChars) {
    if (module == nullptr || maxChars == 0) return {};
    // The instance handle is the module's base address; any other address inside the module
    // names the same module.
    HMODULE owner = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(module), &owner))
        return {};
    std::vector<char> buffer(maxChars + 1, '\0');
    const DWORD length = GetModuleFileNameA(owner, buffer.data(), DWORD(maxChars));
    if (length == 0) return {};
    // A path that did not fit comes back cut to maxChars - 1 characters (older systems leave it
    // unterminated at maxChars); keep the same bound either way.
    const size_t kept = length >= maxChars ? maxChars - 1 : size_t(length);
    return std::string(buffer.data(), kept);
}

SFileVersion FileVersion(const std::string& path) {
    SFileVersion version;
    if (path.empty()) return version;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return version;
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return version;
    void* fixed = nullptr;
    UINT length = 0;
    // The fixed part is 52 bytes; anything shorter is not one.
    if (!VerQueryValueA(info.data(), "\\", &fixed, &length) || fixed == nullptr || length < 52) return version;
    VS_FIXEDFILEINFO record;
    std::memcpy(&record, fixed, sizeof record);
    version.major = HIWORD(record.dwFileVersionMS);
    version.minor = LOWORD(record.dwFileVersionMS);
    version.build = HIWORD(record.dwFileVersionLS);
    version.revision = LOWORD(record.dwFileVersionLS);
    return version;
}

SFileVersion ModuleFileVersion(ModuleHandle module) { return FileVersion(ModulePath(module, MAX_PATH)); }

void* FindEngineExport(const char* exportName) {
    if (exportName == nullptr) return nullptr;
    // Only an engine that is already loaded counts; no load is attempted.
    HMODULE engine = GetModuleHandleW(L"ORB.DLL");
    if (engine == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(engine, exportName));
}

namespace {

// UTF-8 to UTF-16, with the terminator; empty when the text does not convert.
std::wstring Wide(const std::string& text) {
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring result(size_t(wide), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), wide) <= 0) return {};
    result.resize(size_t(wide) - 1);
    return result;
}

// UTF-16 to UTF-8; empty when the text does not convert.
std::string Narrow(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), bytes, nullptr, nullptr) <= 0) return {};
    result.resize(size_t(bytes) - 1);
    return result;
}

// The system's text for an error code, with the code.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? Narrow(text) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

LibraryHandle LoadLibraryByName(const std::string& fileName, std::string* error) {
    const std::wstring name = fileName.empty() ? std::wstring() : Wide(fileName);
    if (name.empty()) {
        if (error != nullptr) *error = fileName.empty() ? "no file name" : "the file name does not convert";
        return nullptr;
    }
    HMODULE library = LoadLibraryW(name.c_str());
    if (library == nullptr && error != nullptr) *error = SystemMessage(GetLastError());
    return library;
}

std::string LibraryPath(LibraryHandle library) {
    if (library == nullptr) return {};
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(library), path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return Narrow(path);
}

void* FindSymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

void ShowMessage(const std::string& text) {
    MessageBoxW(nullptr, Wide(text).c_str(), L"", MB_OK);
}

// Read from the thread's own block: never a system call, and unlike the C++ runtime's thread
// id it allocates nothing on a thread that the host created.
uintptr_t CurrentThreadId() { return uintptr_t(GetCurrentThreadId()); }

bool EnableProcessWideBarrier() {
    // Windows makes every processor running a thread of the process flush its writes. Wine's
    // version of the call does nothing (a stub), so under Wine the audio thread fences itself.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

bool ProcessWideBarrier() {
    FlushProcessWriteBuffers();
    return true;
}

}  // namespace os
