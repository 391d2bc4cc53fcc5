// The operating-system part of pihost validate's runner: starting this program again as a child
// that runs one test, waiting for it with a time limit, a private scratch folder for what the
// child hands back, and a file the child keeps its breadcrumbs in. One implementation per OS:
// ChildProcess_posix.cpp and ChildProcess_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pihost::child {

// How a child ended.
struct Ending {
    bool started = false;   // false: it could not be started (`error` says why)
    bool timedOut = false;  // it ran past the limit and was ended
    bool exited = false;    // it ended by itself with `exitCode`
    int exitCode = 0;
    int signal = 0;         // natively: the signal that ended it
    std::string error;
};

// This program's own file, for starting it again; empty when it cannot be found.
std::string SelfPath();

// Runs `program` with `words` (arguments, the program's own name not among them) with its
// standard output and error going to the file `output` (created anew), waits at most
// `timeoutSeconds` and then ends it and whatever it started. The arguments go as a vector, no
// shell reads them.
Ending Run(const std::string& program, const std::vector<std::string>& words, const std::string& output,
           double timeoutSeconds);

// "signal 11 (SIGSEGV)", "exit code 66", "exception 0xC0000005 (access violation)".
std::string Describe(const Ending& ending);

// A private folder (only this user may read it) that goes with what is in it, named after what
// it is for ("pihost-wine-..." in the temporary folder).
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool Create(std::string& error, const char* purpose = "validate");
    // A path in it; the file is removed with the folder.
    std::string File(const std::string& name);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// A file of `size` bytes (created, zeroed) mapped shared into this program: what is stored there
// is in the file even when the program dies right after. Null when it cannot be made.
void* MapShared(const std::string& path, size_t size);

// From now on a crash ends the program at once with its exception code as the exit code (on
// Windows, where a crash would otherwise wait for a debugger or a dialog); natively nothing to do.
void EndOnCrash();

}  // namespace pihost::child
