/*
 * Moves a process's settings between a module and a file, in both directions, and checks the
 * result. Saving opens a session, applies the requested edits, fetches the chunks and writes the
 * file once all of them are in hand. Loading reads and checks the file first, then opens a
 * session, stores the chunks, lets the host idle, asks the module to compare them and finally
 * fetches them again for a byte comparison. Both commands fill a Report along the way and print it
 * through Finish. The fetching and storing steps work on a bare module, type and process, so they
 * don't depend on a Session.
 */
#include "Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Controls.h"
#include "OutputFile.h"
#include "SettingsFile.h"

namespace pihost {
namespace {

// The bound is 67108864 bytes, which fits an int32_t, and it is tested before a buffer of the
// module's stated size is allocated.
constexpr int32_t kLargestChunk = 64 << 20;      // a larger size is taken for a fault
constexpr long long kLargestFile = 256ll << 20;  // a larger file is not read

// A failed save leaves whatever was there before.
bool WriteSettingsBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t block[65536];
    size_t got = 0;
    // The size test stops an endless or huge input early: memory grows to at most the limit plus
    // one 64 KiB block. A file of exactly the limit passes, because the next read returns nothing.
    while ((got = std::fread(block, 1, sizeof block, in)) > 0 && (long long)bytes.size() <= kLargestFile)
        bytes.insert(bytes.end(), block, block + got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the stream is closed.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    if ((long long)bytes.size() > kLargestFile) {
        error = path + ": larger than " + std::to_string(kLargestFile >> 20) + " MiB, not a settings file";
        return false;
    }
    return true;
}

// Prints the report in the form asked for and hands the exit code back unchanged, so a caller can
// report and return in one statement.
int Finish(const Arguments& args, const Report& report, int result, std::FILE* out) {
    (args.json ? PrintJson : PrintText)(report, out);
    return result;
}

// Fetches one chunk whole into `record` (routines 65, 66), checked as the settings file keeps it.
// `what` names it in the reasons ("chunk 2 'elck'"). kExitOk, or kExitRoutineFailed with the
// reason; chunk.result and chunk.size say what the module answered.
int FetchChunk(const simdriver::Module& m, uint32_t type, int32_t process, const std::string& what, ChunkReport& chunk,
               std::vector<uint8_t>& record, std::string& error) {
    // The module is asked twice: first for the size, then for the record itself in a buffer made
    // to that size.
    chunk.result = m.Call(sel::kGetChunkSize, type, process, chunk.chunkID, &chunk.size);
    // A size below the header could not even hold the record's own length, which is read back
    // further down. The module answered 0 in this case, so the reason text is what explains the
    // failure.
    if (chunk.result == 0 && (chunk.size < kChunkHeaderSize || chunk.size > kLargestChunk)) {
        error = what + ": the module sizes it " + std::to_string(chunk.size) + " bytes";
        return kExitRoutineFailed;
    }
    if (chunk.result == 0) {
        // Rounded up to whole words: 13 bytes take (13 + 3) / 4 = 4 words, or 16 bytes. The zero
        // fill means a module that writes nothing leaves a length of 0, which fails the header
        // test instead of passing off stray memory as a record.
        std::vector<uint32_t> aligned((size_t(chunk.size) + 3) / 4, 0);  // aligned for the record
        auto* buffer = reinterpret_cast<SFicPlugInChunk*>(aligned.data());
        chunk.result = m.Call(sel::kGetChunk, type, process, chunk.chunkID, buffer);
        const auto* bytes = reinterpret_cast<const uint8_t*>(aligned.data());
        // The host keeps the record as long as it says it is; the size it was told may be more.
        const int32_t written = buffer->size;
        if (chunk.result == 0 && (written < kChunkHeaderSize || written > chunk.size)) {
            error = what + ": the module wrote a record of " + std::to_string(written) + " bytes, sized " +
                    std::to_string(chunk.size);
            return kExitRoutineFailed;
        }
        chunk.size = written;
        record.assign(bytes, bytes + written);
    }
    // Both calls end up here when they fail: a failed size call skips the block above and arrives
    // with its own error code.
    if (chunk.result != 0) {
        error = "fetching " + what + " failed: error " + std::to_string(chunk.result);
        return kExitRoutineFailed;
    }
    // An empty answer means the record is acceptable. Checking now keeps a malformed record from
    // reaching the settings, and so from reaching a file.
    if (std::string problem = CheckChunkRecord(chunk.chunkID, record); !problem.empty()) {
        error = "the module's " + problem;
        return kExitRoutineFailed;
    }
    return kExitOk;
}

// The first byte of the data (behind the record's header) where `fetched` differs from
// `stored`, or -1 when the data is the same; a record that ends earlier differs where it ends.
int64_t FirstDifference(const std::vector<uint8_t>& stored, const std::vector<uint8_t>& fetched) {
    const size_t header = size_t(kChunkHeaderSize);
    // Clamped to 0 because the sizes are unsigned: subtracting the header from a shorter record
    // would wrap to a huge count and run the loop off the end.
    const size_t a = stored.size() > header ? stored.size() - header : 0;
    const size_t b = fetched.size() > header ? fetched.size() - header : 0;
    for (size_t i = 0; i < std::min(a, b); ++i)
        if (stored[header + i] != fetched[header + i]) return int64_t(i);
    // With 10 data bytes stored and 8 fetched, the 8 shared ones equal, the answer is 8, the first
    // byte that one side lacks. Equal lengths give -1.
    return a == b ? -1 : int64_t(std::min(a, b));
}

// Expects a real position, not the -1 of equal data. The text gives it twice, counted from the
// data and from the start of the record, so that it can be found in a dump of either.
std::string DifferenceText(const std::string& what, int64_t at, size_t stored, size_t fetched) {
    return what + " reads back different from what was stored: the first difference is at byte " + std::to_string(at) +
           " of its data (" + std::to_string(at + kChunkHeaderSize) + " of the record; " + std::to_string(stored) +
           " bytes stored, " + std::to_string(fetched) + " read back)";
}

}  // namespace

// Appends to both lists and leaves settings.typeID to the caller. After a failure settings holds
// the chunks fetched so far, so it must be used only on kExitOk.
int FetchChunks(const simdriver::Module& m, uint32_t type, int32_t process, Settings& settings,
                std::vector<ChunkReport>& reports, std::string& error) {
    int32_t count = 0;
    if (const int32_t r = m.Call(sel::kGetChunkCount, type, process, &count); r != 0) {
        error = "the chunk count routine failed: error " + std::to_string(r);
        return kExitRoutineFailed;
    }
    // A count of 0 is accepted and gives kExitOk with no chunks added. The bound keeps a
    // nonsensical count from driving the loop.
    if (count < 0 || uint32_t(count) > kMaxSettingsChunks) {
        error = "the process lists " + std::to_string(count) + " chunks";
        return kExitRoutineFailed;
    }
    // The module numbers its chunks from 1.
    for (int32_t i = 1; i <= count; ++i) {
        ChunkReport chunk;
        chunk.result = m.Call(sel::kGetChunkID, type, process, i, &chunk.chunkID);
        if (chunk.result != 0) {
            reports.push_back(chunk);
            error = "fetching chunk " + std::to_string(i) + " failed: error " + std::to_string(chunk.result);
            return kExitRoutineFailed;
        }
        SettingsChunk saved;
        saved.chunkID = chunk.chunkID;
        const std::string what = "chunk " + std::to_string(i) + " '" + FourCCText(chunk.chunkID) + "'";
        const int fetched = FetchChunk(m, type, process, what, chunk, saved.record, error);
        // Reported before the result is tested, so that a chunk that failed still shows up with
        // its answer.
        reports.push_back(chunk);
        if (fetched != kExitOk) return fetched;
        settings.chunks.push_back(std::move(saved));
    }
    return kExitOk;
}

int RunSettingsSave(const Arguments& args, std::FILE* out, std::FILE* err) {
    Session session;
    if (const int opened = session.Open(args, err); opened != kExitOk) return opened;
    Report report;
    report.command = "settings save";
    report.file = args.file;
    const int edited = EditControls(session, args, report, err);
    // A usage error ends the command without a report; a control that could not be set still
    // prints what happened.
    if (edited == kExitUsage) return edited;
    if (edited != kExitOk) {
        std::fprintf(err, "pihost: a control could not be set; %s is not written\n", args.file.c_str());
        return Finish(args, report, edited, out);
    }

    Settings settings;
    // The type goes into the file so that ReadSettingsFile can refuse it for another one.
    settings.typeID = args.typeID;
    std::string error;
    const int fetched =
        FetchChunks(session.module(), session.type(), session.process(), settings, report.chunks, error);
    // Chunks fetched before the failure are dropped with the settings, since a file holding some
    // of them would look like a complete save.
    if (fetched != kExitOk) {
        std::fprintf(err, "pihost: %s; %s is not written\n", error.c_str(), args.file.c_str());
        return Finish(args, report, fetched, out);
    }
    if (!WriteSettingsBytes(args.file, WriteSettings(settings), error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return Finish(args, report, kExitBadFile, out);
    }
    // Set after the write has succeeded; the "saved" line and the JSON flag rest on it.
    report.saved = true;
    return Finish(args, report, kExitOk, out);
}

// Passes through three gates: the file can be read, its contents parse, and its type is the one
// asked for. A file of the wrong type has already filled settings when it is refused, so the
// caller must heed the exit code.
int ReadSettingsFile(const std::string& path, uint32_t typeID, Settings& settings, std::FILE* err) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFile(path, bytes, error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadFile;
    }
    if (!ReadSettings(bytes.data(), bytes.size(), settings, error)) {
        std::fprintf(err, "pihost: %s: %s; nothing is loaded\n", path.c_str(), error.c_str());
        return kExitBadFile;
    }
    if (settings.typeID != typeID) {
        std::fprintf(err, "pihost: %s holds settings of type '%s', not '%s'; nothing is loaded\n", path.c_str(),
                     FourCCText(settings.typeID).c_str(), FourCCText(typeID).c_str());
        return kExitBadFile;
    }
    return kExitOk;
}

int StoreSettings(const Session& session, const Settings& settings, std::vector<ChunkReport>& reports,
                  std::vector<std::vector<uint32_t>>& records, std::FILE* err) {
    return StoreSettings(session.module(), session.type(), session.process(), settings, reports, records, err);
}

int StoreSettings(const simdriver::Module& m, uint32_t type, int32_t process, const Settings& settings,
                  std::vector<ChunkReport>& reports, std::vector<std::vector<uint32_t>>& records, std::FILE* err) {
    // A refused chunk does not stop the loop: the rest are still stored and the failure is
    // remembered. Reports therefore gain one entry per chunk, in the order of settings.chunks, and
    // RunSettingsLoad pairs them by index.
    int result = kExitOk;
    for (const SettingsChunk& chunk : settings.chunks) {
        // The module gets a pointer into this copy. Growing the outer list moves the inner vectors
        // but not their storage, so pointers handed over earlier stay valid for as long as the
        // caller keeps the list.
        records.emplace_back((chunk.record.size() + 3) / 4, 0);
        std::memcpy(records.back().data(), chunk.record.data(), chunk.record.size());
        ChunkReport stored;
        stored.chunkID = chunk.chunkID;
        stored.size = int32_t(chunk.record.size());
        stored.result = m.Call(sel::kSetChunk, type, process, chunk.chunkID,
                               reinterpret_cast<SFicPlugInChunk*>(records.back().data()));
        if (stored.result != 0) {
            // A null err keeps the messages back for a caller that words its own.
            if (err != nullptr)
                std::fprintf(err, "pihost: storing chunk '%s' failed: error %d\n", FourCCText(chunk.chunkID).c_str(),
                             int(stored.result));
            result = kExitRoutineFailed;
        }
        reports.push_back(stored);
    }
    return result;
}

int RunSettingsLoad(const Arguments& args, std::FILE* out, std::FILE* err) {
    // The whole file is checked before a module is even loaded.
    Settings settings;
    if (const int read = ReadSettingsFile(args.file, args.typeID, settings, err); read != kExitOk) return read;

    Session session;
    if (const int opened = session.Open(args, err); opened != kExitOk) return opened;
    Report report;
    report.command = "settings load";
    report.file = args.file;
    report.module = args.module;
    report.typeID = args.typeID;
    report.process = session.process();
    report.coreLib = session.coreLib();
    // Taken before the first store, so the report can show what the load changed.
    report.before = session.ListControls();

    const simdriver::Module& m = session.module();
    // Started before storing, so that automation set off by the stores is seen too.
    session.StartAutomation();
    // Every chunk is stored; one the module refuses fails the load. Each is read back once all
    // are stored and the host has idled (the module's control values reach it through the
    // host's idle).
    int result = kExitOk;
    std::vector<std::vector<uint32_t>> records;  // aligned copies the module may read and keep
    if (StoreSettings(session, settings, report.chunks, records, nullptr) != kExitOk) {
        for (const ChunkReport& c : report.chunks)
            if (c.result != 0)
                std::fprintf(err, "pihost: the module refused chunk '%s': storing it answered error %d\n",
                             FourCCText(c.chunkID).c_str(), int(c.result));
        result = kExitRoutineFailed;
    }
    // The automation and the final controls are read after this call, since the idle is what
    // delivers the values they show.
    report.delivered = session.Idle();
    report.automation = session.Automation();
    report.after = session.ListControls();
    for (size_t i = 0; i < report.chunks.size(); ++i) {
        ChunkReport& c = report.chunks[i];
        if (c.result != 0) continue;  // refused: nothing to compare
        // Starts as unequal, so a module that answers 0 without filling it in counts as a
        // difference.
        uint8_t equal = 0;
        c.compareResult = m.Call(sel::kCompareChunk, session.type(), session.process(),
                                 reinterpret_cast<SFicPlugInChunk*>(records[i].data()), &equal);
        c.compared = true;
        c.equal = equal != 0;
        // Either outcome fails the load, but the loop goes on so that the remaining chunks get
        // their verdicts as well.
        if (c.compareResult != 0 || !c.equal) {
            std::fprintf(err, "pihost: the module compares chunk '%s' with what was stored: %s\n",
                         FourCCText(c.chunkID).c_str(),
                         c.compareResult != 0 ? ("error " + std::to_string(c.compareResult)).c_str() : "different");
            result = kExitRoutineFailed;
        }
    }
    // Fetched again, each chunk's data must be what was stored: the process holds the settings
    // whole, not only what its comparison looks at, and a later chunk did not undo an earlier one.
    Settings again;
    // Takes the entries of the second fetch, so that report.chunks keeps one entry per stored
    // chunk and the indexes still match.
    Report scratch;
    std::string refetchError;
    if (FetchChunks(session.module(), session.type(), session.process(), again, scratch.chunks, refetchError) ==
        kExitOk) {
        for (size_t i = 0; i < report.chunks.size(); ++i) {
            // Compared with the bytes from the file, not with the aligned copy the module was
            // given a pointer to.
            const std::vector<uint8_t>& stored = settings.chunks[i].record;
            for (const SettingsChunk& fetched : again.chunks) {
                // Matched by ID, because the process may list its chunks in another order than the
                // file. One it does not list keeps refetched false and gets no line in the report.
                if (fetched.chunkID != settings.chunks[i].chunkID) continue;
                ChunkReport& c = report.chunks[i];
                c.refetched = true;
                c.refetchDifference = FirstDifference(stored, fetched.record);
                c.reproduced = c.refetchDifference < 0;
                if (c.reproduced) continue;
                // The effect discarded or changed the state, or a later chunk undid this one.
                const std::string what = "chunk '" + FourCCText(c.chunkID) + "'";
                std::fprintf(err, "pihost: %s\n",
                             DifferenceText(what, c.refetchDifference, stored.size(), fetched.record.size()).c_str());
                result = kExitRoutineFailed;
            }
        }
    } else {
        // The second fetch counts as a whole: if one chunk fails, no chunk is marked as refetched,
        // even those that came back.
        std::fprintf(err, "pihost: fetching the settings again failed: %s\n", refetchError.c_str());
        result = kExitRoutineFailed;
    }
    // The report is printed whatever failed above, and result, once set to a failure, is not set
    // back.
    return Finish(args, report, result, out);
}

}  // namespace pihost
