// pihost render --wine: the native program reads and writes the sound files, and pihost.exe beside
// the Windows module renders raw samples under Wine. The child gets its arguments as a vector
// (fork and exec, no shell), and the samples pass through files in a private temporary directory.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Controls.h"
#include "CoreLibChoice.h"
#include "Editor.h"
#include "Inspect.h"
#include "Render.h"
#include "Validate.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pihost {

#ifdef _WIN32

int RunRenderUnderWine(const Arguments&, std::FILE*, std::FILE* err) {
    return UsageError("--wine is an option of the native pihost; this one renders the module directly", err);
}

int RunEditorUnderWine(const Arguments&, std::FILE*, std::FILE* err) {
    return UsageError("--wine is an option of the native pihost; this one opens the module's window directly", err);
}

int validate::RunValidateUnderWine(const Arguments&, std::FILE*, std::FILE* err) {
    return UsageError("--wine is an option of the native pihost; this one validates the module directly", err);
}

#else

namespace {

// The path as the Windows program under Wine must be given it: a relative path would be taken
// against the program's own current drive, an absolute one against the current drive's root; the
// drive Z: is the Unix root in every Wine prefix.
std::string WinePath(const std::string& path) {
    if (path.empty()) return path;
    std::string absolute = path;
    if (path[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()) != nullptr) absolute = std::string(cwd.data()) + "/" + path;
    }
    return "Z:" + absolute;
}

std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadText(const std::string& path, std::string& text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0 && text.size() < (1u << 24)) text.append(block, got);
    std::fclose(in);
    return true;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Runs argv[0] (found on PATH when it has no slash) and waits: its exit code, or -1 with `error`.
