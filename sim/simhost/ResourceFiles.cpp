// File specifications, resource files and their one-level resource getters, and the module's own
// resource file opened by path.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "State.h"

namespace simhost {
namespace {

// Reads resource files from disk into a stack kept in the shared state and answers lookups from
// the current file alone. LoadFile parses the bytes, MakeFile wraps the resources, and Push gives
// the file a reference and makes it current; handles are made only when a getter first asks for a
// resource. Module files share that stack but are opened and closed by path, with a count of
// opens, and their component records go through the module's callback before the file is pushed.
// The state mutex guards the stack, but is released while files are read and callbacks run, so a
// module open looks for its path again afterwards.
constexpr uint32_t kThng = FourCC("thng");
constexpr uint32_t kCfrg = FourCC("cfrg");
// Bytes of the fields the module's byte-order callback turns in each kind of record.
constexpr size_t kThngFlippedSize = 44;
constexpr size_t kCfrgFlippedSize = 36;
// 67,108,864 bytes. A file of just this size is still read; a larger one is refused before a
// buffer is made for it.
constexpr long kMaxResourceFileSize = 64L << 20;

// The first byte is the length, 0 to 255, and no terminator is needed: the bytes 3, a, b, c give
// "abc".
std::string FromPascal(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Reads and parses a resource file; 0 or an error code.
OSErr LoadFile(const std::string& path, std::vector<resfork::Resource>& out) {
    // The error code form keeps the check from throwing; a path that can't be examined counts as
    // not found.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return SIM_ERR_FILE_NOT_FOUND;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return SIM_ERR_FILE_NOT_FOUND;
    std::vector<uint8_t> bytes;
    // Stays -1 when the seek fails, so the range check below refuses the file.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    bool ok = size >= 0 && size <= kMaxResourceFileSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) return SIM_ERR_BAD_RESOURCE_FILE;
    return resfork::Read(bytes.data(), bytes.size(), out) == resfork::Error::None ? 0 : SIM_ERR_BAD_RESOURCE_FILE;
}

// The resources of a file live in a resource-fork file beside it, named like the file with ".rsr"
// appended; a path that names a resource-fork file itself is taken as it is.
std::string ResourceForkPath(const std::string& path) {
    std::error_code ec;
    // "Tool" leads to "Tool.rsr" when that file exists, even if "Tool" itself does not. Otherwise
    // the path comes back unchanged and LoadFile reports it if it is missing.
    const std::string fork = path + ".rsr";
    return std::filesystem::is_regular_file(std::filesystem::path(fork), ec) ? fork : path;
}

// Takes the resources over from the caller's vector and leaves each handle null. The file has no
// usable reference until Push gives it one.
std::unique_ptr<ResFile> MakeFile(const std::string& path, std::vector<resfork::Resource>&& resources) {
    auto file = std::make_unique<ResFile>();
    file->path = path;
    for (auto& res : resources) file->resources.push_back(OpenResource{std::move(res), nullptr});
    return file;
}

// Hands out 1 to 32767 in a circle, going on from the last one given, so a reference just closed
// isn't reused at once. After 32767 comes 1, and the number of tries covers each value once.
ResFileRef NextRef(State& s) {
    for (int tries = 0; tries < 32767; ++tries) {
        s.lastResFileRef = ResFileRef(s.lastResFileRef >= 32767 ? 1 : s.lastResFileRef + 1);
        bool used = false;
        for (const auto& f : s.resFiles) used = used || f->ref == s.lastResFileRef;
        if (!used) return s.lastResFileRef;
    }
    return kNoResFile;
}

// Adds an opened file to the stack and makes it current; its reference, or -1 when every
// reference is taken.
ResFileRef Push(State& s, std::unique_ptr<ResFile> file) {
    file->ref = NextRef(s);
    // The file is destroyed on return, and the stack and the current file stay as they were.
    if (file->ref == kNoResFile) return kNoResFile;
    const ResFileRef ref = file->ref;
    s.resFiles.push_back(std::move(file));
    s.currentResFile = ref;
    return ref;
}

ResFile* FindFile(State& s, ResFileRef ref) {
    for (auto& f : s.resFiles)
        if (f->ref == ref) return f.get();
    return nullptr;
}

// Searches from the newest file back; a null path takes the module file opened last. Paths are
// compared as text, so two spellings of one file count as two files.
ResFile* FindModuleFile(State& s, const char* path) {
    for (auto it = s.resFiles.rbegin(); it != s.resFiles.rend(); ++it)
        if ((*it)->module && (path == nullptr || (*it)->path == path)) return it->get();
    return nullptr;
}

// Frees the handles the file gave out and then destroys the file, so neither the pointer nor those
// handles may be used afterwards.
void RemoveFile(State& s, ResFile* file) {
    for (auto& res : file->resources)
        if (res.handle != nullptr) FreeHandleLocked(s, res.handle);
    // Copied first, because the erase below destroys the file.
    const ResFileRef ref = file->ref;
    for (auto it = s.resFiles.begin(); it != s.resFiles.end(); ++it)
        if (it->get() == file) {
            s.resFiles.erase(it);
            break;
        }
    // Closing the current file makes the last one on the stack current; closing another changes
    // nothing. With 1, 2 and 3 open and 3 current, closing 3 selects 2.
    if (s.currentResFile == ref) s.currentResFile = s.resFiles.empty() ? kNoResFile : s.resFiles.back()->ref;
}

ResFile* Current(State& s) { return FindFile(s, s.currentResFile); }

// Resource names compare without regard to the case of ASCII letters.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, so "Main" equals "MAIN", while any other byte must match
        // exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Repeated requests give the same handle until it is released. The file's reference is stored as
// the owner, which is how FindResource gets from a handle back to its file.
Handle HandleOf(State& s, ResFile& file, OpenResource& res) {
    if (res.handle == nullptr)
        res.handle = NewHandleLocked(s, res.resource.data.data(), res.resource.data.size(), file.ref);
    return res.handle;
}

// The open resource behind a resource handle, or null.
OpenResource* FindResource(State& s, Handle h, ResFile** fileOut = nullptr) {
    // The handle is only looked up, not followed, so a stale or foreign value gives null. A handle
    // with no owning file isn't a resource handle.
    const auto it = s.handles.find(h);
    if (it == s.handles.end() || it->second.owner == kNoResFile) return nullptr;
    ResFile* file = FindFile(s, it->second.owner);
    if (file == nullptr) return nullptr;
    for (auto& res : file->resources)
        if (res.handle == h) {
            if (fileOut != nullptr) *fileOut = file;
            return &res;
        }
    return nullptr;
}

}  // namespace

// Needs the handle table intact, because RemoveFile frees handles through it. The caller holds the
// state mutex, except while the state is first built. The next reference given is 1 again.
void ResetResources(State& s) {
    while (!s.resFiles.empty()) RemoveFile(s, s.resFiles.back().get());
    s.currentResFile = kNoResFile;
    s.lastResFileRef = 0;
    s.resFileOpenFails = false;
    s.resFileOpens = 0;
    s.moduleResult = 0;
    s.moduleOpenCalls = 0;
    s.moduleCloseCalls = 0;
    s.moduleLastPath.clear();
    s.flipCalls = 0;
    s.flipHandled = 0;
}

}  // namespace simhost

using namespace simhost;

extern "C" {

// Settings and inspection.

void sim_resfile_set_open_fails(int32_t fails) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Affects only opens by file specification; module opens are failed through
    // sim_modres_set_result.
    s.resFileOpenFails = fails != 0;
}

int32_t sim_resfile_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.resFiles.size());
}

