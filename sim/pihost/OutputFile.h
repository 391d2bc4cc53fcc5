// Every file the command-line host writes goes through OutputFile, so that what it was not asked
// to write is never damaged:
//   - a regular file (or a new one) is written as a temporary file beside it, created exclusively
//     under a name of its own, and renamed over it once complete: the file is either the whole
//     new content or what it was;
//   - a symbolic link is followed: the file it leads to is replaced that way, the link stays (a
//     link that leads nowhere is refused rather than followed to create a file somewhere else);
//   - a device, a FIFO or another special file is written in place, never replaced: the content
//     is staged in a temporary file of the system's temporary folder and copied into it once
//     complete;
//   - a directory is refused.
// A temporary left by a save that was killed is removed by the next save of the same file, once
// the process that made it has ended; one that cannot be removed never stops a save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OutputFileOs.h"

namespace pihost {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output never committed leaves the target as it was and no temporary.
    ~OutputFile() { Discard(); }

    // Prepares writing `path`: false and the reason when it cannot be written.
    bool Open(const std::string& path, std::string& error);

    // Random access to the staged content (sound file writers seek back to their header).
    // Write is false after a failure, whose reason Commit reports.
    bool Write(const void* data, size_t size);
    int64_t Seek(int64_t offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END: the position, or -1
    int64_t Read(void* data, size_t size);
    int64_t Size();

    // For writers that take a path (pictures): the staged file's path. The writer replaces its
    // content; Write and Seek are not used after this.
    const std::string& StagingPath();

    // Puts the content in place. False and the reason (the first write failure, or the rename or
    // copy failing); the target is then as it was (a special file may have part of the content).
    bool Commit(std::string& error);
    // Drops the content: the staging file is removed.
    void Discard();

    // The file that is written: the path given, or where its symbolic link leads.
    const std::string& target() const { return target_; }
    bool special() const { return special_; }
    // The first write failure, or empty.
    const std::string& failure() const { return failure_; }

private:
    std::string path_, target_, staging_;
    bool special_ = false;
    fileos::Handle handle_ = fileos::kNoHandle;
    std::string failure_;
};

// The whole of `size` bytes as the content of `path`, through an OutputFile.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);
inline bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
    return WriteWholeFile(path, text.data(), text.size(), error);
}

// For writers that take a path (a picture saver): `write` writes the staged file's path and
// answers whether it did; the file is then committed as above.
bool WriteThroughPath(const std::string& path, const std::function<bool(const std::string& staged)>& write,
                      std::string& error);

// True when both paths name one existing file, however spelt (relative, with "." or "..", a
// hard link, a symbolic link).
bool SameFile(const std::string& a, const std::string& b);

// A file a command reads or writes, with what it is to the user ("IN", "--summary").
struct NamedFile {
    std::string role;
    std::string path;
};
// False and the reason when an output is the same file as an input or as another output
// (nothing may be written then: the command would read or write what it overwrites). Outputs
// that are one device or FIFO are no clash: each is written in place.
bool CheckOutputsApart(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                       std::string& error);

// The temporaries of `target` that a save left behind: those whose process has ended are
// removed. (Called by Open; exposed for the tests.) The names of the temporaries left.
std::vector<std::string> RemoveStaleTemporaries(const std::string& target);
// The prefix of the temporaries of `target` ("dir/.name.pihost-"), and whether a name beside it
// is one of them, with the process that made it.
std::string TemporaryPrefix(const std::string& target);
bool ParseTemporaryName(const std::string& name, const std::string& base, char& platform, uint64_t& process);

}  // namespace pihost