int Run(const std::vector<std::string>& words, bool quietWine, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        if (quietWine && std::getenv("WINEDEBUG") == nullptr) setenv("WINEDEBUG", "-all", 1);
        execvp(argv[0], argv.data());
        const int e = errno;
        std::fprintf(stderr, "pihost: cannot run %s: %s\n", argv[0], std::strerror(e));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("waiting for ") + words[0] + " failed: " + std::strerror(errno);
            return -1;
        }
    }
    if (WIFSIGNALED(status)) {
        error = words[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// pihost.exe beside the Windows module, or empty with the reason printed.
std::string ExeBeside(const std::string& module, std::FILE* err) {
    const std::string program = Directory(module) + "/pihost.exe";
    if (access(program.c_str(), R_OK) == 0) return program;
    std::fprintf(err, "pihost: there is no pihost.exe beside %s (%s)\n", module.c_str(), program.c_str());
    return std::string();
}

// Where pihost.exe runs and which module it loads: the pihost.exe beside the module as given, or
// with --core-lib copies of both in a private folder, with the module's resource file, the
// stand-in's libraries and the core lib under its own file name, so that the module's library
// search finds that file first (a Windows search starts in the program's folder). The arranged run
// is told in its environment which file the module must load; the folder goes with this object.
class WineSetup {
public:
    bool Prepare(const Arguments& args, std::FILE* err) {
        if (args.coreLib.empty()) {
            program_ = ExeBeside(args.module, err);
            module_ = args.module;
            return !program_.empty();
        }
        std::error_code e;
        const std::filesystem::path coreLib = std::filesystem::canonical(args.coreLib, e);
        if (e || !std::filesystem::is_regular_file(coreLib)) {
            std::fprintf(err, "pihost: --core-lib %s: %s\n", args.coreLib.c_str(),
                         e ? e.message().c_str() : "not a file");
            return false;
        }
        if (ExeBeside(args.module, err).empty()) return false;
        std::string error;
        if (!folder_.Create(error, "wine")) {
            std::fprintf(err, "pihost: %s\n", error.c_str());
            return false;
        }
        const std::filesystem::path from = Directory(args.module), to = folder_.Path();
        const std::string moduleName = std::filesystem::path(args.module).filename().string();
        struct Copy {
            std::filesystem::path source;
            std::string name;
            bool required;
        };
        const std::vector<Copy> copies = {
            {from / "pihost.exe", "pihost.exe", true},
            {args.module, moduleName, true},
            {from / (moduleName + ".rsr"), moduleName + ".rsr", false},
            {from / "simhost.dll", "simhost.dll", true},
            {from / "ORB.DLL", "ORB.DLL", true},
            {from / "CorvExt.dll", "CorvExt.dll", true},
            {from / "nohandover" / "ORB.DLL", "nohandover/ORB.DLL", false},
            {coreLib, coreLib.filename().string(), true},
        };
        for (const Copy& copy : copies) {
            if (!copy.required && !std::filesystem::exists(copy.source, e)) continue;
            const std::filesystem::path target = to / copy.name;
            std::filesystem::create_directories(target.parent_path(), e);
            if (!std::filesystem::copy_file(copy.source, target, e)) {
                std::fprintf(err, "pihost: cannot copy %s into %s: %s\n", copy.source.c_str(), to.c_str(),
                             e.message().c_str());
                return false;
            }
        }
        // The build's runner keeps a Wine prefix per build tree: that of the module's tree.
        for (std::filesystem::path d = std::filesystem::absolute(from, e); !e && d.has_relative_path();
             d = d.parent_path()) {
            if (std::filesystem::exists(d / "CMakeCache.txt", e)) {
                buildTree_ = d.string();
                break;
            }
        }
        program_ = (to / "pihost.exe").string();
        module_ = (to / moduleName).string();
        arranged_ = WinePath((to / coreLib.filename()).string());
        given_ = coreLib.string();
        return true;
    }
    const std::string& program() const { return program_; }
    const std::string& module() const { return module_; }

    // Runs pihost.exe with the arranged run's environment.
    int Run(const std::vector<std::string>& words, bool quietWine, std::string& error) const {
        const bool setTree = !buildTree_.empty() && std::getenv("WRAPPER_WINE_BUILD_DIR") == nullptr;
        if (!arranged_.empty()) {
            setenv(kCoreLibLoadedVariable, arranged_.c_str(), 1);
            setenv(kCoreLibGivenVariable, given_.c_str(), 1);
            if (setTree) setenv("WRAPPER_WINE_BUILD_DIR", buildTree_.c_str(), 1);
        }
        const int code = pihost::Run(words, quietWine, error);
        if (!arranged_.empty()) {
            unsetenv(kCoreLibLoadedVariable);
            unsetenv(kCoreLibGivenVariable);
            if (setTree) unsetenv("WRAPPER_WINE_BUILD_DIR");
        }
        return code;
    }

private:
    child::ScratchFolder folder_;
    std::string program_, module_, arranged_, given_, buildTree_;
};

// The first words of a run of pihost.exe: the runner (the build's, when it is there, else plain
// wine), the program, the command, the engine options and the module. True when the build's
// runner is used.
bool StartWords(const char* buildRunner, const WineSetup& setup, const char* command, const Arguments& args,
                std::vector<std::string>& words) {
    const bool runner = buildRunner != nullptr && Executable(buildRunner);
    words = {runner ? std::string(buildRunner) : std::string("wine"),
             setup.program(),
             command,
             std::string("--engine=") + simdriver::ModeName(args.options.mode),
             "--key=" + std::to_string(args.options.key),
             WinePath(setup.module())};
    return runner;
}

void AddEdits(const std::vector<Edit>& edits, std::vector<std::string>& words) {
    for (const Edit& edit : edits) {
        if (edit.kind == Edit::Kind::Text)
            words.insert(words.end(), {"--set", edit.control + "=" + edit.text});
        else if (edit.kind == Edit::Kind::Parameter)
            words.insert(words.end(), {"--param", edit.control + "=" + edit.text});  // read there as here
        else
            words.insert(words.end(), {"--value", edit.control + "=" + std::to_string(edit.value)});
    }
}

// Runs pihost.exe, which prints its own report on the standard output and error it shares with
// this program, and passes its exit code on; a code it never gives is a failed run.
int RunPassingOn(const WineSetup& setup, const std::vector<std::string>& words, bool runner, std::FILE* err) {
    std::string error;
    const int code = setup.Run(words, !runner, error);
    if (code < 0) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitRoutineFailed;
    }
    if (code >= kExitOk && code <= kExitDiffers) return code;
    std::fprintf(err, "pihost: pihost.exe under Wine ended with exit code %d\n", code);
    return kExitRoutineFailed;
}

#ifdef PIHOST_WINE_RUNNER
const char* const kWineRunner = PIHOST_WINE_RUNNER;
#else
const char* const kWineRunner = nullptr;
#endif
#ifdef PIHOST_WINE_X_RUNNER
const char* const kWineXRunner = PIHOST_WINE_X_RUNNER;
#else
const char* const kWineXRunner = nullptr;
#endif

}  // namespace

