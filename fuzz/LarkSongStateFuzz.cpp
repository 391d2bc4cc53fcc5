// Fuzz target for larkSong's own bank and program readers (its effSetChunk, in the build that
// keeps its state as a program chunk): any chunk leaves an effect whose bank and current program
// save again with names that fit the interface's program-name buffer and values from 0 to 1,
// and which read back unchanged.
//
// The first byte chooses the effSetChunk index (bank or program) and the current program (see
// StateFuzz.h), the rest is the chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "StateFuzz.h"
#include "larksong/LarkSong.h"

namespace {

// The chunk layouts (LarkSong.cpp): a 16-byte bank header or an 8-byte program header, then per
// program a 24-byte name and the big-endian values.
constexpr size_t kNameBytes = 24;
constexpr size_t kProgramBytes = kNameBytes + 4 * larksong::kNumParams;
constexpr size_t kBankHeader = 16, kProgramHeader = 8;

intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index, intptr_t value = 0, void* ptr = nullptr) {
    return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
}

float BigEndianFloat(const uint8_t* in) {
    const uint32_t bits = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// One program record of a saved chunk: a terminated name, values from 0 to 1.
void CheckProgram(const uint8_t* record) {
    if (std::memchr(record, 0, kNameBytes) == nullptr) __builtin_trap();
    for (int32_t i = 0; i < larksong::kNumParams; ++i) {
        const float value = BigEndianFloat(record + kNameBytes + 4 * i);
        if (!(value >= 0.0f && value <= 1.0f)) __builtin_trap();
    }
}

// The bank (index 0) or the current program (index 1) as effGetChunk hands it out.
std::vector<uint8_t> Save(AEffect* effect, int32_t index) {
    void* data = nullptr;
    const intptr_t length = Dispatch(effect, effGetChunk, index, 0, &data);
    const size_t expected = index == 0 ? kBankHeader + larksong::kNumPrograms * kProgramBytes
                                       : kProgramHeader + kProgramBytes;
    if (data == nullptr || length != intptr_t(expected)) __builtin_trap();
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> chunk(bytes, bytes + length);
    if (index == 0)
        for (int32_t p = 0; p < larksong::kNumPrograms; ++p) CheckProgram(chunk.data() + kBankHeader + p * kProgramBytes);
    else
        CheckProgram(chunk.data() + kProgramHeader);
    return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const statefuzz::SLarkSongCase how = statefuzz::DecodeLarkSongCase(data[0], larksong::kNumPrograms);
    AEffect* effect = larksong::Create(&statefuzz::VersionOnlyHost, larksong::StateLayout::ProgramChunk);
    if (effect == nullptr) __builtin_trap();
    Dispatch(effect, effOpen, 0);
    Dispatch(effect, effSetProgram, 0, how.program);

    // An exact-size copy, so that any read past the end of the chunk is seen.
    std::vector<uint8_t> chunk(data + 1, data + size);
    Dispatch(effect, effSetChunk, how.index, intptr_t(chunk.size()), chunk.empty() ? nullptr : chunk.data());

    // Every program name fits the interface's buffer.
    const intptr_t current = Dispatch(effect, effGetProgram, 0);
    for (int32_t p = 0; p < larksong::kNumPrograms; ++p) {
        Dispatch(effect, effSetProgram, 0, p);
        std::vector<char> name(kVstMaxProgNameLen);
        Dispatch(effect, effGetProgramName, 0, 0, name.data());
    }
    Dispatch(effect, effSetProgram, 0, current);

    // What it saves, it reads back as it is.
    for (int32_t index = 0; index < 2; ++index) {
        std::vector<uint8_t> saved = Save(effect, index);
        if (Dispatch(effect, effSetChunk, index, intptr_t(saved.size()), saved.data()) != 1) __builtin_trap();
        if (Save(effect, index) != saved) __builtin_trap();
    }
    Dispatch(effect, effClose, 0);
    return 0;
}
