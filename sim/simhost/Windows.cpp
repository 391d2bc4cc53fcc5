// The recording window system: classes per (module, name), windows as plain records, every call
// logged. One mutex guards it all; class procedures are called without it, so that they may call
// back in (a close handler destroys its own window).
//
// Window handles are addresses of nothing: a counter in steps of 16 from 0x10000, never used
// twice, so that a destroyed window's handle never names a later window. Natively, with an X
// display, each record is also backed by a real X window (Windows_x11.cpp), which follows the
// record's parent, place, visibility and life; the record stays what is read.
#include "Windows.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "State.h"

namespace simhost::windows {

namespace {

// A registered class. Its window count goes up in simwin_create_window and down in DestroyLocked,
// and a class with live windows cannot be unregistered.
struct SClass {
    SimWindowProc proc = nullptr;
    int32_t windows = 0;  // live windows of the class
};

// One window as recorded. The procedure is copied from the class at creation, so Deliver needs no
// class lookup; it stays null for host windows, which get only the default handling.
struct SWindow {
    void* module = nullptr;  // of the class; null for the stand-in's own host windows
    std::string className;
    std::string title;
    void* parent = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
    bool invalid = false;
    void* userData = nullptr;
    SimWindowProc proc = nullptr;
    uint64_t native = 0;  // the X window behind the record (0: none)
};

using ClassKey = std::pair<void*, std::string>;

// The whole shared state. Functions that take a SRecording& expect its mutex to be held already;
// the entry points lock it themselves, and since std::mutex is not recursive they must not be
// called with it held.
struct SRecording {
    std::mutex mutex;
    std::map<ClassKey, SClass> classes;
    // By handle: handles grow, so this is creation order too.
    std::map<void*, SWindow> windows;
    std::vector<std::string> log;
    uintptr_t nextHandle = 0x10000;
    // Ports are numbered apart from windows and kept in their own map. Destroying a window leaves
    // its port entry in place until ForgetHostPort or Reset removes it.
    std::map<GrafPtr, void*> ports;
    uintptr_t nextPort = 0x7000;
    struct SMessageBox {
        std::string text, caption;
        bool okOnly = false;
    };
    std::vector<SMessageBox> messageBoxes;
};

SRecording& Rec() {
    // Never destroyed: modules may call in during exit.
    static SRecording* recording = new SRecording();
    return *recording;
}

constexpr const char* kHostClassName = "SimHostWindowClass";

// The pointer stays good while other windows are added, as std::map does not move its nodes, but
// it dangles once this window is erased. Do not keep it past the lock.
SWindow* Find(SRecording& r, void* window) {
    const auto it = r.windows.find(window);
    return it == r.windows.end() ? nullptr : &it->second;
}

void* NewHandle(SRecording& r) {
    void* handle = reinterpret_cast<void*>(r.nextHandle);
    r.nextHandle += 16;
    return handle;
}

// Each number gets a space in front, so {3, 4} becomes " 3 4" and can be appended directly to a
// word in a log line.
std::string Numbers(std::initializer_list<int32_t> values) {
    std::string text;
    for (int32_t value : values) {
        text += ' ';
        text += std::to_string(value);
    }
    return text;
}

// Destroys the window and everything below it (mutex held); false for an unknown window.
bool DestroyLocked(SRecording& r, void* window) {
    if (Find(r, window) == nullptr) return false;
    // The list grows while it is walked: each window found adds its own children later, until no
    // deeper level is left. Indexing is needed because push_back may move the storage and break
    // iterators.
    std::vector<void*> doomed{window};
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const auto& [handle, record] : r.windows)
            if (record.parent == doomed[i]) doomed.push_back(handle);
    // X destroys the windows inside with it.
    native::Destroy(Find(r, window)->native);
    for (void* handle : doomed) {
        const auto it = r.windows.find(handle);
        // Host windows have a null module, which simwin_register_class refuses, so no class is
        // found for them and no count changes.
        const auto cls = r.classes.find(ClassKey(it->second.module, it->second.className));
        if (cls != r.classes.end()) --cls->second.windows;
        r.windows.erase(it);
    }
    // One line is logged for the call, however many windows went with it.
    r.log.push_back("destroy");
    return true;
}

const char* MessageName(int32_t message) {
    switch (message) {
        case SIMWIN_MSG_CLOSE: return "close";
        case SIMWIN_MSG_PAINT: return "paint";
        case SIMWIN_MSG_LBUTTONDOWN: return "lbuttondown";
        default: return "other";
    }
}

// Passes a message through in three steps: copy what the call needs under the lock, run the
// procedure unlocked, then lock again for the default handling.
void Deliver(void* window, int32_t message) {
    SRecording& r = Rec();
    SimWindowProc proc;
    void* userData;
    {
        // The guard must end with this block. A procedure that calls back into any simwin function
        // would otherwise block on the mutex its own thread holds.
        std::lock_guard<std::mutex> guard(r.mutex);
        SWindow* w = Find(r, window);
        if (w == nullptr) return;
        proc = w->proc;
        userData = w->userData;
        r.log.push_back(std::string("message ") + MessageName(message));
    }
    if (proc != nullptr) proc(window, userData, message);
    // The system's default handling, on whatever is left of the window.
    std::lock_guard<std::mutex> guard(r.mutex);
    // The window has to be looked up again, since the procedure may have destroyed it and the
    // earlier pointer would dangle. If a close handler destroys its own window, nothing is found
    // here and "destroy" is logged once, not twice.
    SWindow* w = Find(r, window);
    if (w == nullptr) return;
    if (message == SIMWIN_MSG_CLOSE)
        DestroyLocked(r, window);
    else if (message == SIMWIN_MSG_PAINT)
        w->invalid = false;
}

}  // namespace

