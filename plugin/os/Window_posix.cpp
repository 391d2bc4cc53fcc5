// The module's windows natively: the host process's window system is the stand-in host's
// recording window system, whose C functions are looked up once in the process's global scope.
// Without it (a process that has no stand-in host) every call fails harmlessly: no class is
// registered, no window is made, and rectangles and user data read as zero. An effect's editor
// is handed the X window behind a record, which exists only when that system has an X display.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "os/Window.h"
#include "os/WindowHandlers.h"

namespace os {

namespace {

using SimProc = void (*)(void* window, void* userData, int32_t message);
struct SSimRect {
    int32_t left, top, right, bottom;
};

struct SSimWindows {
    int32_t (*registerClass)(void*, const char*, SimProc) = nullptr;
    int32_t (*unregisterClass)(void*, const char*) = nullptr;
    void* (*createWindow)(void*, const char*, const char*, void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*destroyWindow)(void*) = nullptr;
    void (*setUserData)(void*, void*) = nullptr;
    void* (*userData)(void*) = nullptr;
    SSimRect (*clientRect)(void*) = nullptr;
    void (*setPos)(void*, int32_t, int32_t, int32_t, int32_t) = nullptr;
    void (*show)(void*) = nullptr;
    void (*update)(void*) = nullptr;
    void (*invalidate)(void*) = nullptr;
    int32_t (*className)(void*, void**, char*, int32_t) = nullptr;
    uintptr_t (*nativeWindow)(void*) = nullptr;
    int32_t (*nativeWindows)() = nullptr;
    void* (*parent)(void*) = nullptr;
};

template <class F>
void Resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const SSimWindows& Sim() {
    static const SSimWindows sim = [] {
        SSimWindows s;
        Resolve(s.registerClass, "simwin_register_class");
        Resolve(s.unregisterClass, "simwin_unregister_class");
        Resolve(s.createWindow, "simwin_create_window");
        Resolve(s.destroyWindow, "simwin_destroy_window");
        Resolve(s.setUserData, "simwin_set_user_data");
        Resolve(s.userData, "simwin_user_data");
        Resolve(s.clientRect, "simwin_client_rect");
        Resolve(s.setPos, "simwin_set_pos");
        Resolve(s.show, "simwin_show");
        Resolve(s.update, "simwin_update");
        Resolve(s.invalidate, "simwin_invalidate");
        Resolve(s.className, "simwin_class_name");
        Resolve(s.nativeWindow, "simwin_native_window");
        Resolve(s.nativeWindows, "simwin_native_windows");
        Resolve(s.parent, "simwin_parent");
        return s;
    }();
    return sim;
}

EWindowMessage Kind(int32_t message) {
    switch (message) {
        case 1: return EWindowMessage::kClose;
        case 2: return EWindowMessage::kPaint;
        case 3: return EWindowMessage::kLeftButtonDown;
        default: return EWindowMessage::kOther;
    }
}

// The one procedure of every class: the class's handler, then what the system's procedure
// leaves to us (the window system does the default handling after it returns).
void Procedure(void* window, void* userData, int32_t message) {
    const SSimWindows& sim = Sim();
    char name[256] = {};
    void* module = nullptr;
    if (sim.className != nullptr && sim.className(window, &module, name, int32_t(sizeof(name))) >= 0) {
        if (WindowMessageHandler handler = detail::WindowHandlers().Find(module, name))
            handler(window, userData, Kind(message));
    }
    if (Kind(message) == EWindowMessage::kClose && sim.setUserData != nullptr) sim.setUserData(window, nullptr);
}

}  // namespace

bool RegisterWindowClass(ModuleHandle module, const char* className, WindowMessageHandler handler) {
    const SSimWindows& sim = Sim();
    if (sim.registerClass == nullptr || className == nullptr || handler == nullptr) return false;
    const bool added = detail::WindowHandlers().Set(module, className, handler);
    if (sim.registerClass(module, className, &Procedure) != 0) return true;
    // The system refused it (a class of that name exists already): keep a handler it may use.
    if (added) detail::WindowHandlers().Remove(module, className);
    return false;
}

bool UnregisterWindowClass(ModuleHandle module, const char* className) {
    const SSimWindows& sim = Sim();
    if (sim.unregisterClass == nullptr || className == nullptr) return false;
    if (sim.unregisterClass(module, className) == 0) return false;
    detail::WindowHandlers().Remove(module, className);
    return true;
}

Window CreateChildWindow(ModuleHandle module, const char* className, const char* title, Window parent, int32_t x,
                         int32_t y, int32_t width, int32_t height) {
    const SSimWindows& sim = Sim();
    if (sim.createWindow == nullptr) return nullptr;
    return sim.createWindow(module, className, title, parent, x, y, width, height);
}

bool DestroyWindow(Window window) {
    const SSimWindows& sim = Sim();
    return sim.destroyWindow != nullptr && window != nullptr && sim.destroyWindow(window) != 0;
}

bool IsWindowOfClass(Window window, ModuleHandle module, const char* className) {
    const SSimWindows& sim = Sim();
    if (sim.className == nullptr || window == nullptr || className == nullptr) return false;
    char name[256] = {};
    void* owner = nullptr;
    return sim.className(window, &owner, name, int32_t(sizeof(name))) >= 0 && owner == module &&
           std::strcmp(name, className) == 0;
}

Window WindowParent(Window window) {
    const SSimWindows& sim = Sim();
    return sim.parent != nullptr && window != nullptr ? sim.parent(window) : nullptr;
}

void SetWindowUserData(Window window, void* data) {
    if (Sim().setUserData != nullptr) Sim().setUserData(window, data);
}

void* WindowUserData(Window window) { return Sim().userData != nullptr ? Sim().userData(window) : nullptr; }

SWindowRect ClientRect(Window window) {
    if (Sim().clientRect == nullptr) return {};
    const SSimRect rect = Sim().clientRect(window);
    return SWindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

void PlaceWindow(Window window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (Sim().setPos != nullptr) Sim().setPos(window, x, y, width, height);
}

void ShowWindowNormal(Window window) {
    if (Sim().show != nullptr) Sim().show(window);
}

void UpdateWindow(Window window) {
    if (Sim().update != nullptr) Sim().update(window);
}

void InvalidateWindow(Window window) {
    if (Sim().invalidate != nullptr) Sim().invalidate(window);
}

bool EditorWindowsAvailable() { return Sim().nativeWindows != nullptr && Sim().nativeWindows() != 0; }

void* EditorHandle(Window window) {
    if (Sim().nativeWindow == nullptr || window == nullptr) return nullptr;
    return reinterpret_cast<void*>(Sim().nativeWindow(window));
}

}  // namespace os
