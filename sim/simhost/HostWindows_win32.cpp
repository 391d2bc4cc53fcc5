// The host's windows and the window inspection on Windows: real user32 windows. A host window is
// a top-level window of the stand-in's own class, whose client area has the size asked for.
#include <windows.h>

#include <mutex>
#include <string>

#include "State.h"
#include "ToolboxState.h"
#include "Windows.h"

using namespace simhost::windows;
using simhost::CopyOut;

namespace {

// Opens real windows for the host, lets tests look at the window tree and answers message boxes.
// Opening registers the class on first use, creates the window and then links it to a port;
// closing undoes the links before it destroys the window. The inspection functions query user32
// afresh on each call and keep no record of their own. Message boxes are handled by a hook that
// sim_message_boxes_answer installs for the calling thread.
constexpr const char* kHostClassName = "SimHostWindowClass";
constexpr DWORD kHostStyle = WS_OVERLAPPEDWINDOW;

// Finds the module that contains this very function by its address, which is right for a DLL as
// well, where a null module name would give the executable. The reference count stays unchanged,
// so there is nothing to free.
HINSTANCE StandInInstance() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&StandInInstance), &self);
    return self;
}

bool RegisterHostClass() {
    static std::once_flag once;
    static bool registered = false;
    // Runs once per process, and the outcome is kept: after a failed registration, later calls
    // return false without another try.
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = StandInInstance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kHostClassName;
        // A class that already exists counts as success, since windows can be created from it just
        // the same.
        registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return registered;
}

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

std::string Narrow(const wchar_t* text) {
    // With length -1 the size includes the terminating zero: "OK" gives 3, and the result is cut
    // back to 2 below. A size of 1 is an empty text and 0 a failure; both return an empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string result(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
    result.resize(size_t(bytes) - 1);
    return result;
}

// The system's message box is a dialog of class "#32770" whose text is the static control 0xFFFF.
constexpr int kMessageBoxText = 0xFFFF;