void* CreateTopLevel(const char* title, int32_t width, int32_t height) {
    // Zero sizes are accepted; only a null title or a negative size is refused, before a handle is
    // used up.
    if (title == nullptr || width < 0 || height < 0) return nullptr;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    void* handle = NewHandle(r);
    SWindow& w = r.windows[handle];
    w.className = kHostClassName;
    w.title = title;
    w.width = width;
    w.height = height;
    w.native = native::Create(0, w.title, 0, 0, width, height, true);
    r.log.push_back("host " + w.title + Numbers({width, height}));
    return handle;
}

int32_t ChildCount(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Counts direct children only, not windows deeper down. A null window matches every record
    // without a parent.
    return int32_t(std::count_if(r.windows.begin(), r.windows.end(),
                                 [&](const auto& entry) { return entry.second.parent == window; }));
}

void* Child(void* window, int32_t index) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The index counts down only at matching records, because && skips the decrement for the
    // others. With index 1 the first child lowers it to 0 and the second is returned, so the order
    // is that of creation.
    for (const auto& [handle, record] : r.windows)
        if (record.parent == window && index-- == 0) return handle;
    return nullptr;
}

SimWindowRect RectInParent(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    if (w == nullptr) return SimWindowRect{0, 0, 0, 0};
    // Place and size become edges: x = 10 and width = 30 give left 10 and right 40.
    return SimWindowRect{w->x, w->y, w->x + w->width, w->y + w->height};
}

bool Visible(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    if (w == nullptr) return false;
    // A window counts as visible only if every ancestor is too, so the walk goes up the parent
    // links and stops at the first hidden record.
    for (; w != nullptr; w = w->parent != nullptr ? Find(r, w->parent) : nullptr)
        if (!w->visible) return false;
    return true;
}

bool Exists(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    return Find(r, window) != nullptr;
}

bool ClassRegistered(void* module, const char* name) {
    if (name == nullptr) return false;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.classes.count(ClassKey(module, name)) != 0;
}

