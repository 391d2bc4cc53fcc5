// Fuzz target for the effect state restore of the wrapped-effect host: any state handed to
// SetChunk leaves an effect whose state saves again, in full, into a buffer of exactly the size
// reported, and restoring what was saved changes nothing more.
//
// The first byte chooses the probe effect (layout, parameter and program counts, a locked
// parameter; see StateFuzz.h), the rest is the state.
//
// Each choice has one effect, loaded with the first input that names it and kept, as a host keeps
// an instance while it restores one state after another (loading an instance cost more than the
// restore itself). Every input starts from the state the effect had when it was loaded: that
// state is restored first and must save back exactly as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "StateFuzz.h"
#include "vsthost/PluginWrapper.h"

namespace {

// The state as GetChunk saves it: the size query, then a fetch into an exactly-sized buffer
// (so that a write past its end is a heap overflow the sanitizer sees). A buffer one byte short
// is refused with nothing written.
std::vector<uint8_t> Save(CPluginWrapper& wrapper) {
    int32_t size = -1;
    if (wrapper.GetChunk(nullptr, 0, &size) != CPluginWrapper::kStateTooLarge || size < 8) __builtin_trap();
    std::vector<uint8_t> state(size_t(size), 0xA5);
    int32_t fetched = -1;
    if (wrapper.GetChunk(state.data(), size - 1, &fetched) != CPluginWrapper::kStateTooLarge || fetched != size)
        __builtin_trap();
    for (uint8_t byte : state)
        if (byte != 0xA5) __builtin_trap();
    if (wrapper.GetChunk(state.data(), size, &fetched) != 0 || fetched != size) __builtin_trap();
    return state;
}

// One effect of a choice, with its state as loaded.
struct SLoaded {
    std::unique_ptr<CPluginWrapper> wrapper;
    std::vector<uint8_t> fresh;
};

SLoaded& Loaded(uint8_t selector) {
    // Never destroyed: the probe's own registry of instances may be gone at exit.
    static auto* loaded = new std::unique_ptr<SLoaded>[256];
    std::unique_ptr<SLoaded>& slot = loaded[selector];
    if (slot == nullptr) {
        const statefuzz::SWrapperCase how = statefuzz::DecodeWrapperCase(selector);
        probe::SetNextConfig(statefuzz::ProbeConfigFor(how));
        slot = std::make_unique<SLoaded>();
        slot->wrapper = std::make_unique<CPluginWrapper>(nullptr);
        if (slot->wrapper->LoadEntry(&probe::Entry) != 0) __builtin_trap();
        if (how.lockFirst) slot->wrapper->LockParameter(0);
        slot->fresh = Save(*slot->wrapper);
    }
    return *slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    SLoaded& loaded = Loaded(data[0]);
    CPluginWrapper& wrapper = *loaded.wrapper;
    wrapper.SetChunk(loaded.fresh.data(), int(loaded.fresh.size()));
    if (Save(wrapper) != loaded.fresh) __builtin_trap();

    // An exact-size copy, so that any read past the end of the state is seen.
    const std::vector<uint8_t> state(data + 1, data + size);
    wrapper.SetChunk(state.empty() ? nullptr : state.data(), int(state.size()));

    const std::vector<uint8_t> saved = Save(wrapper);
    wrapper.SetChunk(saved.data(), int(saved.size()));
    if (Save(wrapper) != saved) __builtin_trap();
    return 0;
}