// The hook of sim_message_boxes_answer: a message box being activated is read, recorded once
// and dismissed with its first button among OK, Cancel and No (OK for the module's boxes).
LRESULT CALLBACK AnswerMessageBoxes(int code, WPARAM wParam, LPARAM lParam) {
    // A box can be activated again before the posted command closes it; remembering it keeps the
    // record to one entry.
    thread_local HWND lastAnswered = nullptr;
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        // Room for 15 characters is enough: a longer name is cut off and still cannot equal the
        // six characters of "#32770".
        GetClassNameW(box, className, 16);
        // Only the boxes of this thread: under Wine a thread's hook also hears of activations
        // in other processes.
        const bool own = GetWindowThreadProcessId(box, nullptr) == GetCurrentThreadId();
        // Other dialogs share this class, so the text control must be there too before the dialog
        // is taken for a message box.
        if (own && box != lastAnswered && lstrcmpW(className, L"#32770") == 0 &&
            GetDlgItem(box, kMessageBoxText) != nullptr) {
            lastAnswered = box;
            std::wstring text(4096, L'\0'), caption(1024, L'\0');
            GetDlgItemTextW(box, kMessageBoxText, text.data(), int(text.size()));
            GetWindowTextW(box, caption.data(), int(caption.size()));
            bool okOnly = GetDlgItem(box, IDOK) != nullptr;
            for (int other : {IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
                if (GetDlgItem(box, other) != nullptr) okOnly = false;
            std::string narrow = Narrow(text.c_str());
            // The box shows CR LF and LF alike; the record keeps line feeds.
            for (size_t at = narrow.find("\r\n"); at != std::string::npos; at = narrow.find("\r\n", at))
                narrow.erase(at, 1);
            RecordMessageBox(std::move(narrow), Narrow(caption.c_str()), okOnly);
            int button = IDOK;
            // The first button present wins: a Yes/No box has neither OK nor Cancel and so gets
            // IDNO.
            for (int candidate : {IDOK, IDCANCEL, IDNO})
                if (GetDlgItem(box, candidate) != nullptr) {
                    button = candidate;
                    break;
                }
            // Posted, not sent, because the hook runs while the box is still being activated; the
            // command waits in the queue until the box's own message loop fetches it.
            PostMessageW(box, WM_COMMAND, WPARAM(button), 0);
        }
    }
    // A non-zero return from this hook would prevent the activation, so the decision is left to
    // the next hook.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

extern "C" {

GrafPtr sim_host_window_open(const char* title, int32_t width, int32_t height) {
    if (title == nullptr || width < 0 || height < 0 || !RegisterHostClass()) return nullptr;
    RECT frame{0, 0, width, height};
    // Grows the rectangle outwards from the client size, so left and top can turn negative. With
    // left -8 and right 408 for a client width of 400, the window must be 416 wide, hence the
    // subtractions below.
    AdjustWindowRectEx(&frame, kHostStyle, FALSE, 0);
    HWND window = CreateWindowExA(0, kHostClassName, title, kHostStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  StandInInstance(), nullptr);
    if (window == nullptr) return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    GrafPtr port = NewHostPort(window);
    sim_native_window_map(port, window);
    // The toolbox gets the client size that was asked for, not the outer size of the frame.
    simhost::toolbox::AddWindowPort(port, width, height);
    return port;
}

void* sim_host_window_native(GrafPtr port) { return HostPortWindow(port); }

void sim_host_window_close(GrafPtr port) {
    void* window = ForgetHostPort(port);
    if (window == nullptr) return;
    simhost::toolbox::RemovePort(port);
    // Must precede DestroyWindow, which sends its messages before it returns; code that they reach
    // no longer finds the window through the port.
    sim_native_window_map(port, nullptr);
    DestroyWindow(AsWindow(window));
}

int32_t sim_window_child_count(void* window) {
    int32_t count = 0;
    // A null window stands for the desktop, whose children are the top-level windows.
    for (HWND child = GetWindow(window != nullptr ? AsWindow(window) : GetDesktopWindow(), GW_CHILD);
         child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

void* sim_window_child(void* window, int32_t index) {
    if (index < 0) return nullptr;
    for (HWND child = GetWindow(window != nullptr ? AsWindow(window) : GetDesktopWindow(), GW_CHILD);
         child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (index-- == 0) return child;
    return nullptr;
}

SimWindowRect sim_window_rect_in_parent(void* window) {
    RECT rect{};
    if (window == nullptr || !GetWindowRect(AsWindow(window), &rect)) return SimWindowRect{0, 0, 0, 0};
    HWND parent = GetAncestor(AsWindow(window), GA_PARENT);
    // GetWindowRect gives screen coordinates, which a top-level window keeps. For a child they
    // become relative to the parent's client area: screen position 110, 70 with the client origin
    // at 100, 50 becomes 10, 20.
    if (parent != nullptr && parent != GetDesktopWindow())
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return SimWindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

// IsWindowVisible also requires the ancestors to be visible, so a shown child of a hidden window
// gives 0.
int32_t sim_window_is_visible(void* window) { return window != nullptr && IsWindowVisible(AsWindow(window)) ? 1 : 0; }

int32_t sim_window_exists(void* window) { return window != nullptr && IsWindow(AsWindow(window)) ? 1 : 0; }

int32_t sim_window_class_registered(void* module, const char* name) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    return name != nullptr && GetClassInfoExA(static_cast<HINSTANCE>(module), name, &info) ? 1 : 0;
}

int32_t sim_window_title(void* window, char* buf, int32_t cap) {
    if (!sim_window_exists(window)) return CopyOut("", buf, cap) - 1;
    char title[512] = {};
    GetWindowTextA(AsWindow(window), title, int(sizeof(title)));
    return CopyOut(title, buf, cap);
}

int32_t sim_window_class_name(void* window, char* buf, int32_t cap) {
    // A class name has at most 256 characters; the extra one is for the terminating zero.
    char name[257] = {};
    if (!sim_window_exists(window) || GetClassNameA(AsWindow(window), name, int(sizeof(name))) == 0)
        return CopyOut("", buf, cap) - 1;
    return CopyOut(name, buf, cap);
}

void sim_window_send_close(void* window) {
    // Sent, not posted, so the window procedure has dealt with the close when this returns, and
    // the window may already be gone.
    if (sim_window_exists(window)) SendMessageA(AsWindow(window), WM_CLOSE, 0, 0);
}

int32_t sim_windows_real(void) { return 1; }

void sim_window_pump(void) {
    // Bounded: a window that never validates itself would otherwise keep the loop busy.
    MSG message;
    // The null window filter takes messages for all windows of the calling thread, and only of
    // that thread.
    for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // extern "C"

extern "C" int32_t sim_message_boxes_answer(void) {
    thread_local HHOOK hook = nullptr;
    // The hook covers only the calling thread, so each thread that shows boxes must call this
    // itself. Further calls find the hook set and return 0; after a failure the next call tries
    // again.
    if (hook == nullptr) hook = SetWindowsHookExW(WH_CBT, &AnswerMessageBoxes, nullptr, GetCurrentThreadId());
    return hook != nullptr ? 0 : SIM_ERR_PARAM;
}