// Index 0 is the file lowest on the stack, and module files are included. Returns 1 when the info
// was filled and 0 for a null info or an index out of range.
int32_t sim_resfile_info(int32_t index, SimResFileInfo* info) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (info == nullptr || index < 0 || size_t(index) >= s.resFiles.size()) return 0;
    const ResFile& f = *s.resFiles[size_t(index)];
    *info = SimResFileInfo{};
    info->ref = f.ref;
    info->module = f.module ? 1 : 0;
    info->resources = int32_t(f.resources.size());
    CopyOut(f.path, info->path, int32_t(sizeof info->path));
    return 1;
}

int32_t sim_resfile_opens(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Counts only opens by specification that gave a reference; module opens have a count of their
    // own.
    return s.resFileOpens;
}

void sim_modres_set_result(int32_t code) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // A nonzero code makes later module opens return it without reading a file, though the call
    // and its path are still recorded; 0 lets them through again.
    s.moduleResult = code;
}

int32_t sim_modres_open_calls(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Counts failed calls as well.
    return s.moduleOpenCalls;
}

int32_t sim_modres_close_calls(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.moduleCloseCalls;
}

int32_t sim_modres_open_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    // A file opened twice by path is one entry here and counts once.
    for (const auto& f : s.resFiles) n += f->module ? 1 : 0;
    return n;
}