bool Title(void* window, std::string* title) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    // On false the caller's string is left untouched.
    if (w == nullptr) return false;
    *title = w->title;
    return true;
}

void DeliverPendingPaints() {
    // Handles are collected first and painted afterwards, because Deliver takes the lock itself
    // and a procedure may change the window map. A window destroyed by an earlier paint is skipped
    // inside Deliver, and one newly invalidated during the pass, if not yet collected, waits for
    // the next call.
    std::vector<void*> pending;
    {
        SRecording& r = Rec();
        std::lock_guard<std::mutex> guard(r.mutex);
        for (const auto& [handle, record] : r.windows)
            if (record.invalid) pending.push_back(handle);
    }
    for (void* window : pending) Deliver(window, SIMWIN_MSG_PAINT);
    std::lock_guard<std::mutex> guard(Rec().mutex);
    native::DiscardEvents();
}

int32_t SaveNativePicture(void* window, const char* path) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    // An unknown handle and a record without an X window give the same error.
    if (w == nullptr || w->native == 0) return SIM_ERR_PARAM;
    return native::SavePng(w->native, path);
}

GrafPtr NewHostPort(void* window) {
    // Only null is refused; the window is not looked up, and each call makes a new port even for a
    // window that already has one.
    if (window == nullptr) return nullptr;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto* port = reinterpret_cast<GrafPtr>(r.nextPort);
    r.nextPort += 16;
    r.ports[port] = window;
    return port;
}

void* HostPortWindow(GrafPtr port) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.ports.find(port);
    return it == r.ports.end() ? nullptr : it->second;
}

// Returns the window the port belonged to, so the caller can still act on it after the entry is
// gone. A second call for the same port returns null.
void* ForgetHostPort(GrafPtr port) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.ports.find(port);
    if (it == r.ports.end()) return nullptr;
    void* window = it->second;
    r.ports.erase(it);
    return window;
}

void RecordMessageBox(std::string text, std::string caption, bool okOnly) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.messageBoxes.push_back({std::move(text), std::move(caption), okOnly});
}

void Reset() {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Only windows at the top of a tree are destroyed here, since X takes the inner ones with
    // them. This must run before the records are cleared, as they hold the X window numbers.
    for (const auto& [handle, record] : r.windows)
        if (record.parent == nullptr || Find(r, record.parent) == nullptr) native::Destroy(record.native);
    // Undoes an earlier sim_window_system_use_display(0), so that each reset starts with the
    // display allowed.
    native::UseDisplay(true);
    r.classes.clear();
    // The records go without a "destroy" line or a message to any procedure. The handle and port
    // counters are deliberately absent from this list: they run on, so a handle kept from before
    // the reset matches no later window.
    r.windows.clear();
    r.log.clear();
    r.ports.clear();
    r.messageBoxes.clear();
}

void ForgetLog() {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Windows, classes and recorded message boxes stay; only the line numbering starts again at 0.
    r.log.clear();
}

namespace {

// The box's field by index, or null out of range (under the lock).
const std::string* MessageBoxField(int32_t index, bool caption) {
    SRecording& r = Rec();
    if (index < 0 || size_t(index) >= r.messageBoxes.size()) return nullptr;
    // The pointer leads into the vector, which a later RecordMessageBox may reallocate, so callers
    // copy the text out before they release the lock.
    return caption ? &r.messageBoxes[size_t(index)].caption : &r.messageBoxes[size_t(index)].text;
}

}  // namespace

}  // namespace simhost::windows

using namespace simhost::windows;
using simhost::CopyOut;

