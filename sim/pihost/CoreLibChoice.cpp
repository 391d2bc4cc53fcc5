/*
 * Makes one run of the host use a chosen core lib, and checks afterwards that the module took it.
 * Natively the first run links the file into a private folder, forks, and starts the same program
 * with the same arguments and that folder first on LD_LIBRARY_PATH. Environment variables tell the
 * second run which file to expect; finding the first of them set, it carries on with the command
 * instead of arranging again. The first run waits for it and passes on its exit code. The Windows
 * build does not rerun itself: it just reads the variables.
 */
#include "CoreLibChoice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ChildProcess.h"
#include "Controls.h"

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pihost {
namespace {

// An unset variable and an empty one both read as empty, so callers need to test for empty()
// alone.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Paths compared as the system compares them: the same file, or (when either is gone) the same
// text, on Windows without regard to case or the kind of slash.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent() follows links, so the link in the private folder and the file it points to
    // count as the same. When it does not confirm that, the text below decides.
    if (std::filesystem::equivalent(a, b, error) && !error) return true;
#ifdef _WIN32
    auto fold = [](std::string s) {
        std::replace(s.begin(), s.end(), '/', '\\');
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    return fold(a) == fold(b);
#else
    return a == b;
#endif
}

}  // namespace

std::string ArrangedCoreLib() { return Variable(kCoreLibLoadedVariable); }

std::string CheckArrangedCoreLib(const std::string& loadedPath) {
    const std::string arranged = ArrangedCoreLib();
    if (arranged.empty()) return {};
    const std::string given = Variable(kCoreLibGivenVariable);
    // For a file given as /opt/libfx.so the message names libfx.so; the arranged path serves when
    // the second variable is empty.
    const std::string name = std::filesystem::path(given.empty() ? arranged : given).filename().string();
    if (loadedPath.empty())
        return "the module loaded no core lib, not the --core-lib file " + given +
               ": the module looks for its core lib by another file name than '" + name +
               "' (give the file under that name)";
    if (!SamePath(loadedPath, arranged))
        return "the module loaded " + loadedPath + ", not the --core-lib file " + given +
               ": it looks for its core lib by another file name than '" + name + "' (give the file under that name)";
    return {};
}

#ifdef _WIN32

int RunWithArrangedCoreLib(const Arguments& args, int, char**, std::FILE* err) {
    if (args.coreLib.empty() || !ArrangedCoreLib().empty()) return -1;
    return UsageError(
        "--core-lib is arranged by the native pihost with --wine; this one loads the core lib the "
        "library search finds (beside pihost.exe first)",
        err);
}

#else

int RunWithArrangedCoreLib(const Arguments& args, int, char** argv, std::FILE* err) {
    // The last test ends the recursion: the rerun gets the same --core-lib argument, but finds the
    // variable set and goes on by itself.
    if (args.coreLib.empty() || args.wine || !ArrangedCoreLib().empty()) return -1;
    struct stat info {};
    if (stat(args.coreLib.c_str(), &info) != 0)
        return UsageError("--core-lib " + args.coreLib + ": " + std::strerror(errno), err);
    if (!S_ISREG(info.st_mode)) return UsageError("--core-lib " + args.coreLib + ": not a file", err);
    std::error_code error;
    // The link will lie in another folder, so its target must be absolute: a relative path would
    // be looked up from there.
    const std::filesystem::path target = std::filesystem::canonical(args.coreLib, error);
    if (error) return UsageError("--core-lib " + args.coreLib + ": " + error.message(), err);

    child::ScratchFolder folder;
    std::string reason;
    if (!folder.Create(reason, "corelib")) {
        std::fprintf(err, "pihost: %s\n", reason.c_str());
        return kExitLoadFailed;
    }
    const std::string link = folder.File(target.filename().string());
    if (symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(err, "pihost: cannot link %s into %s: %s\n", target.c_str(), folder.Path().c_str(),
                     std::strerror(errno));
        return kExitLoadFailed;
    }
    const std::string self = child::SelfPath();
    // An old path is kept behind the folder: /opt/lib becomes FOLDER:/opt/lib. An empty one adds
    // no colon, since the loader takes an empty entry for the current directory.
    const std::string searchPath = Variable("LD_LIBRARY_PATH");
    // Text still buffered here would otherwise come out after the rerun's own output.
    std::fflush(nullptr);
    const pid_t process = fork();
    if (process == 0) {
        // The loader reads the search path when a program starts: this program starts again.
        setenv("LD_LIBRARY_PATH", (searchPath.empty() ? folder.Path() : folder.Path() + ":" + searchPath).c_str(), 1);
        // Set in the child alone, so this process keeps its own environment.
        setenv(kCoreLibLoadedVariable, link.c_str(), 1);
        setenv(kCoreLibGivenVariable, target.c_str(), 1);
        execv(self.c_str(), argv);
        std::fprintf(stderr, "pihost: cannot run this program again: %s\n", std::strerror(errno));
        // Reached only when execv failed. _exit runs no destructors, so the folder is left to the
        // parent.
        _exit(kExitLoadFailed);
    }
    if (process < 0) {
        std::fprintf(err, "pihost: cannot start a process: %s\n", std::strerror(errno));
        return kExitLoadFailed;
    }
    // An interrupt from the terminal reaches both; this one stays to remove the folder.
    struct sigaction ignore {};
    // Ignored only after the fork: an ignored signal stays ignored across execv, and the rerun
    // must still be stoppable.
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGTERM, &ignore, &oldTerm);
    int status = 0;
    pid_t waited = 0;
    // A signal handled meanwhile interrupts the wait without the child having ended, so it waits
    // again.
    while ((waited = waitpid(process, &status, 0)) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (waited < 0) {
        std::fprintf(err, "pihost: waiting for the run with the core lib failed: %s\n", std::strerror(errno));
        return kExitLoadFailed;
    }
    // A run killed by a signal has no exit code to pass on.
    if (WIFSIGNALED(status)) {
        std::fprintf(err, "pihost: the run with the core lib was ended by signal %d\n", WTERMSIG(status));
        return kExitRoutineFailed;
    }
    return WEXITSTATUS(status);
}

#endif

}  // namespace pihost