// Returns the whole length of the path, which may exceed what fits in the buffer, or -1 with an
// emptied buffer when there is no such module file.
int32_t sim_modres_path(int32_t index, char* buffer, int32_t cap) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t i = 0;
    // The index moves only on module files: with a module file, a plain file and a second module
    // file open, index 1 is the second module file.
    for (const auto& f : s.resFiles)
        if (f->module && i++ == index) return CopyOut(f->path, buffer, cap);
    CopyOut("", buffer, cap);
    return -1;
}

int32_t sim_modres_last_path(char* buffer, int32_t cap) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The path of the last open call, even one that failed; a null path is kept as empty text.
    return CopyOut(s.moduleLastPath, buffer, cap);
}

int32_t sim_modres_flip_calls(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Includes calls made for a copy that was dropped because another thread had opened the same
    // path first.
    return s.flipCalls;
}

int32_t sim_modres_flip_handled(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.flipHandled;
}

// The index starts at 1 and counts resources of the type only. Returns the full data size, so 100
// bytes with a cap of 40 copy 40 and return 100; -1 means no such file or resource.
int32_t sim_modres_resource(const char* path, uint32_t type, int32_t index, void* buffer, int32_t cap) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResFile* file = FindModuleFile(s, path);
    if (file == nullptr) return -1;
    int32_t i = 0;
    for (const auto& res : file->resources) {
        // The count goes up only when the type matches, because the second test is skipped
        // otherwise.
        if (res.resource.type != type || ++i != index) continue;
        const auto& data = res.resource.data;
        if (buffer != nullptr && cap > 0) std::memcpy(buffer, data.data(), std::min(data.size(), size_t(cap)));
        return int32_t(data.size());
    }
    return -1;
}

// Extension library entry points.

OSErr sim_CorvMakeFileSpec(const unsigned char* path, SHostFileSpec* spec) {
    if (path == nullptr || spec == nullptr) {
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.mutex);
        Misuse(s, "MakeFileSpec: no path or no specification");
        return SIM_ERR_PARAM;
    }
    // The specification is filled also for a missing file, as a specification of a file to make.
    std::memset(spec, 0, sizeof *spec);
    // Copies the length byte together with the text, at most 256 bytes.
    std::memcpy(spec->name, path, size_t(path[0]) + 1);
    std::error_code ec;
    // Looks for the named file itself, not for its resource-fork file. The specification stays
    // filled whatever the result.
    return std::filesystem::is_regular_file(std::filesystem::path(FromPascal(path)), ec) ? 0 : SIM_ERR_FILE_NOT_FOUND;
}