extern "C" {

int32_t simwin_register_class(void* module, const char* name, SimWindowProc proc) {
    if (module == nullptr || name == nullptr || proc == nullptr) return 0;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // emplace leaves an existing entry alone, so registering the same name twice for one module
    // returns 0 and keeps the first procedure. The same name under another module is a separate
    // class.
    if (!r.classes.emplace(ClassKey(module, name), SClass{proc, 0}).second) return 0;
    r.log.push_back(std::string("register ") + name);
    return 1;
}

int32_t simwin_unregister_class(void* module, const char* name) {
    if (name == nullptr) return 0;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.classes.find(ClassKey(module, name));
    // Live windows find their class again by key when they are destroyed, so the class has to
    // outlast them for its count to be kept.
    if (it == r.classes.end() || it->second.windows > 0) return 0;
    r.classes.erase(it);
    r.log.push_back(std::string("unregister ") + name);
    return 1;
}

void* simwin_create_window(void* module, const char* className, const char* title, void* parent, int32_t x,
                           int32_t y, int32_t width, int32_t height) {
    if (className == nullptr) return nullptr;
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto cls = r.classes.find(ClassKey(module, className));
    // The class and the parent are both checked before a handle is drawn or a record made, so a
    // refused call leaves no trace, not even a log line.
    if (cls == r.classes.end()) return nullptr;
    std::string parentName = "desktop";
    uint64_t parentNative = 0;
    if (parent != nullptr) {
        const SWindow* p = Find(r, parent);
        if (p == nullptr) return nullptr;
        parentName = p->title;
        parentNative = p->native;
    }
    // The class iterator found above remains usable to the end, since the lock is held throughout
    // and adding to the windows map does not touch the classes.
    void* handle = NewHandle(r);
    SWindow& w = r.windows[handle];
    w.module = module;
    w.className = className;
    w.title = title != nullptr ? title : "";
    w.parent = parent;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    w.proc = cls->second.proc;
    // A record without an X window has children without one.
    if (parent == nullptr || parentNative != 0)
        w.native = native::Create(parentNative, w.title, x, y, width, height, w.visible);
    ++cls->second.windows;
    // The parent appears by its title, or as "desktop" without one. A window "OK" at 10, 20 sized
    // 80 by 24 inside "Main" logs "create OK 10 20 80 24 parent=Main".
    r.log.push_back("create " + w.title + Numbers({x, y, width, height}) + " parent=" + parentName);
    return handle;
}

int32_t simwin_destroy_window(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    return DestroyLocked(r, window) ? 1 : 0;
}

void* simwin_parent(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    return w != nullptr ? w->parent : nullptr;
}

void simwin_set_user_data(void* window, void* data) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // An unknown window is ignored without a sign to the caller; the stored pointer is only handed
    // back, here and to the procedure, and never freed.
    if (SWindow* w = Find(r, window)) w->userData = data;
}

void* simwin_user_data(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    return w != nullptr ? w->userData : nullptr;
}

SimWindowRect simwin_client_rect(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    if (w == nullptr) return SimWindowRect{0, 0, 0, 0};
    // The recorded size has no frame, so the client area is the whole window with its corner at 0,
    // 0.
    return SimWindowRect{0, 0, w->width, w->height};
}

void simwin_set_pos(void* window, int32_t x, int32_t y, int32_t width, int32_t height) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    SWindow* w = Find(r, window);
    if (w == nullptr) return;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    // The record is changed first and the X window follows it; nothing is read back from X, so
    // later queries return exactly these numbers.
    native::Place(w->native, x, y, width, height);
    r.log.push_back("setpos" + Numbers({x, y, width, height}));
}

void simwin_show(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    SWindow* w = Find(r, window);
    if (w == nullptr) return;
    w->visible = true;
    native::Show(w->native);
    r.log.push_back("show");
}

void simwin_update(void* window) {
    bool pending = false;
    {
        SRecording& r = Rec();
        std::lock_guard<std::mutex> guard(r.mutex);
        SWindow* w = Find(r, window);
        if (w == nullptr) return;
        // The mark is read under the lock, but the paint is sent after the block, because Deliver
        // locks the mutex itself. The "update" line is logged even when nothing is pending, and it
        // comes before "message paint".
        pending = w->invalid;
        r.log.push_back("update");
    }
    if (pending) Deliver(window, SIMWIN_MSG_PAINT);
}

