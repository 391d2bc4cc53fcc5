// The import hooks on Windows: every entry of a module's import address table is pointed at a
// thunk of its own, which counts calls on the watched thread and jumps on. Delay-loaded imports
// are left alone.
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <mutex>

#include "driver/CallCounter.h"
#include "driver/WideText_win32.h"

namespace simdriver::calls {

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModulePath(HMODULE module) {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    if (n == 0 || n >= path.size()) return std::string();
    path.resize(n);
    return Narrow(path);
}

// What a thunk reads and counts, at fixed addresses written into its code.
struct ThunkData {
    uint32_t target;          // the function the entry pointed at
    volatile LONG count;      // calls on the watched thread
};

constexpr size_t kThunkCodeSize = 32;

// The watched thread's id (what fs:[0x24] holds on that thread), 0 for none.
alignas(64) volatile DWORD g_watched = 0;

struct Hooked {
    std::string library;   // file name of the module that imports
    std::string function;  // the import's name, "#N" by ordinal
    Kind kind;
    ThunkData* data;
};

struct Block {
    uintptr_t begin, end;  // code and data; never freed
};

std::mutex g_mutex;
std::vector<Hooked> g_hooked;
std::vector<Block> g_blocks;

bool IsThunk(uintptr_t address) {
    for (const Block& b : g_blocks)
        if (address >= b.begin && address < b.end) return true;
    return false;
}

void Put32(uint8_t*& p, uint32_t value) {
    std::memcpy(p, &value, 4);
    p += 4;
}

// push eax; mov eax, fs:[0x24]; cmp eax, [watched]; pop eax; jne 1f; lock inc dword [count];
// 1: jmp [target]. Only eax (restored) and the status flags, which no call keeps, are touched.
void WriteThunk(uint8_t* code, ThunkData* data) {
    uint8_t* p = code;
    *p++ = 0x50;                    // push eax
    *p++ = 0x64, *p++ = 0xA1;       // mov eax, fs:[moffs32]
    Put32(p, 0x24);
    *p++ = 0x3B, *p++ = 0x05;       // cmp eax, [abs32]
    Put32(p, uint32_t(reinterpret_cast<uintptr_t>(&g_watched)));
    *p++ = 0x58;                    // pop eax
    *p++ = 0x75, *p++ = 0x07;       // jne over the increment
    *p++ = 0xF0, *p++ = 0xFF, *p++ = 0x05;  // lock inc dword [abs32]
    Put32(p, uint32_t(reinterpret_cast<uintptr_t>(&data->count)));
    *p++ = 0xFF, *p++ = 0x25;       // jmp [abs32]
    Put32(p, uint32_t(reinterpret_cast<uintptr_t>(&data->target)));
    while (p < code + kThunkCodeSize) *p++ = 0xCC;
}

struct Entry {
    uintptr_t* address;  // in the import address table
    std::string function;
    std::string dll;
};

}  // namespace

std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> paths;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return paths;
    const HMODULE program = GetModuleHandleW(nullptr);
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
        if (entry.hModule == program) continue;
        const std::string path = ModulePath(entry.hModule);
        paths.push_back(path.empty() ? Narrow(entry.szExePath) : path);
    }
    CloseHandle(snapshot);
    return paths;
}

int32_t Hook(const std::string& libraryPath, std::string& error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::wstring wide = Wide(libraryPath);
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    full.resize(n > 0 && n < full.size() ? n : 0);
    HMODULE module = full.empty() ? nullptr : GetModuleHandleW(full.c_str());
    if (module == nullptr) module = GetModuleHandleW(wide.c_str());
    if (module == nullptr || libraryPath.empty()) {
        error = "not loaded: " + libraryPath;
        return -1;
    }

    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        error = "not a 32-bit image: " + libraryPath;
        return -1;
    }
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<Entry> entries;
    int32_t hooked = 0;
    if (directory.VirtualAddress != 0 && directory.Size != 0) {
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             d->Name != 0; ++d) {
            const std::string dll = reinterpret_cast<const char*>(base + d->Name);
            auto* iat = reinterpret_cast<uintptr_t*>(base + d->FirstThunk);
            // The names: the lookup table, or (unbound images without one) the address table
            // is all there is, already overwritten with addresses: then by position.
            const auto* names = d->OriginalFirstThunk != 0
                                    ? reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk)
                                    : nullptr;
            for (size_t i = 0; iat[i] != 0; ++i) {
                if (IsThunk(iat[i])) {
                    ++hooked;
                    continue;
                }
                std::string function;
                if (names == nullptr) {
                    function = "?" + std::to_string(i);
                } else if (IMAGE_SNAP_BY_ORDINAL32(names[i].u1.Ordinal)) {
                    function = "#" + std::to_string(IMAGE_ORDINAL32(names[i].u1.Ordinal));
                } else {
                    const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
                    function = reinterpret_cast<const char*>(byName->Name);
                }
                entries.push_back({&iat[i], function, dll});
            }
        }
    }
    if (entries.empty()) return hooked;

    const size_t codeSize = entries.size() * kThunkCodeSize;
    const size_t size = codeSize + entries.size() * sizeof(ThunkData);
    auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (block == nullptr) {
        error = "no memory for the thunks: error " + std::to_string(GetLastError());
        return -1;
    }
    g_blocks.push_back({reinterpret_cast<uintptr_t>(block), reinterpret_cast<uintptr_t>(block) + size});
    auto* data = reinterpret_cast<ThunkData*>(block + codeSize);
    const std::string library = FileName(ModulePath(module));
    for (size_t i = 0; i < entries.size(); ++i) {
        ThunkData* d = &data[i];
        d->target = uint32_t(*entries[i].address);
        d->count = 0;
        uint8_t* code = block + i * kThunkCodeSize;
        WriteThunk(code, d);
        g_hooked.push_back({library, entries[i].function, Classify(entries[i].function, entries[i].dll), d});
    }
    FlushInstructionCache(GetCurrentProcess(), block, codeSize);

    for (size_t i = 0; i < entries.size(); ++i) {
        DWORD old = 0;
        if (!VirtualProtect(entries[i].address, sizeof(uintptr_t), PAGE_READWRITE, &old)) {
            error = "cannot write the import of " + entries[i].function + ": error " + std::to_string(GetLastError());
            return -1;
        }
        InterlockedExchange(reinterpret_cast<volatile LONG*>(entries[i].address),
                            LONG(reinterpret_cast<uintptr_t>(block + i * kThunkCodeSize)));
        DWORD ignored = 0;
        VirtualProtect(entries[i].address, sizeof(uintptr_t), old, &ignored);
        ++hooked;
    }
    return hooked;
}

void WatchThisThread() { InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_watched), LONG(GetCurrentThreadId())); }

void StopWatching() { InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_watched), 0); }

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Hooked& h : g_hooked) InterlockedExchange(&h.data->count, 0);
}

std::vector<CountedCall> Counts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<CountedCall> slots;
    for (const Hooked& h : g_hooked)
        slots.push_back(CountedCall{h.library, h.function, h.kind, int64_t(uint32_t(InterlockedCompareExchange(&h.data->count, 0, 0)))});
    return detail::MergeSlots(slots);
}

}  // namespace simdriver::calls