// Each successful open pushes a new entry with its own reference, even for a path already open,
// and makes it current.
ResFileRef sim_CorvOpenResFileReadOnly(const SHostFileSpec* spec) {
    State& s = TheState();
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        if (spec == nullptr) {
            Misuse(s, "OpenResFileReadOnly: no file specification");
            return kNoResFile;
        }
        // A failure asked for by the settings isn't recorded as misuse.
        if (s.resFileOpenFails) return kNoResFile;
    }
    const std::string path = ResourceForkPath(FromPascal(spec->name));
    std::vector<resfork::Resource> resources;
    if (LoadFile(path, resources) != 0) return kNoResFile;
    std::lock_guard<std::mutex> guard(s.mutex);
    const ResFileRef ref = Push(s, MakeFile(path, std::move(resources)));
    if (ref != kNoResFile) ++s.resFileOpens;
    return ref;
}

ResFileRef sim_CorvCurResFile(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.currentResFile;
}

void sim_CorvUseResFile(ResFileRef file) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Selecting no file is allowed, and the getters then find nothing. A bad reference leaves the
    // current file unchanged.
    if (file == kNoResFile || FindFile(s, file) != nullptr)
        s.currentResFile = file;
    else
        Misuse(s, "UseResFile " + std::to_string(file) + ": not an open resource file");
}

void sim_CorvCloseResFile(ResFileRef ref) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResFile* file = FindFile(s, ref);
    if (file == nullptr) {
        Misuse(s, "CloseResFile " + std::to_string(ref) + ": not an open resource file");
        return;
    }
    // Closing it here would bypass the count of opens that CloseModuleResFile keeps.
    if (file->module) {
        Misuse(s, "CloseResFile " + std::to_string(ref) + ": the module resource file is closed by path");
        return;
    }
    // Handles obtained from this file are freed with it.
    RemoveFile(s, file);
}

Handle sim_CorvGet1NamedResource(ResType type, const unsigned char* name) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (name == nullptr) {
        Misuse(s, "Get1NamedResource: no name");
        return nullptr;
    }
    ResFile* file = Current(s);
    if (file == nullptr) return nullptr;
    const std::string wanted = FromPascal(name);
    // The first match in file order wins. A resource without a name is skipped, so even an empty
    // name can't match it.
    for (auto& res : file->resources)
        if (res.resource.type == type && res.resource.hasName && SameName(res.resource.name, wanted))
            return HandleOf(s, *file, res);
    return nullptr;
}

int16_t sim_CorvCount1Resources(ResType type) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResFile* file = Current(s);
    if (file == nullptr) return 0;
    int32_t n = 0;
    for (const auto& res : file->resources) n += res.resource.type == type ? 1 : 0;
    // Capped to fit the return type: 40000 resources are reported as 32767.
    return int16_t(std::min<int32_t>(n, INT16_MAX));
}

// The index starts at 1 and runs up to what Count1Resources gives; anything outside gives null.
Handle sim_CorvGet1IndResource(ResType type, int16_t index) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResFile* file = Current(s);
    if (file == nullptr || index < 1) return nullptr;
    int32_t i = 0;
    for (auto& res : file->resources)
        if (res.resource.type == type && ++i == index) return HandleOf(s, *file, res);
    return nullptr;
}

}  // extern "C"

namespace simhost {
// Takes the state mutex itself, so it must not be called with that mutex held.
Handle Get1ResourceByID(ResType type, int16_t id) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResFile* file = Current(s);
    if (file == nullptr) return nullptr;
    for (auto& res : file->resources)
        if (res.resource.type == type && res.resource.id == id) return HandleOf(s, *file, res);
    return nullptr;
}
}  // namespace simhost

extern "C" {

// Each output may be null. For a handle that isn't a resource, the misuse is logged and the
// outputs get zeros and an empty name.
void sim_CorvGetResInfo(Handle resource, int16_t* id, ResType* type, unsigned char* name) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const OpenResource* res = FindResource(s, resource);
    if (res == nullptr) Misuse(s, "GetResInfo: not a resource handle");
    if (id != nullptr) *id = res ? res->resource.id : 0;
    if (type != nullptr) *type = res ? res->resource.type : 0;
    if (name != nullptr) {
        const std::string text = (res && res->resource.hasName) ? res->resource.name : std::string();
        // The caller's buffer must hold the name and this length byte.
        name[0] = uint8_t(text.size());
        std::memcpy(name + 1, text.data(), text.size());
    }
}

