/*
 * Converts a process's settings chunks to the bytes of a settings file and back. WriteSettings
 * lays out the header and entries without checking them, so its caller must pass consistent
 * records. ReadSettings walks the same layout with one running offset and checks each length
 * against the bytes that remain before using it. Both directions share the little-endian helpers,
 * and CheckChunkRecord holds the per-record rules, so a caller can apply them to a record that did
 * not come from a file.
 */
#include "SettingsFile.h"

#include <cstring>

#include "HostTypes.h"

namespace pihost {

const unsigned char kSettingsMagic[4] = {'P', 'H', 'S', 'F'};

namespace {

constexpr size_t kRecordChunkIDOffset = 20;  // SFicPlugInChunk::chunkID

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. The
// caller must know that four bytes are there.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01, which Get32 turns back into the
    // same value.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

std::string Code(uint32_t code) { return "'" + FourCCText(code) + "'"; }

}  // namespace

std::string CheckChunkRecord(uint32_t chunkID, const std::vector<uint8_t>& record) {
    const std::string name = "chunk " + Code(chunkID);
    // This test comes first because the two reads below, at offsets 0 and 20, are only in range
    // once a whole header is present.
    if (record.size() < size_t(kChunkHeaderSize))
        return name + ": record length " + std::to_string(record.size()) + " is below the " +
               std::to_string(kChunkHeaderSize) + "-byte chunk header";
    const uint32_t ownLength = Get32(record.data());
    if (ownLength != record.size())
        return name + ": the record says its length is " + std::to_string(ownLength) + ", but it holds " +
               std::to_string(record.size()) + " bytes";
    const uint32_t ownID = Get32(record.data() + kRecordChunkIDOffset);
    if (ownID != chunkID) return name + ": the record names chunk " + Code(ownID);
    return {};
}

std::vector<uint8_t> WriteSettings(const Settings& settings) {
    std::vector<uint8_t> out(kSettingsMagic, kSettingsMagic + sizeof kSettingsMagic);
    Put32(out, kSettingsVersion);
    Put32(out, settings.typeID);
    Put32(out, uint32_t(settings.chunks.size()));
    for (const SettingsChunk& chunk : settings.chunks) {
        Put32(out, chunk.chunkID);
        Put32(out, uint32_t(chunk.record.size()));
        out.insert(out.end(), chunk.record.begin(), chunk.record.end());
    }
    return out;
}

bool ReadSettings(const uint8_t* bytes, size_t size, Settings& settings, std::string& error) {
    // The size is tested before memcmp, so an empty or very short input is refused without reading
    // past its end.
    if (size < sizeof kSettingsMagic || std::memcmp(bytes, kSettingsMagic, sizeof kSettingsMagic) != 0) {
        error = "not a settings file (no \"PHSF\" at its start)";
        return false;
    }
    if (size < kSettingsHeaderSize) {
        error = "cut short: " + std::to_string(size) + " bytes, the header alone needs " +
                std::to_string(kSettingsHeaderSize);
        return false;
    }
    const uint32_t version = Get32(bytes + 4);
    if (version != kSettingsVersion) {
        error = "format version " + std::to_string(version) + " is not supported (this pihost reads version " +
                std::to_string(kSettingsVersion) + ")";
        return false;
    }
    Settings read;
    read.typeID = Get32(bytes + 8);
    const uint32_t count = Get32(bytes + 12);
    if (count > kMaxSettingsChunks) {
        error = "chunk count " + std::to_string(count) + " is above the limit of " + std::to_string(kMaxSettingsChunks);
        return false;
    }
    // From here on `at` never exceeds `size`, so `size - at` cannot wrap below zero. A file with
    // one 56-byte record moves `at` from 16 to 24 to 80, which must be the file's size.
    size_t at = kSettingsHeaderSize;
    for (uint32_t i = 1; i <= count; ++i) {
        const std::string which = "chunk " + std::to_string(i) + " of " + std::to_string(count);
        if (size - at < kSettingsChunkHeaderSize) {
            error = "cut short: " + which + " has no complete entry header at offset " + std::to_string(at);
            return false;
        }
        SettingsChunk chunk;
        chunk.chunkID = Get32(bytes + at);
        const uint32_t length = Get32(bytes + at + 4);
        at += kSettingsChunkHeaderSize;
        if (length < uint32_t(kChunkHeaderSize)) {
            error = which + " " + Code(chunk.chunkID) + ": record length " + std::to_string(length) + " is below the " +
                    std::to_string(kChunkHeaderSize) + "-byte chunk header";
            return false;
        }
        // Compared with the remainder instead of adding length to `at`, since a huge length could
        // overflow such a sum. It also precedes the copy, so a false length never causes a large
        // allocation.
        if (size - at < length) {
            error = "cut short: " + which + " " + Code(chunk.chunkID) + " needs " + std::to_string(length) +
                    " bytes at offset " + std::to_string(at) + ", " + std::to_string(size - at) + " remain";
            return false;
        }
        chunk.record.assign(bytes + at, bytes + at + length);
        at += length;
        if (std::string problem = CheckChunkRecord(chunk.chunkID, chunk.record); !problem.empty()) {
            error = which + ": " + problem;
            return false;
        }
        read.chunks.push_back(std::move(chunk));
    }
    if (at != size) {
        error = std::to_string(size - at) + " bytes after the last of " + std::to_string(count) +
                " chunks (at offset " + std::to_string(at) + ")";
        return false;
    }
    // The caller's settings are replaced only here, after the last check, which is how a refused
    // file leaves them untouched.
    settings = std::move(read);
    return true;
}

}  // namespace pihost
