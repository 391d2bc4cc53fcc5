// The import hooks on ELF systems: every PLT and GOT slot of a function that a library imports
// is pointed at a thunk of its own, which counts calls on the watched thread and jumps on.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "driver/CallCounter.h"

namespace simdriver::calls {

namespace {

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool IsVdso(const dl_phdr_info& info) {
    const auto vdso = static_cast<ElfW(Addr)>(getauxval(AT_SYSINFO_EHDR));
    return vdso != 0 && info.dlpi_addr == vdso;
}

template <class F>
void ForEachLibrary(F&& f) {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The program itself has no name; the vdso is no file.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0' || IsVdso(*info)) return 0;
            return (*static_cast<F*>(data))(*info) ? 1 : 0;
        },
        &f);
}

}  // namespace

std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> paths;
    ForEachLibrary([&](const dl_phdr_info& info) {
        paths.emplace_back(info.dlpi_name);
        return false;
    });
    return paths;
}

#if defined(__x86_64__)

namespace {

// What a thunk reads and counts; the thunk's code addresses it relative to itself.
struct ThunkData {
    uint64_t target;              // the function the slot pointed at
    const uint64_t* watched;      // the watched thread's thread pointer
    std::atomic<uint64_t> count;  // calls on the watched thread
};

constexpr size_t kThunkCodeSize = 48;

// The watched thread's thread pointer (what fs:0 holds on that thread), 0 for none.
alignas(64) uint64_t g_watched = 0;

uint64_t ThreadPointer() {
    uint64_t pointer;
    asm volatile("mov %%fs:0, %0" : "=r"(pointer));
    return pointer;
}

struct Hooked {
    std::string library;   // file name of the library that imports
    std::string function;  // the import
    Kind kind;
    ThunkData* data;
};

struct Block {
    uintptr_t begin, end;  // the whole mapping, code and data; never unmapped
};

std::mutex g_mutex;
std::vector<Hooked> g_hooked;
std::vector<Block> g_blocks;

bool IsThunk(uint64_t address) {
    for (const Block& b : g_blocks)
        if (address >= b.begin && address < b.end) return true;
    return false;
}

void Put32(uint8_t*& p, int64_t value) {
    const int32_t v = int32_t(value);
    std::memcpy(p, &v, 4);
    p += 4;
}

// push rax; mov rax, [rip+watched]; mov rax, [rax]; cmp rax, fs:[0]; pop rax; jne 1f;
// lock inc qword [rip+count]; 1: jmp [rip+target]. Only rax (restored) and the status flags,
// which no call keeps, are touched.
void WriteThunk(uint8_t* code, ThunkData* data) {
    uint8_t* p = code;
    const auto rel = [&](const void* field, int tail) {  // rip-relative displacement of a field
        return int64_t(reinterpret_cast<uintptr_t>(field)) - int64_t(reinterpret_cast<uintptr_t>(p + 4 + tail));
    };
    *p++ = 0x50;  // push rax
    *p++ = 0x48, *p++ = 0x8B, *p++ = 0x05;  // mov rax, [rip+d32]
    Put32(p, rel(&data->watched, 0));
    *p++ = 0x48, *p++ = 0x8B, *p++ = 0x00;  // mov rax, [rax]
    *p++ = 0x64, *p++ = 0x48, *p++ = 0x3B, *p++ = 0x04, *p++ = 0x25;  // cmp rax, fs:[0]
    Put32(p, 0);
    *p++ = 0x58;  // pop rax
    *p++ = 0x75, *p++ = 0x08;  // jne over the increment
    *p++ = 0xF0, *p++ = 0x48, *p++ = 0xFF, *p++ = 0x05;  // lock inc qword [rip+d32]
    Put32(p, rel(&data->count, 0));
    *p++ = 0xFF, *p++ = 0x25;  // jmp [rip+d32]
    Put32(p, rel(&data->target, 0));
    while (p < code + kThunkCodeSize) *p++ = 0xCC;
}

struct Slot {
    uint64_t* address;
    std::string function;
    uint64_t target;
};

struct Object {
    std::string path;
    ElfW(Addr) base = 0;
    const ElfW(Phdr)* phdr = nullptr;
    ElfW(Half) phnum = 0;
};

bool Contains(const Object& object, uint64_t address, uint32_t type, uint32_t* flags = nullptr) {
    for (ElfW(Half) i = 0; i < object.phnum; ++i) {
        const ElfW(Phdr)& ph = object.phdr[i];
        if (ph.p_type != type) continue;
        const uint64_t begin = object.base + ph.p_vaddr;
        if (address >= begin && address < begin + ph.p_memsz) {
            if (flags != nullptr) *flags = ph.p_flags;
            return true;
        }
    }
    return false;
}

// The protection of the page that holds a slot: read-only in the part that was made read-only
// after relocation, else that of its segment.
int PageProtection(const Object& object, uint64_t page, uint64_t pageSize) {
    for (ElfW(Half) i = 0; i < object.phnum; ++i) {
        const ElfW(Phdr)& ph = object.phdr[i];
        if (ph.p_type != PT_GNU_RELRO) continue;
        const uint64_t begin = (object.base + ph.p_vaddr) & ~(pageSize - 1);
        const uint64_t end = (object.base + ph.p_vaddr + ph.p_memsz) & ~(pageSize - 1);
        if (page >= begin && page < end) return PROT_READ;
    }
    uint32_t flags = 0;
    if (!Contains(object, page, PT_LOAD, &flags) && !Contains(object, page + pageSize - 1, PT_LOAD, &flags))
        return PROT_READ | PROT_WRITE;
    return ((flags & PF_R) ? PROT_READ : 0) | ((flags & PF_W) ? PROT_WRITE : 0) | ((flags & PF_X) ? PROT_EXEC : 0);
}

// The function slots of an object's relocations; an empty name list with an error on a
// malformed dynamic section.
bool FindSlots(const Object& object, std::vector<Slot>& slots, std::string& error) {
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < object.phnum; ++i)
        if (object.phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(object.base + object.phdr[i].p_vaddr);
    if (dynamic == nullptr) {
        error = "no dynamic section";
        return false;
    }
    // The loader relocates most address entries in place; take either form.
    const auto address = [&](ElfW(Addr) value) { return value < object.base ? value + object.base : value; };
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    const ElfW(Rela)* jmprel = nullptr;
    const ElfW(Rela)* rela = nullptr;
    size_t jmprelSize = 0, relaSize = 0;
    int64_t pltrel = DT_RELA;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symtab = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr)); break;
            case DT_STRTAB: strtab = reinterpret_cast<const char*>(address(d->d_un.d_ptr)); break;
            case DT_JMPREL: jmprel = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
            case DT_PLTRELSZ: jmprelSize = d->d_un.d_val; break;
            case DT_PLTREL: pltrel = int64_t(d->d_un.d_val); break;
            case DT_RELA: rela = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
            case DT_RELASZ: relaSize = d->d_un.d_val; break;
            default: break;
        }
    }
    if (symtab == nullptr || strtab == nullptr) {
        error = "no symbol or string table";
        return false;
    }
    if (jmprel != nullptr && pltrel != DT_RELA) {
        error = "PLT relocations of an unexpected form";
        return false;
    }
    const auto scan = [&](const ElfW(Rela)* table, size_t size) {
        if (table == nullptr) return;
        for (size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& r = table[i];
            const uint32_t type = ELF64_R_TYPE(r.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const ElfW(Sym)& sym = symtab[ELF64_R_SYM(r.r_info)];
            if (sym.st_shndx != SHN_UNDEF || sym.st_name == 0) continue;
            const unsigned symType = ELF64_ST_TYPE(sym.st_info);
            const bool function = symType == STT_FUNC || symType == STT_GNU_IFUNC ||
                                  (type == R_X86_64_JUMP_SLOT && symType == STT_NOTYPE);
            if (!function) continue;
            auto* slot = reinterpret_cast<uint64_t*>(object.base + r.r_offset);
            slots.push_back({slot, strtab + sym.st_name, *slot});
        }
    };
    scan(jmprel, jmprelSize);
    scan(rela, relaSize);
    return true;
}