int RunRenderUnderWine(const Arguments& args, std::FILE* out, std::FILE* err) {
    Audio in;
    std::string error;
    if (!HaveSoundFiles()) return UsageError("this build of pihost reads no sound files", err);
    if (const int read = ReadAudioInput(args.input, args.strict, in, err); read != kExitOk) return read;
    OutputKind kind;
    if (!OutputKindFor(args.output, args.bitDepth, in.format, kind, error)) return UsageError(error, err);
    WineSetup setup;
    if (!setup.Prepare(args, err)) return kExitLoadFailed;
    child::ScratchFolder directory;
    if (!directory.Create(error, "wine")) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    const std::string rawIn = directory.File("in.f32"), rawOut = directory.File("out.f32"),
                      summaryFile = directory.File("summary.json");
    if (!WriteRawFile(rawIn, in, error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }

    std::vector<std::string> words;
    const bool runner = StartWords(kWineRunner, setup, "render-raw", args, words);
    words.insert(words.end(),
                 {FourCCText(args.typeID), WinePath(rawIn), WinePath(rawOut), "--rate", std::to_string(in.rate),
                  "--channels", std::to_string(in.channels.size()), "--summary", WinePath(summaryFile)});
    if (args.block > 0) words.insert(words.end(), {"--block", std::to_string(args.block)});
    if (args.quantum > 0) words.insert(words.end(), {"--quantum", std::to_string(args.quantum)});
    AddEdits(args.edits, words);
    if (args.tail >= 0.0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.17g", args.tail);
        words.insert(words.end(), {"--tail", seconds});
    }
    for (const std::string& curve : args.automate) words.insert(words.end(), {"--automate", curve});
    if (args.bypass) words.push_back("--bypass");
    if (args.mix) words.push_back("--mix");
    if (!args.settingsFile.empty()) words.insert(words.end(), {"--settings", WinePath(args.settingsFile)});

    const int code = setup.Run(words, !runner, error);
    if (code < 0) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitRoutineFailed;
    }
    // pihost.exe said why on the same standard error; a code it never gives (the runner could not
    // start it, or it ended abnormally) is a failed render.
    if (code != kExitOk && code >= kExitRoutineFailed && code <= kExitDiffers) return code;
    if (code != kExitOk) {
        std::fprintf(err, "pihost: pihost.exe under Wine ended with exit code %d\n", code);
        return kExitRoutineFailed;
    }

    std::string text;
    RenderSummary summary;
    if (!ReadText(summaryFile, text) || !ParseSummary(text, summary, error)) {
        std::fprintf(err, "pihost: pihost.exe left no readable summary%s%s\n", error.empty() ? "" : ": ",
                     error.c_str());
        return kExitRoutineFailed;
    }
    Audio rendered;
    if (summary.channels < 1 || summary.channels > 2 ||
        !ReadRawFile(rawOut, summary.channels, in.rate, rendered, error)) {
        std::fprintf(err, "pihost: the output of pihost.exe cannot be read: %s\n", error.c_str());
        return kExitRoutineFailed;
    }
    if (rendered.Frames() != summary.outputFrames || summary.outputFrames != in.Frames() + summary.tail) {
        std::fprintf(
            err, "pihost: pihost.exe rendered %lld frames; its summary says %lld, the input and the tail %lld\n",
            (long long)rendered.Frames(), (long long)summary.outputFrames, (long long)(in.Frames() + summary.tail));
        return kExitRoutineFailed;
    }
    if (!(kind.raw ? WriteRawFile(args.output, rendered, error)
                   : WriteSoundFile(args.output, rendered, kind.format, error))) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    summary.module = args.module;
    summary.input = args.input;
    summary.output = args.output;
    summary.format = kind.raw ? "raw 32-bit float" : FormatText(kind.format);
    summary.wine = true;
    if (args.json)
        std::fprintf(out, "%s\n", SummaryJson(summary).c_str());
    else
        PrintSummaryText(summary, out);
    return kExitOk;
}