void sim_CorvLoadResource(Handle resource) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Resource data is read together with the handle; loading only checks the handle.
    if (FindResource(s, resource) == nullptr) Misuse(s, "LoadResource: not a resource handle");
}

// Frees only the handle: the resource stays in its file, and the next getter makes a new handle
// from the stored data.
void sim_CorvReleaseResource(Handle resource) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    OpenResource* res = FindResource(s, resource);
    if (res == nullptr) {
        Misuse(s, "ReleaseResource: not a resource handle");
        return;
    }
    FreeHandleLocked(s, res->handle);
    // Without this, closing the file would free the handle a second time.
    res->handle = nullptr;
}

// Takes the path as it is, without looking for a resource-fork file beside it, and makes a newly
// opened file current. A repeated open leaves the current file alone.
OSErr sim_CorvOpenModuleResFile(const char* path, ResourceFlipProcPtr flip) {
    State& s = TheState();
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        ++s.moduleOpenCalls;
        s.moduleLastPath = path == nullptr ? std::string() : std::string(path);
        if (path == nullptr) {
            Misuse(s, "OpenModuleResFile: no path");
            return SIM_ERR_PARAM;
        }
        if (s.moduleResult != 0) return OSErr(s.moduleResult);
        // A second open of the same file only counts: its resources were flipped already.
        if (ResFile* open = FindModuleFile(s, path)) {
            ++open->moduleOpens;
            return 0;
        }
    }
    // From here to the second lock the file belongs to this call alone, so the callback runs
    // without the mutex and may call the host.
    std::vector<resfork::Resource> resources;
    const OSErr error = LoadFile(path, resources);
    if (error != 0) return error;
    auto file = MakeFile(path, std::move(resources));
    file->module = true;
    file->moduleOpens = 1;
    // The module turns the big-endian fields of its component records into its own order.
    int32_t calls = 0, handled = 0;
    if (flip != nullptr)
        for (auto& res : file->resources) {
            const uint32_t type = res.resource.type;
            if (type != kThng && type != kCfrg) continue;
            // The callback is given no length: it turns the fixed fields of a whole record, so a
            // record too short to hold them is never handed to it.
            if (res.resource.data.size() < (type == kThng ? kThngFlippedSize : kCfrgFlippedSize)) continue;
            ++calls;
            // The record is changed in place before any handle for it exists, so getters see it
            // only as the callback left it.
            handled += flip(0, type, 0, res.resource.data.data()) != 0 ? 1 : 0;
        }
    std::lock_guard<std::mutex> guard(s.mutex);
    s.flipCalls += calls;
    s.flipHandled += handled;
    if (ResFile* open = FindModuleFile(s, path)) {  // opened meanwhile on another thread
        // The copy loaded here is dropped and the open is counted on the file already there, so a
        // path has one entry and one count.
        ++open->moduleOpens;
        return 0;
    }
    return Push(s, std::move(file)) == kNoResFile ? OSErr(SIM_ERR_MEMORY) : OSErr(0);
}

OSErr sim_CorvCloseModuleResFile(const char* path) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ++s.moduleCloseCalls;
    // Null is caught here because FindModuleFile would take it to mean the newest module file.
    ResFile* file = path == nullptr ? nullptr : FindModuleFile(s, path);
    if (file == nullptr) {
        Misuse(s, std::string("CloseModuleResFile: not open: ") + (path ? path : "(null)"));
        return SIM_ERR_NOT_OPEN;
    }
    // Two opens of a path need two closes; the file and its handles go with the last one.
    if (--file->moduleOpens == 0) RemoveFile(s, file);
    return 0;
}

}  // extern "C"
