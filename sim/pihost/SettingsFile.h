// The command-line host's settings file: every settings chunk of one process, as the host
// fetched them. All numbers are 32-bit little-endian; four-character codes are stored as their
// 32-bit value (first character in the high byte), so they appear reversed in a byte dump.
//
//   offset  size  content
//   0       4     magic, the bytes "PHSF"
//   4       4     format version, 1
//   8       4     type ID of the process
//   12      4     chunk count n (at most kMaxSettingsChunks)
//   16      ...   n chunks, back to back:
//                   4  chunk ID
//                   4  record length L (at least 56, the chunk header)
//                   L  the chunk record as the module filled it: its 56-byte header, whose first
//                      field is the record length again and whose chunk ID field is the chunk
//                      ID again, then the data
//   the file ends right after the last record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pihost {

constexpr uint32_t kSettingsVersion = 1;
constexpr size_t kSettingsHeaderSize = 16;
constexpr size_t kSettingsChunkHeaderSize = 8;
constexpr uint32_t kMaxSettingsChunks = 4096;
extern const unsigned char kSettingsMagic[4];

struct SettingsChunk {
    uint32_t chunkID = 0;
    std::vector<uint8_t> record;  // the whole SFicPlugInChunk record, header first
};

struct Settings {
    uint32_t typeID = 0;
    std::vector<SettingsChunk> chunks;
};

// The file's bytes. Every record must already be consistent (see ReadSettings).
std::vector<uint8_t> WriteSettings(const Settings& settings);

// Reads and checks a whole file: true and `settings`, or false and the reason in `error`
// (`settings` is then left as it was). Refused: a wrong magic or version, a file cut short
// anywhere, bytes after the last chunk, a chunk count above the limit, a record shorter than
// the 56-byte chunk header, a record whose own length or chunk ID disagrees with its entry.
bool ReadSettings(const uint8_t* bytes, size_t size, Settings& settings, std::string& error);

// Why a record cannot be stored (empty when it can): the checks ReadSettings makes per chunk.
std::string CheckChunkRecord(uint32_t chunkID, const std::vector<uint8_t>& record);

}  // namespace pihost
