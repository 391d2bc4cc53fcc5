// The test's view of the OS on Windows: a watcher thread finds this process's message boxes,
// reads them and presses OK.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "TestOs.h"

namespace testos {

namespace {

std::string Narrow(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
    result.resize(size_t(bytes) - 1);
    return result;
}

struct SWatch {
    std::mutex mutex;
    std::vector<SShownMessage> shown;
    std::set<HWND> handled;
};

BOOL CALLBACK Inspect(HWND window, LPARAM context) {
    auto* watch = reinterpret_cast<SWatch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process != GetCurrentProcessId() || lstrcmpW(className, L"#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    std::lock_guard<std::mutex> lock(watch->mutex);
    if (!watch->handled.insert(window).second) return TRUE;
    wchar_t caption[256] = {}, text[1024] = {};
    GetWindowTextW(window, caption, 256);
    GetDlgItemTextW(window, 0xFFFF, text, 1024);  // the message box's text control
    bool okOnly = GetDlgItem(window, IDOK) != nullptr;
    for (int other : {IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
        if (GetDlgItem(window, other) != nullptr) okOnly = false;
    watch->shown.push_back({Narrow(caption), Narrow(text), okOnly});
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

std::vector<SShownMessage> MessagesShownDuring(const std::function<void()>& action) {
    SWatch watch;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done.load()) {
            EnumWindows(&Inspect, reinterpret_cast<LPARAM>(&watch));
            Sleep(10);
        }
    });
    action();
    done.store(true);
    watcher.join();
    std::lock_guard<std::mutex> lock(watch.mutex);
    return watch.shown;
}

bool LibraryLoaded(const std::string& fileName) {
    const std::wstring name(fileName.begin(), fileName.end());
    return GetModuleHandleW(name.c_str()) != nullptr;
}

void* ProgramInstance() { return GetModuleHandleW(nullptr); }

}  // namespace testos
