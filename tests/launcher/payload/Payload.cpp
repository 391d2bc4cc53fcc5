// A stand-in installer payload for the launcher's tests. It appends what it sees to the record
// file named by the environment variable BITPICK_TEST_RECORD (inherited through the launcher),
// one line when it starts and one when it ends, and exits with its own code:
//   <name> TAB start TAB <bits> TAB <own module path> TAB <command line as received> LF
//   <name> TAB end LF
// <bits> is the width of a pointer in the running process (32 or 64), so the record shows
// whether the system really ran it as a 64-bit program. PAYLOAD_NAME and PAYLOAD_EXIT_CODE come
// from the build; the same source is built for i686 and, as EXEX64, for x86-64.
#include <windows.h>

#include <string>

namespace {

void Append(const std::wstring& line) {
    wchar_t recordPath[1024];
    const DWORD length = GetEnvironmentVariableW(L"BITPICK_TEST_RECORD", recordPath, 1024);
    if (length == 0 || length >= 1024) return;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), int(line.size()), utf8.data(), bytes, nullptr, nullptr);
    HANDLE file = CreateFileW(recordPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t module[1024] = {};
    GetModuleFileNameW(nullptr, module, 1024);
    const std::wstring bits = std::to_wstring(sizeof(void*) * 8);
    Append(std::wstring(PAYLOAD_NAME) + L"\tstart\t" + bits + L"\t" + module + L"\t" + GetCommandLineW() + L"\n");
    // Long enough that a payload started without waiting for this one would show up in between.
    Sleep(300);
    Append(std::wstring(PAYLOAD_NAME) + L"\tend\n");
    return PAYLOAD_EXIT_CODE;
}
