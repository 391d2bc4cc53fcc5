// The module's windows on Windows: user32. Every class of the module shares one window
// procedure, which finds the class's handler by the window's class name and module.
#include <windows.h>

#include "os/Window.h"
#include "os/WindowHandlers.h"

namespace os {

namespace {

// Messages without a case of their own still reach the handler, as kOther.
EWindowMessage Kind(UINT message) {
    switch (message) {
        case WM_CLOSE: return EWindowMessage::kClose;
        case WM_PAINT: return EWindowMessage::kPaint;
        case WM_LBUTTONDOWN: return EWindowMessage::kLeftButtonDown;
        default: return EWindowMessage::kOther;
    }
}

HWND AsWindow(Window window) { return static_cast<HWND>(window); }

// The handler runs first, while the user data is still in place, and only then does this procedure
// do its own part. Each message ends in the system's default handling, whatever the handler did.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows limits a class name to 256 characters, so 257 bytes hold the longest one and its
    // terminator.
    char name[257] = {};
    // This is the hInstance given at registration. Together with the class name it forms the key
    // under which RegisterWindowClass stored the handler.
    auto* module = reinterpret_cast<ModuleHandle>(GetClassLongPtrA(window, GCLP_HMODULE));
    if (GetClassNameA(window, name, int(sizeof(name))) > 0) {
        if (WindowMessageHandler handler = detail::WindowHandlers().Find(module, name))
            handler(window, reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA)), Kind(message));
    }
    const EWindowMessage kind = Kind(message);
    if (kind == EWindowMessage::kClose) {
        // Cleared before the default handling, which destroys the window on WM_CLOSE: the messages
        // of that destruction then reach the handler with null user data. A handler may have
        // destroyed the window already, as CPluginWrapper::CloseEditor does; this call then just
        // fails.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    } else if (kind == EWindowMessage::kPaint && GetWindowLongPtrA(window, GWLP_USERDATA) != 0) {
        // The window validates itself and draws nothing: what shows is the effect's own drawing.
        PAINTSTRUCT paint;
        // BeginPaint empties the update region and needs the matching EndPaint. A window without
        // user data skips the pair and is validated by DefWindowProcA instead.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool RegisterWindowClass(ModuleHandle module, const char* className, WindowMessageHandler handler) {
    if (className == nullptr || handler == nullptr) return false;
    // Stored before the system knows the class, so that the procedure finds a handler from the
    // first message on.
    const bool added = detail::WindowHandlers().Set(module, className, handler);
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = static_cast<HINSTANCE>(module);
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) != 0) return true;
    // The system refused it (a class of that name exists already): keep a handler it may use.
    if (added) detail::WindowHandlers().Remove(module, className);
    return false;
}

bool UnregisterWindowClass(ModuleHandle module, const char* className) {
    // Windows refuses while a window of the class still exists. The handler then stays in the
    // table, so that window's messages still find it.
    if (className == nullptr || !UnregisterClassA(className, static_cast<HINSTANCE>(module))) return false;
    detail::WindowHandlers().Remove(module, className);
    return true;
}

// The messages sent during creation reach the handler with null user data, because the caller can
// store its pointer only once it has the window.
Window CreateChildWindow(ModuleHandle module, const char* className, const char* title, Window parent, int32_t x,
                         int32_t y, int32_t width, int32_t height) {
    if (className == nullptr) return nullptr;
    // A child window needs a parent: without one it is a child of the desktop.
    HWND owner = parent != nullptr ? AsWindow(parent) : GetDesktopWindow();
    return CreateWindowExA(0, className, title != nullptr ? title : "", WS_CHILD | WS_VISIBLE, x, y, width, height,
                           owner, nullptr, static_cast<HINSTANCE>(module), nullptr);
}

// Windows destroys a window only from the thread that created it; from another thread this returns
// false.
bool DestroyWindow(Window window) { return window != nullptr && ::DestroyWindow(AsWindow(window)) != 0; }

bool IsWindowOfClass(Window window, ModuleHandle module, const char* className) {
    if (window == nullptr || className == nullptr || !IsWindow(AsWindow(window))) return false;
    char name[257] = {};
    // Windows class names ignore case, hence lstrcmpiA.
    return GetClassNameA(AsWindow(window), name, int(sizeof(name))) > 0 && lstrcmpiA(name, className) == 0 &&
           reinterpret_cast<ModuleHandle>(GetClassLongPtrA(AsWindow(window), GCLP_HMODULE)) == module;
}

Window WindowParent(Window window) {
    if (window == nullptr || !IsWindow(AsWindow(window))) return nullptr;
    // The parent proper (GetParent also answers a pop-up's owner); the desktop is none.
    HWND parent = GetAncestor(AsWindow(window), GA_PARENT);
    // A window that CreateChildWindow put on the desktop for lack of a parent thus reads as having
    // none.
    return parent != nullptr && parent != GetDesktopWindow() ? parent : nullptr;
}

void SetWindowUserData(Window window, void* data) {
    if (window != nullptr) SetWindowLongPtrA(AsWindow(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void* WindowUserData(Window window) {
    return window != nullptr ? reinterpret_cast<void*>(GetWindowLongPtrA(AsWindow(window), GWLP_USERDATA)) : nullptr;
}

SWindowRect ClientRect(Window window) {
    RECT rect{};
    if (window == nullptr || !GetClientRect(AsWindow(window), &rect)) return {};
    return SWindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

void PlaceWindow(Window window, int32_t x, int32_t y, int32_t width, int32_t height) {
    // SWP_NOZORDER makes Windows ignore the null insert-after argument, which would otherwise mean
    // the top of the z-order.
    if (window != nullptr) SetWindowPos(AsWindow(window), nullptr, x, y, width, height, SWP_NOZORDER);
}

void ShowWindowNormal(Window window) {
    if (window != nullptr) ShowWindow(AsWindow(window), SW_SHOWNORMAL);
}

void UpdateWindow(Window window) {
    // Sends WM_PAINT straight to the procedure, past the message queue, and only when the update
    // region is not empty.
    if (window != nullptr) ::UpdateWindow(AsWindow(window));
}

void InvalidateWindow(Window window) {
    // The null rectangle and region stand for the whole client area.
    if (window != nullptr) RedrawWindow(AsWindow(window), nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT);
}

bool EditorWindowsAvailable() { return true; }

void* EditorHandle(Window window) { return window; }

}  // namespace os
