// Fuzz target for the page-table queries of a process: any resource text and any query must be
// answered without reading outside the text. The first eight bytes choose the query (slots, page,
// slot, key); the rest is the table as the type's cache would hand it out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/process/Process.h"

namespace {

class CTableProcess : public CProcess {
public:
    void SetTable(const uint8_t* bytes, size_t size) {
        // An exact-size copy, so that any read past the end is a heap overflow the sanitizer sees.
        fTable.assign(bytes, bytes + size);
    }
    int32_t GetInputChannelCount(int16_t* count) override { return 0; }
    int32_t GetOutputChannelCount(int16_t* count) override { return 0; }
    const char* GetPageTable(uint32_t, int32_t* size) override {
        if (size) *size = int32_t(fTable.size());
        return fTable.empty() ? nullptr : reinterpret_cast<const char*>(fTable.data());
    }

private:
    std::vector<uint8_t> fTable;
};

int16_t Read16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    static CTableProcess* process = new CTableProcess;
    const int16_t slots = Read16(data), page = Read16(data + 2), slot = Read16(data + 4), key = Read16(data + 6);
    process->SetTable(data + 8, size - 8);
    const uint32_t surface = 0x53664638;  // 'SfF8'
    process->GetPageCount(surface, slots);
    process->GetPageCount(surface, -1);
    process->GetPageControl(surface, slots, page, slot);
    process->GetPageControl(surface, -1, page, slot);
    process->HasPageTable(surface, key);
    return 0;
}
