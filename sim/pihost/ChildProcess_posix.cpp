#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pihost::child {

std::string SelfPath() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return std::string();
    return std::string(path.data(), size_t(length));
}

Ending Run(const std::string& program, const std::vector<std::string>& words, const std::string& output,
           double timeoutSeconds) {
    Ending ending;
    std::vector<std::string> all{program};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : all) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ending.error = "cannot create " + output + ": " + std::strerror(errno);
        return ending;
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ending.error = std::string("cannot start a process: ") + std::strerror(errno);
        close(out);
        if (nothing >= 0) close(nothing);
        return ending;
    }
    if (pid == 0) {
        // A group of its own, so that whatever it starts ends with it; and it ends with this
        // program, should this one be killed while it waits.
        setpgid(0, 0);
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (getppid() != parent) _exit(127);
        if (nothing >= 0) dup2(nothing, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        const char message[] = "pihost: cannot start the test's process\n";
        (void)!write(2, message, sizeof message - 1);
        _exit(127);
    }
    close(out);
    if (nothing >= 0) close(nothing);
    ending.started = true;
    setpgid(pid, pid);  // as the child does, whichever runs first

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    long pauseNs = 200000;  // from 0.2 ms, doubling to 20 ms: short tests are not held up
    for (;;) {
        // Seen ended but not yet reaped, so that its group's ID cannot go to another process
        // before whatever the child left in the group is ended below.
        siginfo_t info{};
        const int seen = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (seen == 0 && info.si_pid == pid) break;
        if (seen < 0 && errno != EINTR) {
            ending.error = std::string("waiting for the test's process failed: ") + std::strerror(errno);
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return ending;
        }
        if (Clock::now() >= deadline) {
            ending.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return ending;
        }
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        if (pauseNs < 20000000) pauseNs *= 2;
    }
    // Whatever it started and left behind goes too; then the child is reaped.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        ending.exited = true;
        ending.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    }
    return ending;
}

std::string Describe(const Ending& ending) {
    if (!ending.started) return "not started: " + ending.error;
    if (ending.timedOut) return "timed out";
    if (ending.exited) return "exit code " + std::to_string(ending.exitCode);
    if (ending.signal != 0) {
        const char* name = sigabbrev_np(ending.signal);
        return "signal " + std::to_string(ending.signal) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    return "ended abnormally";
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    for (const std::string& f : files_) unlink(f.c_str());
    // And what else was left in it (the temporary of an outcome a child was ended writing, a
    // folder of copies): the folder is private.
    std::error_code e;
    std::filesystem::remove_all(path_, e);
}

bool ScratchFolder::Create(std::string& error, const char* purpose) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pihost-" + purpose + "-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) {
        error = "cannot create a temporary folder from " + pattern + ": " + std::strerror(errno);
        return false;
    }
    path_ = text.data();
    return true;
}

std::string ScratchFolder::File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
}

void* MapShared(const std::string& path, size_t size) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* memory = nullptr;
    if (ftruncate(fd, off_t(size)) == 0) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) memory = nullptr;
    }
    close(fd);
    return memory;
}

void EndOnCrash() {}

}  // namespace pihost::child
