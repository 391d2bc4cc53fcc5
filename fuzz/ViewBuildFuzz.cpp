// Fuzz target for the views built from an item list: the input's item-list bytes become 'DITL'
// 128 of a resource file that is made current, and a dialog view (of 'DLOG' 128 around it) or an
// item-list view is opened from it, attached to a port or not, drawn, clicked with a short mouse
// script, sent Tab, digits and Return, detached and destroyed. CORBError is an expected outcome;
// a crash, a sanitizer report, a hang, a misuse of the host, or anything the tree leaves behind
// (handles, regions, controls, edit records, menus, pop-up windows, the picture cache, the shared
// patterns) is a finding.
//
// Input: a flags byte (see below), the click's h and v (port coordinates), the drag's dh and dv
// (signed), then the item list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/CORBError.h"
#include "framework/views/CustomView.h"
#include "framework/views/ItemList.h"
#include "framework/views/ItemListView.h"
#include "framework/views/PictureView.h"
#include "resfork/ResFork.h"
#include "simhost/SimHost.h"
#include "simhost/SimToolbox.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

constexpr uint8_t kDialog = 0x01;      // a dialog view of 'DLOG' 128, else an item-list view
constexpr uint8_t kAttach = 0x02;      // attached to the port while drawn and clicked
constexpr uint8_t kActivate = 0x04;    // activated before the click (the click may move the focus)
constexpr uint8_t kOption = 0x08;      // the click holds the option key
constexpr uint8_t kDrag = 0x10;        // the button stays down over a move by (dh, dv)
constexpr uint8_t kPopupFirst = 0x20;  // pop-up menus answer their first item, else follow the mouse
constexpr size_t kHeaderSize = 5;
constexpr int16_t kPortWidth = 240;
constexpr int16_t kPortHeight = 160;

void Put16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
}

resfork::Resource MakeResource(uint32_t type, int16_t id, std::vector<uint8_t> data) {
    resfork::Resource res;
    res.type = type;
    res.id = id;
    res.data = std::move(data);
    return res;
}

std::vector<uint8_t> DialogBytes(int16_t bottom, int16_t right, int16_t itemList) {
    std::vector<uint8_t> out;
    for (int16_t v : {int16_t(0), int16_t(0), bottom, right}) Put16(out, v);
    Put16(out, 4);                        // window kind
    out.insert(out.end(), {1, 0, 0, 0});  // visible, pad, close box, pad
    out.insert(out.end(), {0, 0, 0, 0});  // reference
    Put16(out, itemList);
    out.insert(out.end(), {4, 'F', 'u', 'z', 'z'});
    return out;
}

std::vector<uint8_t> OneItemList(uint8_t flags, int16_t top, int16_t left, int16_t bottom, int16_t right,
                                 const std::string& text) {
    std::vector<uint8_t> out;
    Put16(out, 0);
    out.insert(out.end(), {0, 0, 0, 0});
    for (int16_t v : {top, left, bottom, right}) Put16(out, v);
    out.push_back(flags);
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    if (text.size() % 2 != 0) out.push_back(0);
    return out;
}

// What every input's resource file holds besides 'DITL' 128: its dialog, a pop-up panel (dialog
// 140 with a dial 'Pdia'), a picture, an icon, a toolbox control, the patterns and a string list.
const std::vector<resfork::Resource>& FixedResources() {
    static const std::vector<resfork::Resource> resources = [] {
        std::vector<resfork::Resource> r;
        r.push_back(MakeResource(kDialogType, 128, DialogBytes(kPortHeight, kPortWidth, 128)));
        r.push_back(MakeResource(kDialogType, 140, DialogBytes(60, 100, 140)));
        r.push_back(MakeResource(views::kItemListType, 140,
                                 OneItemList(views::kControlItem, 10, 10, 50, 90, "! Dial ( ('Pdia') (cyclical) )")));
        std::vector<uint8_t> picture = {'S', 'P', 'I', 'C'};
        for (int16_t v : {0, 0, 20, 20, }) Put16(picture, v);
        picture.push_back(0x11);
        for (int16_t v : {2, 2, 18, 18}) Put16(picture, v);
        picture.push_back(0x00);
        r.push_back(MakeResource(FourCC("PICT"), 200, picture));
        r.push_back(MakeResource(FourCC("ICON"), 128, std::vector<uint8_t>(128, 0xA5)));
        std::vector<uint8_t> control;
        for (int16_t v : {0, 0, 20, 60, 1}) Put16(control, v);  // rectangle, value
        control.insert(control.end(), {1, 0});                  // visible, pad
        for (int16_t v : {10, 0, 0}) Put16(control, v);        // maximum, minimum, kind
        control.insert(control.end(), {0, 0, 0, 0, 3, 'C', 't', 'l'});
        r.push_back(MakeResource(FourCC("CNTL"), 128, control));
        for (int16_t id : {1000, 1001, 1002})
            r.push_back(MakeResource(kPatternType, id, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, uint8_t(id)}));
        std::vector<uint8_t> strings(2);
        const uint16_t count = 2;  // machine order
        std::memcpy(strings.data(), &count, 2);
        for (const char* s : {"Gain", "A longer string from the list"}) {
            strings.push_back(uint8_t(std::strlen(s)));
            strings.insert(strings.end(), s, s + std::strlen(s));
        }
        r.push_back(MakeResource(FourCC("STR#"), 128, strings));
        return r;
    }();
    return resources;
}

