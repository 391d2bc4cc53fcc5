// The "settings save" and "settings load" commands of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"

namespace simdriver {
class Module;
}

namespace pihost {

class Session;
struct ChunkReport;
struct Settings;

int RunSettingsSave(const Arguments& args, std::FILE* out, std::FILE* err);
int RunSettingsLoad(const Arguments& args, std::FILE* out, std::FILE* err);

// Reads and checks a whole settings file of `typeID`: kExitOk, or kExitBadFile with the reason on `err`.
int ReadSettingsFile(const std::string& path, uint32_t typeID, Settings& settings, std::FILE* err);
// Stores every chunk into the session's process (reasons of failures on `err`), keeping the
// aligned records the module read in `records`: kExitOk or kExitRoutineFailed.
int StoreSettings(const Session& session, const Settings& settings, std::vector<ChunkReport>& reports,
                  std::vector<std::vector<uint32_t>>& records, std::FILE* err);
// The same for a process of a loaded module; `err` may be null (the reports then say what failed).
int StoreSettings(const simdriver::Module& m, uint32_t type, int32_t process, const Settings& settings,
                  std::vector<ChunkReport>& reports, std::vector<std::vector<uint32_t>>& records, std::FILE* err);
// Every chunk the process lists (routines 62, 63, 65, 66), fetched whole and checked as the
// settings file keeps it, with a report per chunk: kExitOk, or kExitRoutineFailed with the reason.
int FetchChunks(const simdriver::Module& m, uint32_t type, int32_t process, Settings& settings,
                std::vector<ChunkReport>& reports, std::string& error);

}  // namespace pihost