void simwin_invalidate(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    SWindow* w = Find(r, window);
    if (w == nullptr) return;
    // This only sets a mark and sends nothing. Several calls before the next paint log several
    // lines but lead to a single paint message from simwin_update or DeliverPendingPaints.
    w->invalid = true;
    r.log.push_back("invalidate");
}

// The message is handled before the call returns. Numbers without a name are still passed to the
// procedure, are logged as "other" and have no default handling.
void simwin_send_message(void* window, int32_t message) { Deliver(window, message); }

int32_t simwin_class_name(void* window, void** module, char* buf, int32_t cap) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    // The module is written even for an unknown window, as null, so the caller never reads a stale
    // value.
    if (module != nullptr) *module = w != nullptr ? w->module : nullptr;
    // The result is one less than for an empty text, which lets the caller tell an unknown window
    // from an empty name. The other text getters below use the same rule.
    if (w == nullptr) return CopyOut("", buf, cap) - 1;
    return CopyOut(w->className, buf, cap);
}

uintptr_t simwin_native_window(void* window) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    const SWindow* w = Find(r, window);
    // Zero means either an unknown window or a record without an X window.
    return w != nullptr ? uintptr_t(w->native) : 0;
}

int32_t simwin_native_windows(void) {
    std::lock_guard<std::mutex> guard(Rec().mutex);
    return native::Available() ? 1 : 0;
}

void sim_window_system_use_display(int32_t use) {
    std::lock_guard<std::mutex> guard(Rec().mutex);
    native::UseDisplay(use != 0);
}

int32_t simwin_log_count(void) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    return int32_t(r.log.size());
}

int32_t simwin_message_box(const char* text, const char* caption, uint32_t buttons) {
    // Only the low four bits of buttons decide whether the box is marked as OK-only, so 0x30
    // counts as such and 0x34 does not. Null texts are stored as empty ones. The lock is taken
    // inside RecordMessageBox and must not be held here.
    RecordMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", (buttons & 0xF) == 0);
    // No box is shown and nothing waits: the answer is 1 whatever buttons were asked for.
    return 1;
}

int32_t sim_message_box_count(void) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    return int32_t(r.messageBoxes.size());
}

int32_t sim_message_box_text(int32_t index, char* buf, int32_t cap) {
    std::lock_guard<std::mutex> guard(Rec().mutex);
    const std::string* text = MessageBoxField(index, false);
    return text != nullptr ? CopyOut(*text, buf, cap) : CopyOut("", buf, cap) - 1;
}

int32_t sim_message_box_caption(int32_t index, char* buf, int32_t cap) {
    std::lock_guard<std::mutex> guard(Rec().mutex);
    const std::string* caption = MessageBoxField(index, true);
    return caption != nullptr ? CopyOut(*caption, buf, cap) : CopyOut("", buf, cap) - 1;
}

int32_t sim_message_box_ok_only(int32_t index) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // An index out of range gives -1, apart from the 0 and 1 of a real answer.
    if (index < 0 || size_t(index) >= r.messageBoxes.size()) return -1;
    return r.messageBoxes[size_t(index)].okOnly ? 1 : 0;
}

int32_t simwin_log_line(int32_t index, char* buf, int32_t cap) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Indices count from the last Reset or ForgetLog, so one taken before either of them may now
    // name another line or none.
    if (index < 0 || size_t(index) >= r.log.size()) return CopyOut("", buf, cap) - 1;
    return CopyOut(r.log[size_t(index)], buf, cap);
}

int32_t simwin_window_count(void) {
    SRecording& r = Rec();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Counts windows at every depth, host windows and hidden ones included.
    return int32_t(r.windows.size());
}

}  // extern "C"
