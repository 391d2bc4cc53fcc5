// pihost inspect: what a host sees of a VST 2 effect library on its own, read through pihost's
// own reference host (no module involved), as text or as one JSON document. new-identity reads
// an effect the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"

namespace pihost {

struct EffectDescription {
    struct Display {
        double value = 0.0;  // the normalised value set
        std::string text;    // the effect's display text at it
    };
    struct Parameter {
        int32_t index = 0;
        std::string name, label;
        std::vector<Display> displays;
    };
    struct Program {
        int32_t index = 0;
        std::string name;
    };
    std::string path;   // as given
    std::string entry;  // the entry point found ("VSTPluginMain")
    int32_t uniqueID = 0;
    int32_t version = 0;
    std::string vendor, product, effectName;
    int32_t inputs = 0, outputs = 0;
    int32_t flags = 0;
    int32_t latencyOpen = 0;            // initialDelay once opened (rate and block size set)
    int32_t latencyAfterProcess = 0;    // initialDelay after the first processing call
    int32_t parameterCount = 0;         // numParams as the effect declares it
    int32_t programCount = 0;           // numPrograms
    std::vector<Parameter> parameters;  // the first kMaxListed of them
    std::vector<Program> programs;      // the first kMaxListed of them
    bool hasChunks = false;             // effFlagsProgramChunks: the sizes below were asked
    int64_t programChunk = 0, bankChunk = 0;
    bool hasEditor = false;  // effFlagsHasEditor
    bool hasEditorRect = false;
    int32_t editorWidth = 0, editorHeight = 0;

    // A count beyond this is listed no further (an effect may declare any number).
    static constexpr int32_t kMaxListed = 10000;
};

// The normalised values at which each parameter's display text is read (its own value is set
// back afterwards).
inline constexpr double kDisplayValues[] = {0.0, 0.25, 0.5, 0.75, 1.0};

// Loads the library at `path`, opens its effect as a host does (rate 44100, blocks of 512,
// resumed), processes one block of silence and reads what the effect says of itself. False with
// the reason when the library does not load, exports no entry point or its effect does not open.
bool DescribeEffect(const std::string& path, EffectDescription& description, std::string& error);

// The effect as described natively, or with args.wine by the Windows build's pihost.exe under
// Wine (args.exe, or the one this program was built to find); the path is args.effect. An exit
// code: kExitOk, or the failure already printed on `err`.
int ReadEffect(const Arguments& args, EffectDescription& description, std::FILE* err);

// The one-line JSON document, and the same read back (false with the reason).
std::string DescriptionJson(const EffectDescription& description);
bool ParseDescription(const std::string& text, EffectDescription& description, std::string& error);
void PrintDescription(const EffectDescription& description, std::FILE* out);

// The four characters of a code when every one is printable ASCII, else "".
std::string PrintableCode(int32_t code);

int RunInspect(const Arguments& args, std::FILE* out, std::FILE* err);

// The Windows build's pihost.exe that --wine runs when --exe names none (empty when this program
// was built without knowing one).
std::string DefaultWindowsPihost();

#ifndef _WIN32
// Runs the Windows pihost `exe` under Wine (the build's runner when it is there, else plain wine)
// with `words` after the program and "--json --summary FILE" after them, and hands back the
// document it wrote. Paths among the words must be Windows paths already (WindowsPath). An exit
// code: kExitOk, or pihost.exe's own failure (it said why on the standard error it shares with
// this program), or kExitRoutineFailed for a run that did not finish or left no document.
int RunWindowsPihostForJson(const std::string& exe, const std::vector<std::string>& words, std::string& json,
                            std::FILE* err);
// A path as a program under Wine must be given it (Z: is the Unix root).
std::string WindowsPath(const std::string& path);
#endif

}  // namespace pihost
