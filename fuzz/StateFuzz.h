// What the state fuzz targets and their seed writer share: how the first input byte chooses the
// effect that a state is restored into.
#pragma once

#include <cstdint>

#include "vsthost/Vst2.h"
#include "probe/ProbeEffect.h"

namespace statefuzz {

// wrapperstate_fuzz: bit 0 the layout (1: the probe keeps a program chunk, 0: the parameter
// layout), bits 1-3 the parameter count, bits 4-6 the program count, bit 7 locks parameter 0.
struct SWrapperCase {
    bool programChunks = false;
    int32_t params = 0;
    int32_t programs = 0;
    bool lockFirst = false;
};

inline SWrapperCase DecodeWrapperCase(uint8_t selector) {
    return {(selector & 1) != 0, (selector >> 1) & 7, (selector >> 4) & 7, (selector & 0x80) != 0};
}

inline uint8_t EncodeWrapperCase(const SWrapperCase& c) {
    return uint8_t((c.programChunks ? 1 : 0) | (c.params & 7) << 1 | (c.programs & 7) << 4 | (c.lockFirst ? 0x80 : 0));
}

inline probe::Config ProbeConfigFor(const SWrapperCase& c) {
    probe::Config config;
    config.numParams = c.params;
    config.numPrograms = c.programs;
    config.flags = c.programChunks ? effFlagsProgramChunks : 0;
    config.record = false;
    return config;
}

// larksongstate_fuzz: bit 0 the effSetChunk index (0: the bank, 1: one program), bits 1-3 the
// program made current before the restore (modulo the program count).
struct SLarkSongCase {
    int32_t index = 0;
    int32_t program = 0;
};

inline SLarkSongCase DecodeLarkSongCase(uint8_t selector, int32_t programs) {
    return {selector & 1, ((selector >> 1) & 7) % programs};
}

inline uint8_t EncodeLarkSongCase(const SLarkSongCase& c) { return uint8_t((c.index & 1) | (c.program & 7) << 1); }

// A host that answers only the version query, which is all larkSong asks before it is created.
inline intptr_t VSTCALL VersionOnlyHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2 : 0;
}

}  // namespace statefuzz