// pihost.exe editor prints its own report on the standard output it shares with this program.
int RunEditorUnderWine(const Arguments& args, std::FILE*, std::FILE* err) {
    WineSetup setup;
    if (!setup.Prepare(args, err)) return kExitLoadFailed;
    std::vector<std::string> words;
    const bool runner = StartWords(kWineXRunner, setup, "editor", args, words);
    if (!runner && std::getenv("DISPLAY") == nullptr) {
        std::fprintf(err, "pihost: the editor under Wine needs an X display (DISPLAY) or the build's runner\n");
        return kExitLoadFailed;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.17g", args.seconds);
    words.insert(words.end(), {FourCCText(args.typeID), "--seconds", seconds});
    if (!args.screenshot.empty()) words.insert(words.end(), {"--screenshot", WinePath(args.screenshot)});
    if (!args.screenshotEarly.empty())
        words.insert(words.end(), {"--screenshot-early", WinePath(args.screenshotEarly)});
    AddEdits(args.edits, words);
    if (args.json) words.push_back("--json");
    return RunPassingOn(setup, words, runner, err);
}

// The validation runs whole in pihost.exe under Wine (with the build's runner, else plain wine),
// which starts a Windows process of its own for each test; its output goes straight to this
// program's, its rerun lines name this program's --wine and the module as given here.
int validate::RunValidateUnderWine(const Arguments& args, std::FILE*, std::FILE* err) {
    WineSetup setup;
    if (!setup.Prepare(args, err)) return kExitLoadFailed;
    std::vector<std::string> words;
    const bool runner = StartWords(kWineRunner, setup, "validate", args, words);
    words.insert(words.end(), {"--level", std::to_string(args.level), "--seed", std::to_string(args.seed), "--rerun-as",
                               args.module});
    if (args.strict) words.push_back("--strict");
    if (args.noEffect) words.push_back("--no-effect");
    for (const std::string& p : args.only) words.insert(words.end(), {"--only", p});
    for (const std::string& p : args.skip) words.insert(words.end(), {"--skip", p});
    if (args.timeout > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.17g", args.timeout);
        words.insert(words.end(), {"--timeout", seconds});
    }
    if (args.json) words.push_back("--json");
    return RunPassingOn(setup, words, runner, err);
}

// ---- A Windows pihost for a document (inspect --wine, new-identity --wine) ---------------------

std::string WindowsPath(const std::string& path) { return WinePath(path); }

int RunWindowsPihostForJson(const std::string& exe, const std::vector<std::string>& words, std::string& json,
                            std::FILE* err) {
    child::ScratchFolder directory;
    std::string error;
    if (!directory.Create(error, "wine")) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitRoutineFailed;
    }
    const std::string document = directory.File("document.json");
    const bool runner = Executable(kWineRunner != nullptr ? kWineRunner : "");
    std::vector<std::string> all = {runner ? std::string(kWineRunner) : std::string("wine"), exe};
    all.insert(all.end(), words.begin(), words.end());
    all.insert(all.end(), {"--json", "--summary", WinePath(document)});
    // pihost.exe says why it failed on the standard error it shares with this program.
    const int code = Run(all, !runner, error);
    if (code < 0) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitRoutineFailed;
    }
    if (code > kExitDiffers) {
        std::fprintf(err, "pihost: pihost.exe under Wine ended with exit code %d\n", code);
        return kExitRoutineFailed;
    }
    if (code != kExitOk) return code;
    json.clear();
    if (!ReadText(document, json)) {
        std::fprintf(err, "pihost: %s under Wine left no document\n", exe.c_str());
        return kExitRoutineFailed;
    }
    return kExitOk;
}

#endif

}  // namespace pihost
