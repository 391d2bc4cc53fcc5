// Records and scalar types that the host and the module exchange.
//
// Layouts that the host reads or writes are pinned for the 32-bit build; the native build uses
// the same field order with its own pointer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/HostCall.h"

// Four-character code: the first character is the most significant byte ('pisi' == 0x70697369).
constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The text of a four-character code, most significant byte first ("LSGm"): always four
// characters, a byte that is not printable ASCII (below ' ' or above '~') showing as '?'.
inline std::string FourCCText(uint32_t code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const auto c = uint8_t(code >> (24 - 8 * i));
        if (c >= 0x20 && c <= 0x7E) text[size_t(i)] = char(c);
    }
    return text;
}

// A host error code as the host's 16-bit signatures carry it (0 = success).
using OSErr = int16_t;

// Length-prefixed string: one length byte, then up to 255 characters.
using Str255 = unsigned char[256];

// A relocatable host memory block: a pointer to the block's data pointer.
using Handle = char**;

// Host toolbox geometry.
struct Point {
    int16_t v;
    int16_t h;
};
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A host event: kind, message, tick of the event, mouse position, modifier keys.
#pragma pack(push, 2)
struct EventRecord {
    uint16_t what;
    uint32_t message;
    uint32_t when;
    Point where;
    uint16_t modifiers;
};
#pragma pack(pop)

// The host's opaque window port and component records.
struct GrafPort;
using GrafPtr = GrafPort*;
struct ComponentRecord;

// A host file specification, produced from a length-prefixed full path by the extension library.
struct SHostFileSpec {
    int16_t volume;
    int16_t reserved;
    int32_t directory;
    unsigned char name[256];  // length-prefixed full path
};

// The plug-in specification that identifies one plug-in type (and, in its last word, a process).
struct SFicPlugInSpec {
    uint32_t manufacturerID;  // offset 0
    uint32_t productID;       // offset 4
    uint32_t typeID;          // offset 8
    uint32_t reserved[9];     // offsets 12 to 47
    int32_t instance;         // offset 48: the process reference where one is meant
};

// The host's settings record: a 56-byte header followed by the data.
struct SFicPlugInChunk {
    int32_t size;  // 56 + data length
    int32_t version;
    uint32_t manufacturerID;
    uint32_t productID;
    uint32_t typeID;
    uint32_t chunkID;
    unsigned char name[32];  // length-prefixed
    unsigned char data[1];   // data follows the header
};
constexpr int32_t kChunkHeaderSize = 56;

// Stem formats of a type: input format, output format, third value.
struct SFicPlugInStemFormats {
    int32_t input;
    int32_t output;
    int32_t third;
};

// One stem description of a process.
struct SFicPlugInStemInfo {
    int32_t count;
    int32_t value;
    int32_t format;
    unsigned char name[256];  // length-prefixed
};

// Time-code information; the module keeps the first two words.
struct SFicTimeCodeInfo {
    int32_t format;
    int32_t offset;
    int32_t reserved[2];
};

// A port record that the host connects into a process's port slot: the buffer and sample count
// of the current block, and the region the port is processing.
struct SHostPortRecord {
    float* buffer;
    int32_t sampleCount;
    int32_t regionStart;
    int32_t regionLength;
};

// Offline region of a process.
struct SBWPRegion {
    int32_t start;
    int32_t length;
};

// Audio format record of an offline process: three 16-bit fields at 2, 4 and 6 after a field the
// module leaves alone, and the sample rate as a 32-bit float at 8.
struct SFicAudioFormat {
    int16_t reserved;
    int16_t a;
    int16_t b;
    int16_t c;
    float rate;
};

// Opaque host records passed through unread.
struct SFicAutoTimeRampData;
struct SFicQDLAutoElem;
struct SFileList;
struct IOQMUnknown;
using EMeterType = int32_t;
using EMeterOrientation = int32_t;

// The host callback handed to the module by the routine SetHostCallback.
using HostCallbackProc = OSErr(HOSTCALL*)(int16_t selector, ComponentRecord* component, Handle* block);

// The module's open and close procedures, handed to the engine.
using PlugInProc = OSErr(HOSTCALL*)();

// Byte-order callback for resources read from the module's resource file:
// (ignored, resource type, ignored, resource data) -> 1 when the type was handled, else 0.
using ResourceFlipProcPtr = int32_t(HOSTCALL*)(int32_t, uint32_t type, int32_t, void* data);

#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(Point) == 4 && sizeof(Rect) == 8);
static_assert(sizeof(EventRecord) == 16 && offsetof(EventRecord, where) == 10 &&
              offsetof(EventRecord, modifiers) == 14);
static_assert(sizeof(SFicPlugInSpec) == 52 && offsetof(SFicPlugInSpec, instance) == 48);
static_assert(offsetof(SFicPlugInChunk, version) == 4 && offsetof(SFicPlugInChunk, manufacturerID) == 8 &&
              offsetof(SFicPlugInChunk, productID) == 12 && offsetof(SFicPlugInChunk, typeID) == 16 &&
              offsetof(SFicPlugInChunk, chunkID) == 20 && offsetof(SFicPlugInChunk, name) == 24 &&
              offsetof(SFicPlugInChunk, data) == kChunkHeaderSize);
static_assert(sizeof(SFicPlugInStemFormats) == 12);
static_assert(sizeof(SFicPlugInStemInfo) == 268);
static_assert(sizeof(SFicTimeCodeInfo) == 16);
static_assert(sizeof(SFicAudioFormat) == 12 && offsetof(SFicAudioFormat, rate) == 8);
static_assert(sizeof(SHostFileSpec) == 264);
static_assert(sizeof(void*) == 4 && sizeof(Handle) == 4);
#endif
