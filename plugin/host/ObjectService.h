// The host's object service and real-time engine as the component adaptor meets them: what the
// module registers and sends, the word layout of the shared custom data, and the arguments of a
// worker's render callback.
//
// A word is 32 bits in the real module; the native build widens words to a pointer so that
// addresses fit. Layouts are pinned for the 32-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostCall.h"

using HostWord = uintptr_t;

// Host-callback selector that hands out the object service: no component, and the address that
// receives the service pointer in place of the parameter block.
constexpr int16_t kHostCallbackObjectService = 18;

// Kinds of registered objects.
enum : int32_t {
    kHostObjectPlugIn = 3,
    kHostObjectInputPort = 4,
    kHostObjectOutputPort = 5,
    kHostObjectWorker = 7,
    kHostObjectCustomData = 8,
};

// First words of messages: a description (plug-in, port, worker, custom data), and the update
// bracket a plug-in puts around a publication.
constexpr HostWord kHostMessageDescription = 1;
constexpr HostWord kHostMessageBeginUpdate = 2;
constexpr HostWord kHostMessageEndUpdate = 3;
// The number of lists a worker's description carries.
constexpr HostWord kHostWorkerListCount = 4;

// The service: three operations in this order. A message is `byteLength / sizeof(HostWord)`
// words; a list in it is its element count followed by one word per element (its address).
struct SHostObjectService;
struct SHostObjectServiceOps {
    int32_t(HOSTCALL* registerObject)(SHostObjectService* service, void* object, int32_t kind);
    int32_t(HOSTCALL* unregisterObject)(SHostObjectService* service, void* object);
    int32_t(HOSTCALL* notify)(SHostObjectService* service, void* object, const HostWord* message,
                              int32_t byteLength);
};
struct SHostObjectService {
    const SHostObjectServiceOps* ops;
};

// The shared custom data of a real-time process: where the render callback finds the process and
// its ports.
struct SHostNIMBCustomData {
    HostWord process;            // the process whose RenderAndCount the callback calls
    HostWord inputSlots;         // address of the process's 48 input port slots
    HostWord outputSlots;        // address of the process's 48 output port slots
    HostWord inputCount;         // inputs served, without the key input
    HostWord outputCount;
    HostWord keyInputPort;       // port number of the key input, 0 when there is none
    HostWord variableBlockSize;  // non-zero: each call brings its own sample count
};
static_assert(sizeof(SHostNIMBCustomData) == 7 * sizeof(HostWord));

// A worker's render callback: the engine's context and the block information. Answers 0 when the
// process rendered; otherwise the engine reads the silence buffer for every output.
using HostRenderCallback = int32_t(HOSTCALL*)(void* context, void* blockInfo);

// The engine's render context, as far as the callback reads it: the word at index 2 is the
// address of the shared custom data; from index 3 on come the buffer slots (inputs, then the key
// input when there is one, then outputs), each the address of a buffer pointer.
constexpr size_t kHostContextCustomDataWord = 2;
constexpr size_t kHostContextFirstSlotWord = 3;

// The engine's block information, as far as the callback reads it.
struct SHostBlockInfo {
    HostWord reserved0[3];
    float* silence;        // a buffer of silence, at least a block long
    HostWord reserved1[17];
    int32_t counterStart;  // where the alternative callback starts the render counter
    int32_t sampleCount;   // the block's samples (read when variable block size is on)
};

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(SHostNIMBCustomData) == 28);
static_assert(offsetof(SHostBlockInfo, silence) == 12);
static_assert(offsetof(SHostBlockInfo, counterStart) == 84);
static_assert(offsetof(SHostBlockInfo, sampleCount) == 88);
#endif