// Where the resource file goes: memory-backed where the system has such a folder (every input
// rewrites the file, which on a disk costs more than the views do), else the temporary folder.
std::filesystem::path FileFolder() {
    std::error_code ec;
#ifndef _WIN32
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
#endif
    return std::filesystem::temp_directory_path(ec);
}

// The resource file of this process's inputs, removed when the process ends.
struct STempFile {
    std::string path = (FileFolder() / ("viewbuild-fuzz-" + std::to_string(getpid()) + ".rsr")).string();
    ~STempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::string& FilePath() {
    static const STempFile file;
    return file.path;
}

bool WriteFile(const uint8_t* list, size_t size) {
    std::vector<resfork::Resource> resources = FixedResources();
    resources.push_back(MakeResource(views::kItemListType, 128, std::vector<uint8_t>(list, list + size)));
    std::vector<uint8_t> bytes;
    if (resfork::Write(resources, bytes) != resfork::Error::None) return false;
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

ResFileRef OpenFile() {
    const std::string& path = FilePath();
    if (path.size() > 255) return kNoResFile;
    Str255 name = {};
    name[0] = uint8_t(path.size());
    std::memcpy(name + 1, path.data(), path.size());
    SHostFileSpec spec{};
    if (CorvMakeFileSpec(name, &spec) != 0) return kNoResFile;
    return CorvOpenResFileReadOnly(&spec);
}

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "viewbuild_fuzz: %s\n", what);
    const int32_t misuses = sim_misuse_count();
    for (int32_t i = 0; i < misuses; ++i) {
        char text[256] = {};
        sim_misuse_text(i, text, sizeof text);
        std::fprintf(stderr, "  host misuse: %s\n", text);
    }
    __builtin_trap();
}

EventRecord Event(int16_t what, uint32_t message, Point where, uint16_t modifiers) {
    EventRecord event{};
    event.what = what;
    event.message = message;
    event.where = where;
    event.modifiers = modifiers;
    return event;
}

// Builds, draws, clicks and types into the view; CORBError passes out, the tree is gone either way.
void Exercise(uint8_t flags, Point click, int8_t dh, int8_t dv, GrafPtr port) {
    std::unique_ptr<CItemListView> root;
    if (flags & kDialog) {
        auto* dialog = new CDialogView;
        dialog->SetDialogID(128);
        root.reset(dialog);
    } else {
        root.reset(new CItemListView);
        root->SetFrame({0, 0, kPortHeight, kPortWidth});
        root->SetItemListID(128);
    }
    root->Open();
    if (flags & kAttach) root->SetPort(port);
    if (flags & kActivate) root->Activate();
    root->RedrawNow(nullptr);

    const uint16_t modifiers = (flags & kOption) ? kOptionModifier : 0;
    const Point end{int16_t(click.v + dv), int16_t(click.h + dh)};
    std::vector<SimMouseStep> script;
    if (flags & kDrag) {
        script = {{click.h, click.v, 1, modifiers}, {end.h, end.v, 1, modifiers}, {end.h, end.v, 0, modifiers}};
    } else {
        script = {{click.h, click.v, 1, modifiers}, {click.h, click.v, 0, modifiers}};
    }
    sim_mouse_script(script.data(), int32_t(script.size()));
    sim_popup_menu_answer((flags & kPopupFirst) ? 1 : -1);
    root->MouseDown(Event(1, 0, click, modifiers));

    for (char key : {'\t', '4', '\t', '2', '\r'}) root->KeyDown(Event(3, uint8_t(key), click, 0));
    root->RedrawNow(nullptr);
    root->Deactivate();
    root->SetPort(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;

    sim_reset();
    if (!WriteFile(data + kHeaderSize, size - kHeaderSize)) return 0;
    const ResFileRef file = OpenFile();
    if (file == kNoResFile) Finding("cannot open the resource file");
    GrafPtr port = sim_port_new(kPortWidth, kPortHeight);
    if (port == nullptr) Finding("cannot make a port");

    const uint8_t flags = data[0];
    const Point click{int16_t(data[2] % kPortHeight), int16_t(data[1])};
    try {
        Exercise(flags, click, int8_t(data[3]), int8_t(data[4]), port);
    } catch (const CORBError& e) {
        if (e.Code() != err::kMissing && e.Code() != err::kMalformed) Finding("an unexpected error code");
    }

    if (CCachedPictureManager::Existing() != nullptr) Finding("the picture cache outlived its views");
    if (CCustomView::PatternUsers() != 0) Finding("pattern users left");
    if (sim_toolbox_live_count() != 0) Finding("toolbox objects left");
    if (sim_handles_live() != 0) Finding("handles left");
    CorvCloseResFile(file);
    if (sim_resource_handles_live() != 0) Finding("resource handles left");
    sim_port_dispose(port);
    if (sim_misuse_count() != 0) Finding("the host was misused");
    sim_reset();  // nothing of this input stays allocated into the next
    return 0;
}