bool FindObject(const std::string& path, Object& found) {
    const std::string real = RealPath(path);
    bool ok = false;
    ForEachLibrary([&](const dl_phdr_info& info) {
        if (path != info.dlpi_name && real != RealPath(info.dlpi_name)) return false;
        found = {info.dlpi_name, info.dlpi_addr, info.dlpi_phdr, info.dlpi_phnum};
        ok = true;
        return true;
    });
    return ok;
}

}  // namespace

int32_t Hook(const std::string& libraryPath, std::string& error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Object object;
    if (!FindObject(libraryPath, object)) {
        error = "not loaded: " + libraryPath;
        return -1;
    }
    std::vector<Slot> slots;
    if (!FindSlots(object, slots, error)) {
        error += " in " + object.path;
        return -1;
    }
    // A slot still bound lazily points into the object's own PLT: bind it here, so that the
    // loader's resolver never runs for it (and never overwrites the thunk).
    void* self = dlopen(object.path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    int32_t hooked = 0;
    std::vector<Slot> fresh;
    for (Slot& slot : slots) {
        if (IsThunk(slot.target)) {
            ++hooked;
            continue;
        }
        if (slot.target == 0) continue;  // an undefined weak function
        if (Contains(object, slot.target, PT_LOAD)) {
            void* target = dlsym(RTLD_DEFAULT, slot.function.c_str());
            if (target == nullptr && self != nullptr) target = dlsym(self, slot.function.c_str());
            if (target == nullptr) continue;
            slot.target = reinterpret_cast<uint64_t>(target);
        }
        fresh.push_back(slot);
    }
    if (self != nullptr) dlclose(self);
    if (fresh.empty()) return hooked;

    const uint64_t pageSize = uint64_t(sysconf(_SC_PAGESIZE));
    const auto roundUp = [&](uint64_t n) { return (n + pageSize - 1) & ~(pageSize - 1); };
    const uint64_t codeSize = roundUp(fresh.size() * kThunkCodeSize);
    const uint64_t dataSize = roundUp(fresh.size() * sizeof(ThunkData));
    void* block = mmap(nullptr, codeSize + dataSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        error = std::string("no memory for the thunks: ") + std::strerror(errno);
        return -1;
    }
    auto* code = static_cast<uint8_t*>(block);
    auto* data = reinterpret_cast<ThunkData*>(code + codeSize);
    const std::string library = FileName(object.path);
    for (size_t i = 0; i < fresh.size(); ++i) {
        ThunkData* d = new (&data[i]) ThunkData{};
        d->target = fresh[i].target;
        d->watched = &g_watched;
        WriteThunk(code + i * kThunkCodeSize, d);
        Dl_info info{};
        const std::string defining =
            dladdr(reinterpret_cast<void*>(fresh[i].target), &info) != 0 && info.dli_fname != nullptr
                ? FileName(info.dli_fname)
                : std::string();
        g_hooked.push_back({library, fresh[i].function, Classify(fresh[i].function, defining), d});
    }
    if (mprotect(code, codeSize, PROT_READ | PROT_EXEC) != 0) {
        error = std::string("cannot make the thunks executable: ") + std::strerror(errno);
        g_hooked.resize(g_hooked.size() - fresh.size());
        return -1;  // the block stays mapped, unused
    }
    g_blocks.push_back({reinterpret_cast<uintptr_t>(block), reinterpret_cast<uintptr_t>(block) + codeSize + dataSize});

    for (size_t i = 0; i < fresh.size(); ++i) {
        const auto slot = reinterpret_cast<uint64_t>(fresh[i].address);
        const uint64_t page = slot & ~(pageSize - 1);
        const int protection = PageProtection(object, page, pageSize);
        const bool writable = (protection & PROT_WRITE) != 0;
        if (!writable && mprotect(reinterpret_cast<void*>(page), pageSize, protection | PROT_WRITE) != 0) {
            error = "cannot write the slot of " + fresh[i].function + ": " + std::strerror(errno);
            return -1;
        }
        __atomic_store_n(fresh[i].address, reinterpret_cast<uint64_t>(code + i * kThunkCodeSize), __ATOMIC_RELEASE);
        if (!writable) mprotect(reinterpret_cast<void*>(page), pageSize, protection);
        ++hooked;
    }
    return hooked;
}

void WatchThisThread() { __atomic_store_n(&g_watched, ThreadPointer(), __ATOMIC_RELEASE); }

void StopWatching() { __atomic_store_n(&g_watched, uint64_t(0), __ATOMIC_RELEASE); }

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Hooked& h : g_hooked) h.data->count.store(0);
}

std::vector<CountedCall> Counts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<CountedCall> slots;
    for (const Hooked& h : g_hooked)
        slots.push_back(CountedCall{h.library, h.function, h.kind, int64_t(h.data->count.load())});
    return detail::MergeSlots(slots);
}

#else  // 32-bit ELF

int32_t Hook(const std::string&, std::string& error) {
    error = "import hooks are built for x86-64 ELF only";
    return -1;
}
void WatchThisThread() {}
void StopWatching() {}
void Reset() {}
std::vector<CountedCall> Counts() { return {}; }

#endif

}  // namespace simdriver::calls
